// Markdown as the generated blocks write it.
#include "tools/markdown.h"

namespace docgen {

std::string Code(std::string_view text) {
    return "`" + std::string(text) + "`";
}

// A table framed by blank lines, so that it renders wherever the markers sit.
Lines Render(const Table &table) {
    auto row = [](const std::vector<std::string> &cells) {
        std::string line = "|";
        for (const std::string &cell : cells) line += " " + cell + " |";
        return line;
    };
    Lines lines{"", row(table.header)};
    std::string rule = "|";
    for (size_t i = 0; i < table.header.size(); ++i) rule += "---|";
    lines.push_back(rule);
    for (const auto &cells : table.rows) lines.push_back(row(cells));
    lines.push_back("");
    return lines;
}

std::string Ordinal(size_t n) {
    const char *suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

std::string Plural(int32_t count, std::string_view one, std::string_view many) {
    if (count == 0) return "no " + std::string(many);
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace docgen
