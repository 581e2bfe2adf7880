/*
 * Peels known lines off the front of the output until nothing is left or none fits, then hands
 * back at most 80 characters of the rest.
 */
#include "tests/fuzz/diagnostic_lines.h"

namespace fuzz_program {

std::string UnknownDiagnostics(std::string_view output) {
    while (!output.empty()) {
        bool matched = false;
        for (std::string_view line : kDiagnosticLines) {
            if (output.substr(0, line.size()) == line) {
                output.remove_prefix(line.size());
                matched = true;
                break;
            }
        }
        if (!matched) return std::string(output.substr(0, 80));
    }
    return "";
}

}  // namespace fuzz_program
