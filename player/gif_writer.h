// An animated GIF89a file written frame by frame, in the fixed palette
// (palette.h).  After the first frame each frame is stored as the rectangle
// that changed against the previous one, with unchanged pixels in it
// transparent and the previous frame left in place underneath, which keeps a
// mostly still game scene small.  The file loops forever.  The bytes depend
// on the pixels and delays alone, on every platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace player {

class GifWriter {
  public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    // Creates the file; false and a reason when it cannot.
    bool Open(const std::string &path, int width, int height, std::string *error);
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
    Box ChangedBox() const;
    void PutScreen();
    void PutLoopExtension();
    void PutFrameControl(int delayCentiseconds, bool transparent);
    void PutImage(const Box &box, bool maskUnchanged);
    bool Flush(const char *step, std::string *error);

    std::FILE *file_ = nullptr;
    std::string path_;
    int width_ = 0, height_ = 0;
    int frames_ = 0;
    std::vector<uint8_t> current_, previous_;  // palette indices
    std::vector<uint8_t> pending_;             // bytes not yet written
};

}  // namespace player
