// The tile (n = 64) or cell (n = 128) holding coordinate c: floor(c / n) for
// every c except 0, which gives -1.  The buffers' geometry is built on this
// rule, including its quirk at 0, so it is kept exactly.
#pragma once

#include <cstdint>

namespace kestrune {

constexpr int32_t GridIndex(int32_t c, int32_t n) {
    return c > 0 ? c / n : (c + 1) / n - 1;
}

inline constexpr int32_t kTileSize = 64;
inline constexpr int32_t kCellSize = 128;

}  // namespace kestrune
