/*
 * Turns one line of declaration text into a name, typed parameters and a result type.
 * ParseDeclaration trims the text, cuts it at the parentheses and hands each "name as Type" piece
 * to SplitAs; WireTypeOf then classifies the type names through SameName. The work is done on
 * views into the caller's text, and the result holds its own string copies.
 */
#include "emulator/declaration.h"

#include <cctype>

namespace emulator {

namespace {

std::string_view Trim(std::string_view text) {
    // The cast matters because isspace is undefined for negative char values.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits "name as Type" at the keyword; false when the keyword is missing.
bool SplitAs(std::string_view text, std::string_view *name, std::string_view *type) {
    // The bound leaves room for "as", the space after it and one more character, so text[i + 2]
    // stays in range. In "Image as Picture" the match is at i = 6 and the type starts at 9.
    for (size_t i = 0; i + 4 <= text.size(); ++i) {
        bool spaceBefore = i > 0 && std::isspace(static_cast<unsigned char>(text[i - 1]));
        bool spaceAfter = std::isspace(static_cast<unsigned char>(text[i + 2]));
        if (spaceBefore && spaceAfter && SameName(text.substr(i, 2), "as")) {
            *name = Trim(text.substr(0, i));
            *type = Trim(text.substr(i + 3));
            return !name->empty() && !type->empty();
        }
    }
    return false;
}

}  // namespace

namespace {

// The host language's names are ASCII and compared without regard to case;
// no locale takes part.
constexpr unsigned char AsciiLower(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

WireType WireTypeOf(std::string_view typeName) {
    if (typeName.empty()) return WireType::None;
    if (SameName(typeName, "Integer")) return WireType::Integer;
    if (SameName(typeName, "Boolean")) return WireType::Boolean;
    if (SameName(typeName, "String")) return WireType::String;
    // Any other name counts as a class, even a misspelled one.
    return WireType::Object;
}

Declaration ParseDeclaration(std::string_view text) {
    Declaration result;
    text = Trim(text);
    size_t open = text.find('(');
    std::string_view head = text;
    std::string_view tail;
    if (open != std::string_view::npos) {
        size_t close = text.find(')', open);
        // Early returns leave valid false, though parameters read so far may remain.
        if (close == std::string_view::npos) return result;
        head = Trim(text.substr(0, open));
        std::string_view inside = text.substr(open + 1, close - open - 1);
        while (!Trim(inside).empty()) {
            size_t comma = inside.find(',');
            std::string_view item = Trim(inside.substr(0, comma));
            std::string_view name, type;
            if (!SplitAs(item, &name, &type)) return result;
            result.parameters.push_back({std::string(name), std::string(type), WireTypeOf(type)});
            // Without this break, npos + 1 would wrap to 0 and the last item would be parsed
            // forever.
            if (comma == std::string_view::npos) break;
            inside.remove_prefix(comma + 1);
        }
        tail = Trim(text.substr(close + 1));
    } else {
        std::string_view name, type;
        if (SplitAs(text, &name, &type)) {
            head = name;
            tail = std::string_view("as ");
            result.resultType = std::string(type);
        }
    }
    // Without parentheses resultType is already set, so only text after ')' is read here.
    if (!tail.empty() && result.resultType.empty()) {
        std::string_view keyword = tail.substr(0, 2);
        if (!SameName(keyword, "as")) return result;
        result.resultType = std::string(Trim(tail.substr(2)));
    }
    result.name = std::string(head);
    result.result = WireTypeOf(result.resultType);
    // A space left in the name means text that did not split, such as "Can Go".
    result.valid = !result.name.empty() && result.name.find(' ') == std::string::npos;
    return result;
}

}  // namespace emulator
