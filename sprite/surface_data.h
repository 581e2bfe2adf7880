// The per-instance data of a SpriteSurface control: its property values and
// everything the engine keeps for one surface.  Host instance data, handed out
// cleared; the initializer sets what is not zero.
#pragma once

#include <cstdint>

#include "sprite/dirty_cells.h"
#include "sprite/ptr_array.h"

namespace kestrune {

class OffscreenBitmap;
class ControlCanvas;
class Blitter;
class CollisionDetector;
class FrameGrid;

// An engine object whose destruction waits until no program code is on the
// stack (see SurfaceData::busyDepth).
struct DeferredObject {
    void *object;
    void (*destroy)(void *object);
};

struct SurfaceData {
    void *backdrop;       // the Backdrop picture, one reference held; or none
    uint8_t clickToStop;  // ClickToStop and ClickToClose
    int32_t frameSpeed;   // frame interval in sixtieths of a second
    int32_t depth;        // 0, 8, 16 or 32
    int32_t scrollX;      // world x of the view's left edge
    int32_t scrollY;      // world y of the view's top edge
    void *control;        // the control instance holding this data; not counted
    OffscreenBitmap *backdropBitmap;
    Blitter *blitter;
    OffscreenBitmap *backBuffer;
    OffscreenBitmap *tileBuffer;
    ControlCanvas *canvas;
    int32_t tileOriginX;  // view's left edge inside the tile buffer
    int32_t tileOriginY;
    uint8_t running;   // the frame loop is active
    DirtyCells dirty;  // the view's cells still to be copied to the window
    PtrArray sprites;  // SpriteData*, by ascending priority; one reference each
    // The drawn rectangles that detached sprites left erased since the last
    // frame, four values (x, y, width, height) each: the next frame redraws
    // the sprites they uncovered.
    int32_t *uncoveredRects;
    uint32_t uncoveredCount;
    uint32_t uncoveredCapacity;
    uint8_t keyMap[32];  // host key codes down at the last snapshot
    CollisionDetector *collision;
    FrameGrid *frameGrid;  // the grid of the frame's rectangles, made on first use
    PtrArray imageCache;   // ImageCacheEntry*, in order of creation

    // Re-entrancy guard.  Program code (event handlers, dispatched messages)
    // may call back into the surface, even close it, while an engine
    // operation is on the stack.  Such calls count themselves in busyDepth;
    // while it is above 0, engine objects that are replaced or released are
    // parked in `deferred` and destroyed when the outermost call returns, so
    // that no operation still running touches freed memory.  A close that
    // arrives while busy is carried out then, too.
    int32_t busyDepth;
    uint8_t closePending;  // the control was closed while busy
    uint8_t closed;        // the close handler has released everything
    DeferredObject *deferred;
    uint32_t deferredCount;
    uint32_t deferredCapacity;

    // The tile buffer's repeat (tile_buffer.h), 0 by 0 when it is not known:
    // as checked when the buffer was last filled, every pixel of it equals
    // the one this many pixels to its left and the one this many rows above,
    // wherever those lie inside it.
    int32_t tileRepeatWidth;
    int32_t tileRepeatHeight;
};

}  // namespace kestrune
