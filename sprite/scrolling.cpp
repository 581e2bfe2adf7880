// Moving the view over the world, and rendering one tile again.
//
// A scroll reuses what is already rendered: the back buffer's content moves
// in place and only the strips that come into view are copied from the tile
// buffer; the tile buffer moves by whole tiles, and only when the view
// leaves its margin, rendering one row or column of tiles per move.
//
// Tile rendering runs the program's PaintTile handler, which may scroll
// again, rebuild the buffers or close the control.  Every step therefore
// reads the surface's fields afresh after a tile range and stops once the
// control is closing.
#include "sprite/scrolling.h"

#include <algorithm>
#include <limits>

#include "sprite/blitter.h"
#include "sprite/composer.h"
#include "sprite/dirty_cells.h"
#include "sprite/grid_index.h"
#include "sprite/host_coordinates.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "sprite/surface_guard.h"
#include "sprite/tile_buffer.h"

namespace kestrune {

namespace {

// The tile origin stays within [0, 128]: with the tile buffer two tiles
// larger than the view, the view then lies inside it.
constexpr int32_t kLowestOrigin = 0;
constexpr int32_t kHighestOrigin = 2 * kTileSize;

// Whole-tile shifts needed to bring the origin back within its range.
int64_t ShiftsNeeded(int64_t origin) {
    if (origin < kLowestOrigin) return (kLowestOrigin - origin + kTileSize - 1) / kTileSize;
    if (origin > kHighestOrigin) return (origin - kHighestOrigin + kTileSize - 1) / kTileSize;
    return 0;
}

// Into range by whole tiles without rendering anything: where a scroll
// that renders every column (or row) anew leaves the origin, and where it
// goes when the tile buffer went away in the middle of a scroll.
int32_t OriginInRange(int64_t origin) {
    const int64_t shifts = ShiftsNeeded(origin);
    return static_cast<int32_t>(origin < kLowestOrigin ? origin + shifts * kTileSize
                                                       : origin - shifts * kTileSize);
}

bool CanShiftTiles(const SurfaceData *surface) {
    return !SurfaceClosing(surface) && surface->tileBuffer != nullptr;
}

int32_t TileBufferWidth(const SurfaceData *surface) {
    return surface->tileBuffer != nullptr ? surface->tileBuffer->width : 0;
}

int32_t TileBufferHeight(const SurfaceData *surface) {
    return surface->tileBuffer != nullptr ? surface->tileBuffer->height : 0;
}

// ---- The tile buffer ------------------------------------------------------

// The view left the buffer's left margin: the content moves one tile right,
// and the column now at the left edge is rendered.
void ShiftTilesRight(SurfaceData *surface) {
    OffscreenBitmap *tiles = surface->tileBuffer;
    tiles->ScrollInPlace(kTileSize, 0);
    surface->tileOriginX += kTileSize;
    PaintTileRange(surface, 0, 0, 1, tiles->height);
}

void ShiftTilesLeft(SurfaceData *surface) {
    OffscreenBitmap *tiles = surface->tileBuffer;
    tiles->ScrollInPlace(-kTileSize, 0);
    surface->tileOriginX -= kTileSize;
    PaintTileRange(surface, tiles->width - (kTileSize - 1), 0, 0, tiles->height);
}

void ShiftTilesDown(SurfaceData *surface) {
    OffscreenBitmap *tiles = surface->tileBuffer;
    tiles->ScrollInPlace(0, kTileSize);
    surface->tileOriginY += kTileSize;
    PaintTileRange(surface, 0, 0, tiles->width, 1);
}

void ShiftTilesUp(SurfaceData *surface) {
    OffscreenBitmap *tiles = surface->tileBuffer;
    tiles->ScrollInPlace(0, -kTileSize);
    surface->tileOriginY -= kTileSize;
    PaintTileRange(surface, 0, tiles->height - (kTileSize - 1), tiles->width, 0);
}

// ---- Scrolls past the whole tile buffer ---------------------------------------
//
// Once a scroll needs as many shifts as the buffer has columns (or rows),
// every column of the buffer is rendered anew and nothing of the old
// content is left, so moving the whole buffer for every shift is wasted.
// The buffer is then not moved at all: the origin goes straight to where
// the shifts would leave it, and each column that a shift would render is
// rendered at the place where the shifts would leave it, in the same order:
// the same pixels and the same PaintTile events.  Columns that later shifts
// would push out again land outside the buffer, where the fills clip them
// away, and only raise their events.

// A scroll far beyond the 16-bit coordinate range would render millions of
// columns; past this many shifts only the last buffer's worth is rendered,
// the columns before it never showing.
constexpr int64_t kMostShiftsRendered = 1024;

bool ShiftsCoverBuffer(int64_t origin, int32_t bufferSide) {
    const int64_t lines = bufferSide / kTileSize;
    return lines > 0 && ShiftsNeeded(origin) >= lines;
}

int32_t LinesRendered(int64_t origin, int32_t bufferSide) {
    const int64_t shifts = ShiftsNeeded(origin);
    return static_cast<int32_t>(shifts > kMostShiftsRendered ? bufferSide / kTileSize : shifts);
}

// The column that ShiftTilesRight (content moving right) or ShiftTilesLeft
// renders `later` shifts before the last, where it would end up.  Stops once
// the control is closing or the tile buffer was replaced.
void RenderColumnsInPlace(SurfaceData *surface, int32_t columns, bool contentMovesRight) {
    OffscreenBitmap *const tiles = surface->tileBuffer;
    for (int64_t later = columns - 1; later >= 0; --later) {
        if (!CanShiftTiles(surface) || surface->tileBuffer != tiles) return;
        const int64_t x = contentMovesRight ? later * kTileSize
                                            : tiles->width - (kTileSize - 1) - later * kTileSize;
        PaintTileRange(surface, static_cast<int32_t>(x), 0, contentMovesRight ? 1 : 0,
                       tiles->height);
    }
}

void RenderRowsInPlace(SurfaceData *surface, int32_t rows, bool contentMovesDown) {
    OffscreenBitmap *const tiles = surface->tileBuffer;
    for (int64_t later = rows - 1; later >= 0; --later) {
        if (!CanShiftTiles(surface) || surface->tileBuffer != tiles) return;
        const int64_t y = contentMovesDown ? later * kTileSize
                                           : tiles->height - (kTileSize - 1) - later * kTileSize;
        PaintTileRange(surface, 0, static_cast<int32_t>(y), tiles->width, contentMovesDown ? 1 : 0);
    }
}

// Each shift renders tiles, and so runs program code that may itself scroll
// or replace the tile buffer: the loop tests the origin and the buffer
// afresh every time.
void ScrollColumns(SurfaceData *surface, int32_t dx) {
    surface->scrollX = WrapToHostInt(int64_t{surface->scrollX} + dx);
    const int64_t origin = int64_t{surface->tileOriginX} + dx;
    if (CanShiftTiles(surface) && ShiftsCoverBuffer(origin, TileBufferWidth(surface))) {
        surface->tileOriginX = OriginInRange(origin);
        RenderColumnsInPlace(surface, LinesRendered(origin, TileBufferWidth(surface)),
                             origin < kLowestOrigin);
    } else {
        // Fewer shifts than columns: the origin is within a buffer's width
        // of its range, and the loop below brings it in.
        surface->tileOriginX =
            CanShiftTiles(surface) ? static_cast<int32_t>(origin) : OriginInRange(origin);
    }
    while (CanShiftTiles(surface)) {
        if (surface->tileOriginX < kLowestOrigin) {
            ShiftTilesRight(surface);
        } else if (surface->tileOriginX > kHighestOrigin) {
            ShiftTilesLeft(surface);
        } else {
            return;
        }
    }
    surface->tileOriginX = OriginInRange(surface->tileOriginX);
}

void ScrollRows(SurfaceData *surface, int32_t dy) {
    surface->scrollY = WrapToHostInt(int64_t{surface->scrollY} + dy);
    const int64_t origin = int64_t{surface->tileOriginY} + dy;
    if (CanShiftTiles(surface) && ShiftsCoverBuffer(origin, TileBufferHeight(surface))) {
        surface->tileOriginY = OriginInRange(origin);
        RenderRowsInPlace(surface, LinesRendered(origin, TileBufferHeight(surface)),
                          origin < kLowestOrigin);
    } else {
        surface->tileOriginY =
            CanShiftTiles(surface) ? static_cast<int32_t>(origin) : OriginInRange(origin);
    }
    while (CanShiftTiles(surface)) {
        if (surface->tileOriginY < kLowestOrigin) {
            ShiftTilesDown(surface);
        } else if (surface->tileOriginY > kHighestOrigin) {
            ShiftTilesUp(surface);
        } else {
            return;
        }
    }
    surface->tileOriginY = OriginInRange(surface->tileOriginY);
}

// ---- The back buffer ------------------------------------------------------

// The strips that came into view, from the tile buffer (plain copies: it
// has no mask).  A move by the whole view or more is taken as exactly the
// whole view: nothing of the old content is left either way, and the strip
// then covers the view without its edges wrapping in 16 bits.
struct ViewMove {
    int32_t x, y;
};

ViewMove ClampedMove(const OffscreenBitmap *back, int32_t dx, int32_t dy) {
    return {std::clamp(dx, -back->width, back->width), std::clamp(dy, -back->height, back->height)};
}

// The view's content moves opposite to the scroll.
void ShiftView(SurfaceData *surface, int32_t dx, int32_t dy) {
    OffscreenBitmap *back = surface->backBuffer;
    if (back == nullptr) return;
    const ViewMove move = ClampedMove(back, dx, dy);
    back->ScrollInPlace(WrapToBitmapCoord(-move.x), WrapToBitmapCoord(-move.y));
}

void CopyStripsIntoView(SurfaceData *surface, int32_t dx, int32_t dy) {
    OffscreenBitmap *back = surface->backBuffer;
    const OffscreenBitmap *tiles = surface->tileBuffer;
    const int32_t width = back->width;
    const int32_t height = back->height;
    const ViewMove move = ClampedMove(back, dx, dy);
    const int32_t moveX = move.x;
    const int32_t moveY = move.y;
    Blitter *blitter = surface->blitter;
    if (tiles == nullptr || blitter == nullptr) return;
    const int16_t originX = SaturateToBitmapCoord(surface->tileOriginX);
    const int16_t originY = SaturateToBitmapCoord(surface->tileOriginY);
    if (moveX < 0) {
        blitter->MaskedBlit(tiles, originX, originY, WrapToBitmapCoord(-moveX),
                            WrapToBitmapCoord(height), back, 0, 0);
    } else if (moveX > 0) {
        const int16_t edge = WrapToBitmapCoord(width - moveX);
        blitter->MaskedBlit(tiles, WrapToBitmapCoord(originX + edge), originY,
                            WrapToBitmapCoord(moveX), WrapToBitmapCoord(height), back, edge, 0);
    }
    if (moveY < 0) {
        blitter->MaskedBlit(tiles, originX, originY, WrapToBitmapCoord(width),
                            WrapToBitmapCoord(-moveY), back, 0, 0);
    } else if (moveY > 0) {
        const int16_t edge = WrapToBitmapCoord(height - moveY);
        blitter->MaskedBlit(tiles, originX, WrapToBitmapCoord(originY + edge),
                            WrapToBitmapCoord(width), WrapToBitmapCoord(moveY), back, 0, edge);
    }
}

// Whether the sprite reached past the edge of the view that the scroll moved
// away from: the moved back buffer holds only its part that was in view, and
// the strip from the tile buffer none of it.  The view place before the
// scroll is taken in the 32-bit ring of the scroll position.
bool CutByScroll(const SurfaceData *surface, const SpriteData *sprite, int32_t dx, int32_t dy) {
    const OffscreenBitmap *back = surface->backBuffer;
    const int32_t oldScrollX = WrapToHostInt(int64_t{surface->scrollX} - dx);
    const int32_t oldScrollY = WrapToHostInt(int64_t{surface->scrollY} - dy);
    const int64_t oldViewX = WrapToHostInt(int64_t{sprite->x} - oldScrollX);
    const int64_t oldViewY = WrapToHostInt(int64_t{sprite->y} - oldScrollY);
    return (dx > 0 && oldViewX + sprite->bitmap->width > back->width) || (dx < 0 && oldViewX < 0) ||
           (dy > 0 && oldViewY + sprite->bitmap->height > back->height) || (dy < 0 && oldViewY < 0);
}

// Sprites wholly out of view before the scroll need nothing here: the next
// frame draws them anyway, as they were not visible.
void MarkSpritesCutByScroll(SurfaceData *surface, int32_t dx, int32_t dy) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        auto *sprite = static_cast<SpriteData *>(surface->sprites[i]);
        if (sprite->bitmap == nullptr || !sprite->visible) continue;
        if (CutByScroll(surface, sprite, dx, dy)) MarkOverlapping(surface, sprite);
    }
}

