// Markdown as the generated blocks write it: code spans, tables, and the
// counted words of the record summaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace docgen {

using Lines = std::vector<std::string>;

std::string Code(std::string_view text);  // `text`

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// A table framed by blank lines, so that it renders wherever the markers sit.
Lines Render(const Table &table);

std::string Ordinal(size_t n);  // "1st", "2nd", "11th", "23rd"

// "no properties", "1 property", "2 properties".
std::string Plural(int32_t count, std::string_view one, std::string_view many);

}  // namespace docgen
