// The colours of one GIF frame: its own table of at most 255 colours (index
// 255 is kept for "unchanged, see the frame before"), exact where the frame
// has that few colours, else quantised with dithering.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "player/palette.h"

namespace player {

inline constexpr int kFrameColours = 255;  // a table's colours besides kTransparentIndex

struct FrameColours {
    std::vector<PaletteColour> table;  // at most kFrameColours entries
    std::vector<uint8_t> indices;      // one a pixel, into table
};

// The frame's own colours, in the order of their 0x00RRGGBB values, and
// each pixel's index among them; none when there are more than
// kFrameColours.  `pixels` is width * height words, row by row.
std::optional<FrameColours> ExactColours(std::span<const uint32_t> pixels);

// Tables of at most kFrameColours colours for frames of more colours than
// that, and their pixels' indices with the error diffused to the
// neighbours: libimagequant where the player is built with it
// (gif_quantise_imagequant.cpp), else the fixed palette (palette.h,
// gif_quantise_cube.cpp).  The first frame's table serves the later ones:
// a scene keeps its colours, and remapping costs a fraction of choosing.
class Quantiser {
  public:
    Quantiser();
    ~Quantiser();
    Quantiser(const Quantiser &) = delete;
    Quantiser &operator=(const Quantiser &) = delete;

    // `pixels` is width * height words, row by row.
    FrameColours Colours(std::span<const uint32_t> pixels, int width, int height);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

inline uint32_t Rgb(const PaletteColour &c) {
    return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

}  // namespace player