// ---- Tile repaint -----------------------------------------------------------

// 64 times the index must itself be a world coordinate.
bool TileInWorld(int32_t index) {
    const int64_t corner = int64_t{index} * kTileSize;
    return corner >= std::numeric_limits<int32_t>::min() &&
           corner <= std::numeric_limits<int32_t>::max();
}

// Compared on the unwrapped line: a tile at the end of the world does not
// reach sprites past the seam.
bool SpriteOverTile(const SpriteData *sprite, int32_t wx, int32_t wy) {
    const OffscreenBitmap *bitmap = sprite->bitmap;
    return RectsOverlapUnwrapped({sprite->x, sprite->y, bitmap->width, bitmap->height},
                                 {wx, wy, kTileSize, kTileSize});
}

void MarkSpritesOverTile(SurfaceData *surface, int32_t wx, int32_t wy) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        auto *sprite = static_cast<SpriteData *>(surface->sprites[i]);
        if (sprite->bitmap == nullptr || !sprite->visible || sprite->needsDraw) continue;
        if (SpriteOverTile(sprite, wx, wy)) MarkOverlapping(surface, sprite);
    }
}

// The tile's square of the tile buffer into the back buffer, by the scroll
// position and tile origin of now (the PaintTile handler may have scrolled).
// This also wipes the sprites drawn over it.  A tile wholly outside the view
// is left alone, as the blit would drop all of it.
void CopyTileIntoView(SurfaceData *surface, int32_t wx, int32_t wy) {
    OffscreenBitmap *back = surface->backBuffer;
    const OffscreenBitmap *tiles = surface->tileBuffer;
    if (back == nullptr || tiles == nullptr || surface->blitter == nullptr) return;
    const int32_t vx = WrapToHostInt(int64_t{wx} - surface->scrollX);
    const int32_t vy = WrapToHostInt(int64_t{wy} - surface->scrollY);
    if (!ViewIntersects(surface, vx, vy, kTileSize, kTileSize)) return;
    surface->blitter->MaskedBlit(tiles, WrapToBitmapCoord(int64_t{vx} + surface->tileOriginX),
                                 WrapToBitmapCoord(int64_t{vy} + surface->tileOriginY), kTileSize,
                                 kTileSize, back, WrapToBitmapCoord(vx), WrapToBitmapCoord(vy));
}

}  // namespace

