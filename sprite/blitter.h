// The blitter: makes bitmaps from host pictures or blank, makes the canvas
// of a control's window, and copies between them.  Everything goes through
// memory device contexts opened and deleted within one operation.
#pragma once

#include <cstdint>

namespace kestrune {

class ControlCanvas;
class OffscreenBitmap;

// Stateless: every operation could be a free function.  Makers answer none
// when an object cannot be allocated; copies report nothing.
class Blitter {
  public:
    OffscreenBitmap *MakeBitmapFromPicture(void *picture, int16_t depth, bool withMask);
    OffscreenBitmap *MakeBlankBitmap(int16_t width, int16_t height, int16_t depth);
    ControlCanvas *MakeCanvas(void *control);
    // The destination takes the source pixel where the source is opaque and
    // keeps its own where the source is transparent (every pixel without a
    // mask).
    void MaskedBlit(const OffscreenBitmap *source, int16_t sx, int16_t sy, int16_t w, int16_t h,
                    OffscreenBitmap *destination, int16_t dx, int16_t dy);
    // Fills (dx, dy, w, h) with copies of the source laid edge to edge, so that
    // (dx, dy) shows source pixel (sx mod width, sy mod height).
    void TiledBlit(const OffscreenBitmap *source, int16_t sx, int16_t sy, int16_t w, int16_t h,
                   OffscreenBitmap *destination, int16_t dx, int16_t dy);
    // Copies to the control's window, at the canvas's recorded position.
    void BlitToCanvas(const OffscreenBitmap *source, int16_t sx, int16_t sy, int16_t w, int16_t h,
                      const ControlCanvas *canvas, int16_t dx, int16_t dy);
};

}  // namespace kestrune
