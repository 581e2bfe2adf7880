// The canvas through which a surface reaches its control's window, and the
// copies into it.
#include "sprite/control_canvas.h"

#include <new>

#include "host/host_callbacks.h"
#include "sprite/blitter.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/raster_blit.h"

namespace kestrune {

ControlCanvas::~ControlCanvas() {
    if (graphics != nullptr) host::TORVUnlockObject(graphics);
}

// The bounds are taken once: a canvas keeps drawing where the control was
// when it was made, until the surface makes a new one with its buffers.
ControlCanvas *Blitter::MakeCanvas(void *control) {
    if (control == nullptr) return nullptr;
    // Allocated before the graphics is asked for, so that a failed
    // allocation cannot strand the graphics' reference.
    auto *canvas = new (std::nothrow) ControlCanvas;
    if (canvas == nullptr) return nullptr;
    HostRect bounds{};
    host::GetControlBounds(control, &bounds);
    canvas->left = bounds.left;
    canvas->top = bounds.top;
    canvas->width = bounds.right - bounds.left;
    canvas->height = bounds.bottom - bounds.top;
    canvas->graphics = host::TORVGetControlGraphics(control);
    return canvas;
}

// Clipped to the source here; the window's device context clips the rest,
// as it does any drawing.
void Blitter::BlitToCanvas(const OffscreenBitmap *source, int16_t sx, int16_t sy, int16_t w,
                           int16_t h, const ControlCanvas *canvas, int16_t dx, int16_t dy) {
    if (source == nullptr || canvas == nullptr) return;
    if (source->pixels == nullptr || canvas->graphics == nullptr) return;
    BlitBlock block{sx, sy, w, h, canvas->left + dx, canvas->top + dy};
    if (!ClipToSource(&block, source->width, source->height)) return;
    MemoryDc sourceDc(source->pixels, kSourceDcLine);
    if (!sourceDc.holdsBitmap()) return;
    HDC window = host::TORVGraphicsDC(canvas->graphics);
    if (window == nullptr) return;
    BitBlt(window, block.dx, block.dy, block.w, block.h, sourceDc.get(), block.sx, block.sy,
           SRCCOPY);
}

}  // namespace kestrune
