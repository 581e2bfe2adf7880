// The LZW code stream of a GIF image (GIF89a, appendix F): codes of 3 to 12
// bits, packed least significant bit first, opening with a clear code and
// closing with the end-of-information code.  The caller cuts the bytes into
// the file's data sub-blocks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace player {

inline constexpr int kLzwLongestCode = 12;  // bits; the table holds 4,096 codes

// Compresses palette indices, each below 2^minimumCodeSize (2 to 8, the
// byte that precedes the sub-blocks).  When the table is full a clear code
// starts a new one.
std::vector<uint8_t> CompressLzw(std::span<const uint8_t> indices, int minimumCodeSize);

}  // namespace player
