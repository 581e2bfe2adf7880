// The bytes of an animated GIF89a file that loops forever, frame by frame,
// each frame a rectangle with its own 256-entry colour table, by giflib
// (gif_encoder_giflib.cpp): Debian's build on Linux, the same source
// compiled into the Windows player (cmake/DebianGifLibraries.cmake), so
// that both write the same bytes.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "player/palette.h"

namespace player {

struct GifFrame {
    int left, top, width, height;
    std::span<const PaletteColour> table;  // kPaletteSize entries
    std::span<const uint8_t> indices;      // width * height, row by row
    int delayCentiseconds;
    bool transparent;  // kTransparentIndex shows the frame before
};

class GifEncoder {
  public:
    // Creates the file; null and a reason when it cannot.
    static std::unique_ptr<GifEncoder> Create(const std::string &path, int width, int height,
                                              std::string *error);
    // The same into a file open for writing, which the encoder then owns
    // (closes, even when it fails); `path` names it in messages.
    static std::unique_ptr<GifEncoder> Create(int descriptor, const std::string &path, int width,
                                              int height, std::string *error);
    virtual ~GifEncoder() = default;
    // Each frame is left in place under the next.
    virtual bool Put(const GifFrame &frame, std::string *error) = 0;
    // Writes the trailer and closes the file.
    virtual bool Close(std::string *error) = 0;
};

}  // namespace player