void ScrollSurface(SurfaceData *surface, int32_t dx, int32_t dy) {
    if (SurfaceClosing(surface)) return;
    if (surface->tileBuffer == nullptr) {
        RebuildBuffers(surface);
        if (SurfaceClosing(surface) || surface->tileBuffer == nullptr) return;
    }
    if (dx == 0 && dy == 0) return;
    const OffscreenBitmap *const tiles = surface->tileBuffer;
    const OffscreenBitmap *const backBefore = surface->backBuffer;
    const int32_t scrollX = WrapToHostInt(int64_t{surface->scrollX} + dx);
    const int32_t scrollY = WrapToHostInt(int64_t{surface->scrollY} + dy);
    // The back buffer moves before any tile is rendered, so that a PaintTile
    // handler that repaints a tile or composes a frame finds the view where
    // the new scroll position puts it.
    ShiftView(surface, dx, dy);
    // The x shifts and column fills use the old y position; the y shifts and
    // row fills the new x position.
    ScrollColumns(surface, dx);
    if (SurfaceClosing(surface)) return;
    ScrollRows(surface, dy);
    if (SurfaceClosing(surface) || surface->backBuffer == nullptr) return;
    // A handler that scrolled again or rebuilt the buffers left strips of
    // the view that no strip of this scroll covers: the view is taken whole.
    if (surface->tileBuffer != tiles || surface->backBuffer != backBefore ||
        surface->scrollX != scrollX || surface->scrollY != scrollY) {
        RefreshViewFromTiles(surface);
        return;
    }
    CopyStripsIntoView(surface, dx, dy);
    const OffscreenBitmap *back = surface->backBuffer;
    MarkDirty(surface, 0, 0, WrapToBitmapCoord(back->width), WrapToBitmapCoord(back->height));
    MarkSpritesCutByScroll(surface, dx, dy);
}

