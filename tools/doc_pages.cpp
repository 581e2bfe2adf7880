// The pages of docs/: reading and writing them, their generated blocks and
// their headings.
#include "tools/doc_pages.h"

#include <fstream>
#include <sstream>

namespace docgen {

// Yields nullopt only when the file can't be opened; an empty file is a page without lines.
std::optional<Page> ReadPage(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // getline gives the same two lines for "a\nb" and "a\nb\n", so the flag records the difference
    // for WritePage.
    Page page{path, {}, text.empty() || text.back() == '\n'};
    std::string line;
    std::istringstream stream(text);
    while (std::getline(stream, line)) {
        // Carriage returns are dropped, so a page with CRLF endings is written back with plain
        // newlines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        page.lines.push_back(line);
    }
    return page;
}

// Opening truncates the file, so the page must hold its whole content. The last line gets a
// newline only if the flag says so.
bool WritePage(const Page &page) {
    std::ofstream out(page.path, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < page.lines.size(); ++i) {
        out << page.lines[i];
        if (i + 1 < page.lines.size() || page.endsWithNewline) out << '\n';
    }
    return static_cast<bool>(out);
}

// Strips spaces and tabs only. The result points into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The block name of an opening marker line, or "".
std::string OpeningName(std::string_view line) {
    line = Trim(line);
    if (line.substr(0, kBlockOpen.size()) != kBlockOpen) return "";
    line.remove_prefix(kBlockOpen.size());
    // The length is checked first, because the subtraction would wrap on a shorter line.
    if (line.size() < kBlockOpenEnd.size() ||
        line.substr(line.size() - kBlockOpenEnd.size()) != kBlockOpenEnd) {
        return "";
    }
    // A marker with a blank name also gives "", so callers treat it as an ordinary line.
    return std::string(Trim(line.substr(0, line.size() - kBlockOpenEnd.size())));
}

// The blocks of a page by name; problems for unclosed and repeated blocks.
std::map<std::string, BlockSpan> FindBlocks(const Page &page, Lines *problems) {
    std::map<std::string, BlockSpan> blocks;
    for (size_t i = 0; i < page.lines.size(); ++i) {
        std::string name = OpeningName(page.lines[i]);
        if (name.empty()) continue;
        // The search also stops at another opening marker, so an unclosed block can't swallow the
        // next one. With A opened at 3, B at 5 and a close at 8, A is reported and B spans 5 to 8.
        size_t close = i + 1;
        while (close < page.lines.size() && Trim(page.lines[close]) != kBlockClose &&
               OpeningName(page.lines[close]).empty()) {
            ++close;
        }
        if (close == page.lines.size() || Trim(page.lines[close]) != kBlockClose) {
            problems->push_back(page.path.filename().string() + ": block " + name + " has no \"" +
                                std::string(kBlockClose) + "\" line");
            continue;
        }
        // emplace keeps the first block of a name; a repeat is only reported.
        if (!blocks.emplace(name, BlockSpan{i, close}).second) {
            problems->push_back(page.path.filename().string() + ": block " + name +
                                " appears twice");
        }
        i = close;
    }
    return blocks;
}

// The "### `name`" headings of the page, by the "## section" they stand in,
// outside generated blocks and fenced code.
std::set<std::pair<std::string, std::string>> FindHeadings(const Page &page) {
    // Headings before the first "## " line are filed under an empty section name.
    std::set<std::pair<std::string, std::string>> headings;
    std::string section;
    bool inFence = false;
    bool inBlock = false;
    for (const std::string &raw : page.lines) {
        std::string_view line = Trim(raw);
        // Fences are tested before markers, so a marker shown inside fenced code opens no block.
        if (line.substr(0, 3) == "```") inFence = !inFence;
        if (inFence) continue;
        if (!OpeningName(line).empty()) inBlock = true;
        if (line == kBlockClose) inBlock = false;
        if (inBlock) continue;
        if (line.substr(0, 3) == "## ") {
            section = std::string(Trim(line.substr(3)));
        } else if (line.substr(0, 4) == "### ") {
            std::string_view title = Trim(line.substr(4));
            size_t open = title.find('`');
            // Without an opening backtick, close is npos too, and the whole title is kept.
            // Otherwise text around the first backticked name is dropped: "`f` (old)" gives f.
            size_t close = open == std::string_view::npos ? open : title.find('`', open + 1);
            if (close != std::string_view::npos) {
                headings.insert({section, std::string(title.substr(open + 1, close - open - 1))});
            } else {
                headings.insert({section, std::string(title)});
            }
        }
    }
    return headings;
}

}  // namespace docgen
