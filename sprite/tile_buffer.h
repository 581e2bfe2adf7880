// The surface's buffers: the back buffer the size of the view, the tile
// buffer two tiles larger than the view rounded up to tiles, the backdrop
// bitmap, the canvas and the dirty-cell grid.
#pragma once

#include <cstdint>

namespace kestrune {

struct SurfaceData;

// Rebuilds when there is no back buffer or its size differs from the control's.
void EnsureBuffers(SurfaceData *surface);
void RebuildBuffers(SurfaceData *surface);
// Fills the tiles under (x, y, w, h) in tile-buffer coordinates from the
// backdrop and the program's PaintTile event.
void PaintTileRange(SurfaceData *surface, int32_t x, int32_t y, int32_t w, int32_t h);
// The whole view copied afresh from the tile buffer, every visible sprite
// marked for the next frame and every cell set: for an operation whose
// PaintTile handler scrolled or rebuilt the buffers under it.
void RefreshViewFromTiles(SurfaceData *surface);

}  // namespace kestrune