void RepaintTile(SurfaceData *surface, int32_t tx, int32_t ty) {
    if (SurfaceClosing(surface) || surface->tileBuffer == nullptr ||
        surface->backBuffer == nullptr) {
        return;
    }
    if (!TileInWorld(tx) || !TileInWorld(ty)) return;
    const int32_t wx = tx * kTileSize;
    const int32_t wy = ty * kTileSize;
    // One pixel inside the tile, so that exactly this tile is rendered.
    const int32_t bx = WrapToHostInt(int64_t{wx} - surface->scrollX + surface->tileOriginX);
    const int32_t by = WrapToHostInt(int64_t{wy} - surface->scrollY + surface->tileOriginY);
    const OffscreenBitmap *const tiles = surface->tileBuffer;
    const OffscreenBitmap *const back = surface->backBuffer;
    const int32_t scrollX = surface->scrollX;
    const int32_t scrollY = surface->scrollY;
    PaintTileRange(surface, WrapToHostInt(int64_t{bx} + 1), WrapToHostInt(int64_t{by} + 1), 0, 0);
    if (SurfaceClosing(surface) || surface->backBuffer == nullptr) return;
    // A handler that scrolled or rebuilt the buffers meanwhile moved the
    // view under this tile: the view is taken whole.
    if (surface->tileBuffer != tiles || surface->backBuffer != back ||
        surface->scrollX != scrollX || surface->scrollY != scrollY) {
        RefreshViewFromTiles(surface);
        return;
    }
    CopyTileIntoView(surface, wx, wy);
    MarkSpritesOverTile(surface, wx, wy);
    const int32_t vx = WrapToHostInt(int64_t{wx} - surface->scrollX);
    const int32_t vy = WrapToHostInt(int64_t{wy} - surface->scrollY);
    MarkDirty(surface, SaturateToBitmapCoord(vx), SaturateToBitmapCoord(vy), kTileSize, kTileSize);
}

}  // namespace kestrune
