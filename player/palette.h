// The fixed 256-colour palette of the player's GIF files: a 6 x 6 x 6 colour
// cube (indices 0 to 215, channel levels 0, 51, ..., 255), 39 greys that
// fall between the cube's own (216 to 254) and one transparent index (255).  Fixed,
// so that the same pixels always give the same bytes.
#pragma once

#include <array>
#include <cstdint>

namespace player {

inline constexpr int kPaletteSize = 256;
inline constexpr uint8_t kTransparentIndex = 255;

struct PaletteColour {
    uint8_t r, g, b;
};

const std::array<PaletteColour, kPaletteSize> &FixedPalette();

// The nearest palette colour (squared distance; the cube wins a tie) of a
// pixel given as 0x00RRGGBB.  Never the transparent index.
uint8_t NearestPaletteIndex(uint32_t rgb);

}  // namespace player
