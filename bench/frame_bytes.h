// The bytes one frame of the swarm must read and write at the least, for the
// bound that memory bandwidth puts on it.  Every sprite moves every frame, so
// each one is erased and drawn once:
//
//   erase   the old rectangle from the tile buffer to the back buffer:
//           read B, write B bytes a pixel
//   draw    the sprite's pixels (S bytes) and mask (1/8) read, the back
//           buffer read and written once (2 B), one pass of a masked copy
//   window  every copied cell read from the back buffer (B) and written to
//           the 32-bit window (4)
//
// where B is the buffers' bytes a pixel (3 at depth 32, whose buffers are
// 24-bit; 2 at 16; 1 at 8) and S the sprite bitmaps' (4, 2, 1).  What no
// engine can avoid is the window copy and one read of every sprite; the
// model also grants the erase and one read-modify-write of the back buffer
// per sprite, which a compositor that keeps a back buffer needs.
#pragma once

#include <cstdint>

namespace swarm_bench {

struct FrameBytesInput {
    int depth;                   // 8, 16 or 32
    int64_t spritesMoved;        // erased and drawn once each
    int64_t spritePixels;        // width x height of one sprite
    int64_t windowPixelsCopied;  // pixels of the cells copied to the window
};

inline int64_t BufferBytesPerPixel(int depth) {
    return depth == 32 ? 3 : depth / 8;
}

inline int64_t SpriteBytesPerPixel(int depth) {
    return depth / 8;
}

inline double FrameBytes(const FrameBytesInput &in) {
    const double buffer = static_cast<double>(BufferBytesPerPixel(in.depth));
    const double sprite = static_cast<double>(SpriteBytesPerPixel(in.depth));
    const double erase = 2 * buffer;
    const double draw = sprite + 1.0 / 8 + 2 * buffer;
    const double perSprite = static_cast<double>(in.spritePixels) * (erase + draw);
    const double window = static_cast<double>(in.windowPixelsCopied) * (buffer + 4);
    return static_cast<double>(in.spritesMoved) * perSprite + window;
}

}  // namespace swarm_bench
