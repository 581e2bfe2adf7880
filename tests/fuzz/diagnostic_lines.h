// The bitmap layer's five debugger lines, and a check that some debugger
// output is made of them and nothing else.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace fuzz_program {

inline constexpr std::array<std::string_view, 5> kDiagnosticLines = {
    "srcDC is nil", "destDC is nil", "new sTilePic is nil\n", "g is nil\n", "selfDC is nil\n"};

// "" when `output` is a run of the five lines; otherwise what follows the
// last line recognised.
std::string UnknownDiagnostics(std::string_view output);

}  // namespace fuzz_program
