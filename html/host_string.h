// The two text forms in which the history takes host strings (zero-terminated
// addresses, count-prefixed titles), and the way back from text to a host
// string.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

namespace morvane {

// The host's code for Mac Roman text, the encoding of every string we make.
inline constexpr uint32_t kMacRomanEncoding = 0;

// A string as a count byte and that many characters.
struct CountedText {
    uint8_t count = 0;
    const unsigned char *chars = nullptr;  // `count` bytes; never null
};

// The characters of a host string as zero-terminated text, or null for a nil
// string (or one without a buffer).
const char *ZeroTerminatedText(HostString s);

// The count-prefixed form of a host string.  A nil string is the empty text.
// The count byte gives the length, so a zero byte among the characters is
// kept; strings of 255 bytes or more carry 255 there, end at their zero byte
// and give at most their first 255 characters.
CountedText CountedTextOf(HostString s);

// A new host string (one reference for the caller) holding `text`, tagged with
// `encoding`; none for null or empty text or when the host makes none.
HostString MakeHostString(const char *text, uint32_t encoding);

}  // namespace morvane
