// The bitmap layer: device-independent bitmaps at the surface's depth, made
// from host pictures (with a transparency mask keyed on pure white) or
// blank (blitter.h makes them and copies between them).
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "sprite/opacity_rows.h"
#include "sprite/packed_pixels.h"

namespace kestrune {

class BitmapBase {
  public:
    virtual ~BitmapBase() = default;
    // Renders the 64 x 64 tile at (x, y) of this bitmap through the program's
    // PaintTile handler (handler(control, graphics, tx, ty)).
    virtual void RenderTile(void *handler, void *control, int32_t tx, int32_t ty, int16_t x,
                            int16_t y) = 0;
    // Moves the content by dx right and dy down; the uncovered strip keeps
    // its old pixels.
    virtual void ScrollInPlace(int16_t dx, int16_t dy) = 0;
    // Whether the mask marks (x, y) opaque; a pixel that cannot be read
    // counts as opaque.
    virtual bool IsOpaque(int16_t x, int16_t y) = 0;
};

class OffscreenBitmap : public BitmapBase {
  public:
    ~OffscreenBitmap() override;
    // Owns its handles: a copy would delete them twice.
    OffscreenBitmap(const OffscreenBitmap &) = delete;
    OffscreenBitmap &operator=(const OffscreenBitmap &) = delete;
    void RenderTile(void *handler, void *control, int32_t tx, int32_t ty, int16_t x,
                    int16_t y) override;
    void ScrollInPlace(int16_t dx, int16_t dy) override;
    bool IsOpaque(int16_t x, int16_t y) override;

    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;         // bits per pixel of the pixel storage
    HBITMAP pixels = nullptr;  // owned; none when the platform refused it
    uint8_t hasMask = 0;
    HBITMAP mask = nullptr;  // one bit per pixel, 1 where transparent; owned

    // For the fast paths (engine_paths.h), which read and write the pixel
    // storage in place: where the platform put `pixels` (top row first,
    // rowBytes apart), or none when it did not say.
    uint8_t *bits = nullptr;
    int32_t rowBytes = 0;
    // The mask's answer for every pixel, a word at a time; empty without a
    // mask, or when there was no memory for it (the plain paths then serve).
    OpacityRows opacity;
    // A masked 32-bit bitmap's pixels packed for a 24-bit destination, with
    // the mask as bytes; empty otherwise or without memory.  Like the
    // opacity rows, taken once: a sprite bitmap's pixels never change after
    // it is made.
    PackedPixels packed;

  private:
    friend class Blitter;
    OffscreenBitmap() = default;
};

// How many OffscreenBitmaps the process has destroyed.  While it stands
// still, a bitmap pointer that is the same is the same bitmap, of the same
// size: no other can have been made at a freed one's address.
uint64_t BitmapsDestroyed();

}  // namespace kestrune
