#include "html/host_string.h"

#include <cstring>

#include "host/host_callbacks.h"

namespace morvane {
namespace {

const unsigned char kEmptyText[1] = {0};

// The count byte of every string longer than 254 characters.
constexpr uint8_t kLongStringCount = 255;

}  // namespace

const char *ZeroTerminatedText(HostString s) {
    if (s == nullptr || s->buffer == nullptr) return nullptr;
    return reinterpret_cast<const char *>(s->buffer + 1);
}

CountedText CountedTextOf(HostString s) {
    const char *chars = ZeroTerminatedText(s);
    if (chars == nullptr) return CountedText{0, kEmptyText};
    // Up to 254 characters the count byte is the length, zero bytes among
    // the characters included.  255 stands for "255 or more": such a string
    // ends at its zero byte, of which we keep at most the first 255
    // characters.
    const uint8_t countByte = s->buffer[0];
    const size_t count =
        countByte < kLongStringCount ? countByte : strnlen(chars, kLongStringCount);
    return CountedText{static_cast<uint8_t>(count), s->buffer + 1};
}

HostString MakeHostString(const char *text, uint32_t encoding) {
    if (text == nullptr || text[0] == '\0') return nullptr;
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX)) return nullptr;
    HostString made = host::TORVBuildString(text, static_cast<int32_t>(length));
    if (made == nullptr) return nullptr;
    host::TORVSetStringEncoding(made, encoding);
    return made;
}

}  // namespace morvane
