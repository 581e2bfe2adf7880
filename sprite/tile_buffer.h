// The surface's buffers: the back buffer the size of the view, the tile
// buffer two tiles larger than the view rounded up to tiles, the backdrop
// bitmap, the canvas and the dirty-cell grid.
#pragma once

#include <cstdint>

namespace kestrune {

struct BlitBlock;
struct SurfaceData;

// Rebuilds when there is no back buffer or its size differs from the control's.
void EnsureBuffers(SurfaceData *surface);
void RebuildBuffers(SurfaceData *surface);
// Fills the tiles under (x, y, w, h) in tile-buffer coordinates from the
// backdrop and the program's PaintTile event.
void PaintTileRange(SurfaceData *surface, int32_t x, int32_t y, int32_t w, int32_t h);
// Where an erasure takes its pixels from the tile buffer.  `block` comes
// with the place erased in the back buffer (dx, dy, w, h, in the view) and
// gets its source: the tile buffer under that place, or, where the buffer
// is known to repeat (SurfaceData's tileRepeatWidth and tileRepeatHeight)
// and the block lies wholly inside it, the same pixels' place in the
// buffer's top-left repeat, so that the erasures of a frame read one small
// part of the buffer, which stays in the caches, rather than pieces of all
// of it.  The latter is false, leaving the block, where it cannot move it.
void ErasureUnderPlace(const SurfaceData *surface, BlitBlock *block);
bool ErasureFromFirstRepeat(const SurfaceData *surface, BlitBlock *block);
// The whole view copied afresh from the tile buffer, every visible sprite
// marked for the next frame and every cell set: for an operation whose
// PaintTile handler scrolled or rebuilt the buffers under it.
void RefreshViewFromTiles(SurfaceData *surface);

}  // namespace kestrune
