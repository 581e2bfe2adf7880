// Quantiser without libimagequant (the Windows build; Debian has no
// MinGW build of it): the fixed palette's nearest colours, undithered.  The
// player's own scenes never need it: their frames have fewer colours than a
// table holds.
#include "player/gif_colours.h"

namespace player {

struct Quantiser::State {};

Quantiser::Quantiser() = default;
Quantiser::~Quantiser() = default;

FrameColours Quantiser::Colours(std::span<const uint32_t> pixels, int, int) {
    FrameColours colours;
    const auto &fixed = FixedPalette();
    colours.table.assign(fixed.begin(), fixed.begin() + kFrameColours);
    colours.indices.reserve(pixels.size());
    for (uint32_t rgb : pixels) colours.indices.push_back(NearestPaletteIndex(rgb));
    return colours;
}

}  // namespace player
