// A 3 x 5 pixel font of the digits and a few signs ("-", ",", ":"), enough
// to label tiles with their coordinates.
#pragma once

#include <string_view>

#include "emulator/pixel_surface.h"

namespace player {

inline constexpr int kGlyphWidth = 3;
inline constexpr int kGlyphHeight = 5;
inline constexpr int kGlyphAdvance = kGlyphWidth + 1;

// Draws `text` with its top left at (x, y); characters without a glyph
// leave a gap.  Answers the x after the last character.
int DrawSmallText(emulator::PixelSurface &surface, int x, int y, std::string_view text,
                  emulator::Rgb colour);

}  // namespace player
