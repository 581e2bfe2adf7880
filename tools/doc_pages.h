// The pages of docs/ as the generator reads and rewrites them: lines, the
// generated blocks between their markers, and the "### `name`" headings of
// the prose.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "tools/markdown.h"

namespace docgen {

inline constexpr std::string_view kBlockOpen = "<!-- generated:";
inline constexpr std::string_view kBlockOpenEnd = " -->";
inline constexpr std::string_view kBlockClose = "<!-- end generated -->";

struct Page {
    std::filesystem::path path;
    Lines lines;
    bool endsWithNewline = true;
};

std::optional<Page> ReadPage(const std::filesystem::path &path);
bool WritePage(const Page &page);

// Without its leading and trailing spaces and tabs.
std::string_view Trim(std::string_view text);

// The block name of an opening marker line, or "".
std::string OpeningName(std::string_view line);

// Where one block's content lies: lines (open, close), both markers excluded.
struct BlockSpan {
    size_t open = 0;
    size_t close = 0;
};

// The blocks of a page by name; problems for unclosed and repeated blocks.
std::map<std::string, BlockSpan> FindBlocks(const Page &page, Lines *problems);

// The "### `name`" headings of the page, by the "## section" they stand in,
// outside generated blocks and fenced code.
std::set<std::pair<std::string, std::string>> FindHeadings(const Page &page);

}  // namespace docgen
