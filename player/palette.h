// The colour table of a GIF frame of the player: 256 entries, the last one
// the transparent index, never a shown colour.
#pragma once

#include <cstdint>

namespace player {

inline constexpr int kPaletteSize = 256;
inline constexpr uint8_t kTransparentIndex = 255;

struct PaletteColour {
    uint8_t r, g, b;
};

}  // namespace player
