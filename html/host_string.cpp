#include "html/host_string.h"

#include <cstring>

#include "host/host_callbacks.h"

namespace morvane {
namespace {

const unsigned char kEmptyText[1] = {0};

}  // namespace

const char *ZeroTerminatedText(HostString s) {
    if (s == nullptr || s->buffer == nullptr) return nullptr;
    return reinterpret_cast<const char *>(s->buffer + 1);
}

CountedText CountedTextOf(HostString s) {
    const char *chars = ZeroTerminatedText(s);
    if (chars == nullptr) return CountedText{0, kEmptyText};
    // The count byte is trusted only as far as the zero byte that always ends
    // a host string's characters: a host whose count byte overstates the
    // length must not make us read past its buffer.
    const size_t count = strnlen(chars, s->buffer[0]);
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
