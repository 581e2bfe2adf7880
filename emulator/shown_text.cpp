/*
 * Turns untrusted text into forms fit for a terminal, by copying harmless characters and writing
 * other bytes as \xNN. Quoted and ShownName accept only printable ASCII, while ShownLine also lets
 * through UTF-8 sequences that Utf8Letter has validated. ShownMessage combines the two, treating
 * the name inside a message more strictly than the text around it.
 */
#include "emulator/shown_text.h"

#include <algorithm>

namespace emulator {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// High half first: 0x1b takes digits 1 and 11 and gives \x1b.
void AppendEscaped(std::string *out, unsigned char c) {
    *out += "\\x";
    *out += kHex[c >> 4];
    *out += kHex[c & 15];
}

bool Printable(unsigned char c) {
    return c >= 0x20 && c < 0x7f;
}

// The length of the well-formed UTF-8 sequence of a character from U+00A0
// on (past the C1 controls) at the start of `text`, or 0.
size_t Utf8Letter(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so `text` must not be empty.
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        // The lead byte keeps its payload bits and each later byte adds six: C3 A9 gives 3, then 3
        // * 64 + 0x29 = U+00E9.
        length = 2, code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    // Indexed by length, the smallest code that needs that many bytes. E0 80 AF decodes to 0x2F,
    // below 0x800, and is refused as an overlong form of a slash.
    const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10ffff) return 0;
    if (code >= 0xd800 && code <= 0xdfff) return 0;  // a surrogate half
    // C2 9B is well-formed but decodes to U+009B, a control character, so it gets 0 and is
    // escaped.
    return code >= 0xa0 ? length : 0;
}

}  // namespace

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    // As unsigned char, bytes from 0x80 up stay positive, which the range test and the digit
    // lookup rely on.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (Printable(c)) {
            quoted += static_cast<char>(c);
        } else {
            AppendEscaped(&quoted, c);
        }
    }
    return quoted + "\"";
}

std::string ShownName(std::string_view name) {
    const bool plain =
        std::all_of(name.begin(), name.end(), [](unsigned char c) { return Printable(c); });
    return plain ? std::string(name) : Quoted(name);
}

std::string ShownLine(std::string_view line) {
    std::string shown;
    size_t at = 0;
    while (at < line.size()) {
        const auto c = static_cast<unsigned char>(line[at]);
        if (Printable(c)) {
            shown += static_cast<char>(c);
            ++at;
        } else if (size_t length = Utf8Letter(line.substr(at)); length != 0) {
            shown += line.substr(at, length);
            at += length;
        } else {
            // Only one byte is consumed, so a valid character right after a broken sequence is
            // still recognised.
            AppendEscaped(&shown, c);
            ++at;
        }
    }
    return shown;
}

std::string ShownMessage(std::string_view message, std::string_view name) {
    // An empty name would be found at every position without moving `at`, and the loop below would
    // not end.
    if (name.empty()) return ShownLine(message);
    std::string shown;
    size_t at = 0;
    for (size_t found = message.find(name); found != std::string_view::npos;
         found = message.find(name, at)) {
        // The text before each match is shown separately, so a name holding UTF-8 letters comes
        // out quoted even where ShownLine would have kept them.
        shown += ShownLine(message.substr(at, found - at)) + ShownName(name);
        at = found + name.size();
    }
    return shown + ShownLine(message.substr(at));
}

}  // namespace emulator
