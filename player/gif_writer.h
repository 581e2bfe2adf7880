// An animated GIF89a file written frame by frame that shows the frames as
// they are: each frame has its own colour table, exact where the frame has
// 255 colours or fewer (every scene of the player), else quantised with
// dithering (gif_colours.h).  After the first frame each frame is stored as
// the rectangle that changed against what the GIF shows so far, with
// unchanged pixels in it transparent and the previous frame left in place
// underneath, which keeps a mostly still game scene small.  The file loops
// forever.  The same pixels give the same file on every run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/gif_colours.h"
#include "player/gif_encoder.h"

namespace player {

class GifWriter {
  public:
    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    // Creates the file; false and a reason when it cannot.
    bool Open(const std::string &path, int width, int height, std::string *error);
    // The same into a file open for writing, which the writer then owns;
    // `path` names it in messages.
    bool Open(int descriptor, const std::string &path, int width, int height, std::string *error);
    // One frame of width * height pixels as 0x00RRGGBB words, row by row,
    // shown for delay hundredths of a second.
    bool AddFrame(const uint32_t *pixels, int delayCentiseconds, std::string *error);
    // Writes the trailer and closes the file.
    bool Close(std::string *error);

    int frames() const { return frames_; }

  private:
    struct Box {
        int left, top, right, bottom;  // right and bottom exclusive
        bool empty() const { return right <= left || bottom <= top; }
    };
    Box ChangedBox(const uint32_t *pixels) const;
    bool Start(std::unique_ptr<GifEncoder> encoder, int width, int height);

    std::unique_ptr<GifEncoder> encoder_;
    std::unique_ptr<Quantiser> quantiser_;
    int width_ = 0, height_ = 0;
    int frames_ = 0;
    std::vector<uint32_t> shown_;  // what the GIF shows after its last frame
};

}  // namespace player
