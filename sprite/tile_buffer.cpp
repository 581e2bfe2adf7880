// The surface's buffers and the backdrop tiles behind its sprites.
//
// The back buffer holds the composed view.  The tile buffer holds the
// backdrop of the view rounded up to whole 64-pixel tiles plus one tile on
// each side, so that erasing a sprite is one copy from it and a scroll only
// renders the row or column of tiles that comes into that margin.
//
// Coordinates: world = view + scroll position; tile buffer = view + tile
// origin.  The world is the 32-bit ring of the scroll position itself, so
// conversions between the three wrap as the host's integers do.
#include "sprite/tile_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/host_callbacks.h"
#include "sprite/blitter.h"
#include "sprite/control_canvas.h"
#include "sprite/dirty_cells.h"
#include "sprite/grid_index.h"
#include "sprite/host_coordinates.h"
#include "sprite/kestrune_records.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/raster_blit.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "sprite/surface_guard.h"

namespace kestrune {

namespace {

// A side the host cannot give (GetControlBounds leaves the rectangle all
// zero when it cannot answer, and a rectangle may come the wrong way round)
// takes the control's default size.  Tiles, sprites and scrolling then work
// as usual, while the window copies, clipped to the control's real, empty
// size, draw nothing outside it.
constexpr int32_t kDefaultViewWidth = 256;
constexpr int32_t kDefaultViewHeight = 192;

// Every bitmap coordinate travels as a signed 16-bit value.  A view this
// large gives a tile buffer of 32,640 pixels, and the 511 tiles of its full
// repaint end at 32,704, so every position of a tile still fits.
constexpr int32_t kLargestViewSide = 32512;

// Tile positions handed to RenderTile saturate instead of wrapping: a tile
// far outside the buffer must stay outside it, not wrap onto the view.  The
// upper bound leaves room for the tile's own 64 pixels.
constexpr int64_t kLowestTilePosition = -32768;
constexpr int64_t kHighestTilePosition = 32767 - kTileSize;

// No range our callers ask for spans more than 512 tiles a side; a wider one
// is bad input, and is cut here rather than raising millions of events.
constexpr int64_t kMostTilesPerSide = 1024;

// A PaintTile handler may call back into the surface and have tiles rendered
// again (PaintTile, Scroll, a new Depth), which raises PaintTile again.  Past
// this depth of nested ranges the tiles get their backdrop only, so that a
// handler that always does so cannot recurse without end.
constexpr int kDeepestRaisingRanges = 4;
int raisingRanges = 0;

class RaisingRange {
  public:
    RaisingRange() { ++raisingRanges; }
    ~RaisingRange() { --raisingRanges; }
    RaisingRange(const RaisingRange &) = delete;
    RaisingRange &operator=(const RaisingRange &) = delete;
};

struct ViewSize {
    int32_t width;
    int32_t height;
};

// First and last tile index along one axis; empty when last < first.
struct TileSpan {
    int64_t first;
    int64_t last;
    bool empty() const { return last < first; }
    int64_t count() const { return empty() ? 0 : last - first + 1; }
};

int32_t UsableSide(int32_t side, int32_t fallback) {
    if (side < 1) return fallback;
    return std::min(side, kLargestViewSide);
}

ViewSize ViewSizeOf(const SurfaceData *surface) {
    HostRect bounds{};
    host::GetControlBounds(surface->control, &bounds);
    return {UsableSide(int32_t{bounds.right} - bounds.left, kDefaultViewWidth),
            UsableSide(int32_t{bounds.bottom} - bounds.top, kDefaultViewHeight)};
}

// The view rounded up to whole tiles, plus one tile on each side.
int32_t TileBufferSide(int32_t viewSide) {
    return ((viewSide + kTileSize - 1) / kTileSize + 2) * kTileSize;
}

int16_t DepthOf(const SurfaceData *surface) {
    return static_cast<int16_t>(surface->depth);
}

// GridIndex's rule for tiles (0 belongs to tile -1), on a coordinate that may
// lie just past the 32-bit range: a wrapped world x plus a buffer extent.
int64_t TileIndexOf(int64_t c) {
    return c > 0 ? c / kTileSize : (c + 1) / kTileSize - 1;
}

// From the tile holding `first` to the one holding the coordinate just past
// the far edge, both included.
TileSpan TilesAcross(int32_t first, int32_t extent) {
    TileSpan span{TileIndexOf(first), TileIndexOf(int64_t{first} + extent)};
    span.last = std::min(span.last, span.first + kMostTilesPerSide - 1);
    return span;
}

int32_t TileBufferX(const SurfaceData *surface, int64_t tx) {
    return WrapToHostInt(tx * kTileSize - surface->scrollX + surface->tileOriginX);
}

int32_t TileBufferY(const SurfaceData *surface, int64_t ty) {
    return WrapToHostInt(ty * kTileSize - surface->scrollY + surface->tileOriginY);
}

int16_t TilePosition(int64_t position) {
    return static_cast<int16_t>(std::clamp(position, kLowestTilePosition, kHighestTilePosition));
}

int64_t FloorMod(int64_t value, int64_t size) {
    const int64_t remainder = value % size;
    return remainder < 0 ? remainder + size : remainder;
}

// The part of [start, start + length) inside [0, limit).
struct Interval {
    int64_t start;
    int64_t length;
};

Interval ClipToBuffer(int64_t start, int64_t length, int64_t limit) {
    const int64_t first = std::max<int64_t>(start, 0);
    const int64_t end = std::min(start + length, limit);
    return {first, std::max<int64_t>(end - first, 0)};
}

// Lays the backdrop over the tiles, repeated from world (0, 0).  The fill is
// cut to the tile buffer (the blit would drop the rest) and its source
// offset reduced modulo the backdrop here: passed as 16-bit world
// coordinates, the repeat would jump wherever the world passes +-32,768.
void FillFromBackdrop(SurfaceData *surface, TileSpan columns, TileSpan rows) {
    const OffscreenBitmap *backdrop = surface->backdropBitmap;
    OffscreenBitmap *tiles = surface->tileBuffer;
    if (backdrop == nullptr || tiles == nullptr || surface->blitter == nullptr) return;
    if (backdrop->width <= 0 || backdrop->height <= 0 || columns.empty() || rows.empty()) return;
    const int64_t left = TileBufferX(surface, columns.first);
    const int64_t top = TileBufferY(surface, rows.first);
    const Interval x = ClipToBuffer(left, columns.count() * kTileSize, tiles->width);
    const Interval y = ClipToBuffer(top, rows.count() * kTileSize, tiles->height);
    if (x.length == 0 || y.length == 0) return;
    const int64_t worldX = columns.first * kTileSize + (x.start - left);
    const int64_t worldY = rows.first * kTileSize + (y.start - top);
    surface->blitter->TiledBlit(backdrop, static_cast<int16_t>(FloorMod(worldX, backdrop->width)),
                                static_cast<int16_t>(FloorMod(worldY, backdrop->height)),
                                static_cast<int16_t>(x.length), static_cast<int16_t>(y.length),
                                tiles, static_cast<int16_t>(x.start),
                                static_cast<int16_t>(y.start));
}

// The handler scrolled the tile buffer under its own tile: the picture went
// back to the tile's old place, where another tile lies now, and the tile's
// new place holds no work of the handler.  Both are rendered again (as
// nested ranges, so a handler that always scrolls still ends).
void RenderMovedTileAgain(SurfaceData *surface, int32_t oldX, int32_t oldY, int64_t tx,
                          int64_t ty) {
    PaintTileRange(surface, WrapToHostInt(int64_t{oldX} + 1), WrapToHostInt(int64_t{oldY} + 1), 0,
                   0);
    if (SurfaceClosing(surface)) return;
    PaintTileRange(surface, WrapToHostInt(int64_t{TileBufferX(surface, tx)} + 1),
                   WrapToHostInt(int64_t{TileBufferY(surface, ty)} + 1), 0, 0);
}

// Hands each tile of the range to the program's PaintTile handler, row by
// row from the top, left to right.  The handler may scroll, rebuild the
// buffers or close the control, so every tile re-reads the surface: its
// position comes from the current scroll position and tile origin, and the
// range ends once the control is closing or the tile buffer was replaced
// (the rebuild that replaced it has painted every tile of the new one).
void RaisePaintTile(SurfaceData *surface, TileSpan columns, TileSpan rows) {
    void *handler =
        host::GetEventInstance(surface->control, SurfaceEventId(SurfaceEvent::PaintTile));
    if (handler == nullptr || raisingRanges >= kDeepestRaisingRanges) return;
    RaisingRange nested;
    OffscreenBitmap *const tiles = surface->tileBuffer;
    for (int64_t ty = rows.first; ty <= rows.last; ++ty) {
        for (int64_t tx = columns.first; tx <= columns.last; ++tx) {
            if (SurfaceClosing(surface) || surface->tileBuffer != tiles) return;
            const int32_t x = TileBufferX(surface, tx);
            const int32_t y = TileBufferY(surface, ty);
            tiles->RenderTile(handler, surface->control, static_cast<int32_t>(tx),
                              static_cast<int32_t>(ty), TilePosition(x), TilePosition(y));
            if (SurfaceClosing(surface) || surface->tileBuffer != tiles) return;
            if (TileBufferX(surface, tx) != x || TileBufferY(surface, ty) != y) {
                RenderMovedTileAgain(surface, x, y, tx, ty);
            }
        }
    }
}

void ReplaceBackBuffer(SurfaceData *surface, ViewSize view) {
    DestroyOwned(surface, surface->backBuffer);
    surface->backBuffer = surface->blitter->MakeBlankBitmap(
        static_cast<int16_t>(view.width), static_cast<int16_t>(view.height), DepthOf(surface));
}

void ReplaceCanvas(SurfaceData *surface) {
    DestroyOwned(surface, surface->canvas);
    surface->canvas = surface->blitter->MakeCanvas(surface->control);
}

void ReplaceTileBuffer(SurfaceData *surface, ViewSize view) {
    DestroyOwned(surface, surface->tileBuffer);
    surface->tileBuffer = surface->blitter->MakeBlankBitmap(
        static_cast<int16_t>(TileBufferSide(view.width)),
        static_cast<int16_t>(TileBufferSide(view.height)), DepthOf(surface));
}

void ReplaceBackdropBitmap(SurfaceData *surface) {
    DestroyOwned(surface, surface->backdropBitmap);
    if (surface->backdrop == nullptr) return;
    surface->backdropBitmap =
        surface->blitter->MakeBitmapFromPicture(surface->backdrop, DepthOf(surface), false);
}

// The view's part of the tile buffer into the back buffer: a plain copy, as
// the tile buffer has no mask.  Reads the buffers afresh, since the tiles
// were just painted by program code.
void CopyViewFromTiles(SurfaceData *surface) {
    OffscreenBitmap *back = surface->backBuffer;
    const OffscreenBitmap *tiles = surface->tileBuffer;
    if (back == nullptr || tiles == nullptr || surface->blitter == nullptr) return;
    surface->blitter->MaskedBlit(
        tiles, TilePosition(surface->tileOriginX), TilePosition(surface->tileOriginY),
        static_cast<int16_t>(back->width), static_cast<int16_t>(back->height), back, 0, 0);
}

void ForgetTileRepeat(SurfaceData *surface) {
    surface->tileRepeatWidth = 0;
    surface->tileRepeatHeight = 0;
}

// Whether every pixel of the tile buffer equals the one a backdrop width
// to its left and the one a backdrop height above it, wherever those lie
// inside the buffer; the bytes themselves are compared, so that neither a
// PaintTile handler nor a refused transfer can make it hold where it does
// not.  A backdrop as wide or as high as the buffer leaves nothing to move.
bool TilesRepeatBackdrop(const OffscreenBitmap &tiles, int32_t width, int32_t height) {
    if (tiles.bits == nullptr || tiles.depth % 8 != 0 || width <= 0 || height <= 0 ||
        width >= tiles.width || height >= tiles.height) {
        return false;
    }
    GdiFlush();  // whatever the platform still owes the buffer lands first
    const auto pixel = static_cast<size_t>(tiles.depth / 8);
    const size_t rowBytes = static_cast<size_t>(tiles.width) * pixel;
    const size_t shift = static_cast<size_t>(width) * pixel;
    const auto stride = static_cast<ptrdiff_t>(tiles.rowBytes);
    // The first backdrop height of rows each along itself, every row below
    // against the row a backdrop height above it, which it then repeats.
    for (int32_t y = 0; y < tiles.height; ++y) {
        const uint8_t *row = tiles.bits + y * stride;
        const bool repeats = y < height ? std::memcmp(row + shift, row, rowBytes - shift) == 0
                                        : std::memcmp(row, row - height * stride, rowBytes) == 0;
        if (!repeats) return false;
    }
    return true;
}

// Checked after a fill of the whole buffer, the only time that the whole
// buffer is known to have been laid from the backdrop.
void NoteTileRepeat(SurfaceData *surface) {
    ForgetTileRepeat(surface);
    const OffscreenBitmap *tiles = surface->tileBuffer;
    const OffscreenBitmap *backdrop = surface->backdropBitmap;
    if (tiles == nullptr || backdrop == nullptr ||
        !TilesRepeatBackdrop(*tiles, backdrop->width, backdrop->height)) {
        return;
    }
    surface->tileRepeatWidth = backdrop->width;
    surface->tileRepeatHeight = backdrop->height;
}

// The new back buffer holds the backdrop only; the next frame erases and
// redraws every sprite that it showed.
void MarkVisibleSpritesChanged(SurfaceData *surface) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        auto *sprite = static_cast<SpriteData *>(surface->sprites[i]);
        if (sprite->visible) sprite->changed = 1;
    }
}

// A control that moved in its window without changing size keeps its
// buffers, but its canvas still draws at the old place: a new canvas, and
// every cell set, so that the next copy puts the whole view at the new one.
void FollowControlMove(SurfaceData *surface) {
    const ControlCanvas *canvas = surface->canvas;
    if (canvas == nullptr || surface->blitter == nullptr) return;
    HostRect bounds{};
    host::GetControlBounds(surface->control, &bounds);
    if (canvas->left == bounds.left && canvas->top == bounds.top) return;
    ReplaceCanvas(surface);
    surface->dirty.SetAll();
}

}  // namespace

void EnsureBuffers(SurfaceData *surface) {
    if (SurfaceClosing(surface)) return;
    const ViewSize view = ViewSizeOf(surface);
    const OffscreenBitmap *back = surface->backBuffer;
    if (back != nullptr && back->width == view.width && back->height == view.height) {
        FollowControlMove(surface);
        return;
    }
    RebuildBuffers(surface);
}

void RebuildBuffers(SurfaceData *surface) {
    // Without a blitter (design time, or before the control was opened)
    // there is nothing to build with.
    if (SurfaceClosing(surface) || surface->blitter == nullptr) return;
    if (!ReserveParking(surface)) return;  // the old buffers stay
    const ViewSize view = ViewSizeOf(surface);
    ReplaceBackBuffer(surface, view);
    ReplaceCanvas(surface);
    ReplaceTileBuffer(surface, view);
    ReplaceBackdropBitmap(surface);
    surface->dirty.Replace(surface, view.width, view.height);
    PaintTileRange(surface, 0, 0, TileBufferSide(view.width), TileBufferSide(view.height));
    if (SurfaceClosing(surface)) return;
    NoteTileRepeat(surface);
    CopyViewFromTiles(surface);
    // A frame composed from inside a PaintTile handler (Update, Scroll)
    // has copied the half-filled view and cleared the cells: set them again,
    // so that the next frame copies the whole view as it now is.
    surface->dirty.SetAll();
    MarkVisibleSpritesChanged(surface);
}

void RefreshViewFromTiles(SurfaceData *surface) {
    if (SurfaceClosing(surface)) return;
    CopyViewFromTiles(surface);
    surface->dirty.SetAll();
    MarkVisibleSpritesChanged(surface);
}

void PaintTileRange(SurfaceData *surface, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (SurfaceClosing(surface) || surface->tileBuffer == nullptr) return;
    // Tiles rendered now, or shifted just before (a scroll), may not repeat.
    ForgetTileRepeat(surface);
    const int32_t worldX = WrapToHostInt(int64_t{x} + surface->scrollX - surface->tileOriginX);
    const int32_t worldY = WrapToHostInt(int64_t{y} + surface->scrollY - surface->tileOriginY);
    const TileSpan columns = TilesAcross(worldX, w);
    const TileSpan rows = TilesAcross(worldY, h);
    if (columns.empty() || rows.empty()) return;
    FillFromBackdrop(surface, columns, rows);
    RaisePaintTile(surface, columns, rows);
}

void ErasureUnderPlace(const SurfaceData *surface, BlitBlock *block) {
    block->sx = WrapToBitmapCoord(int64_t{block->dx} + surface->tileOriginX);
    block->sy = WrapToBitmapCoord(int64_t{block->dy} + surface->tileOriginY);
}

// Inside the buffer where it lies, the block is inside where it moves to as
// well (nearer the top-left corner, as large): neither is clipped, so both
// copy the same pixels to the same place.
bool ErasureFromFirstRepeat(const SurfaceData *surface, BlitBlock *block) {
    const OffscreenBitmap *tiles = surface->tileBuffer;
    const int32_t width = surface->tileRepeatWidth;
    const int32_t height = surface->tileRepeatHeight;
    if (tiles == nullptr || width <= 0 || height <= 0) return false;
    BlitBlock under = *block;
    ErasureUnderPlace(surface, &under);
    if (under.w <= 0 || under.h <= 0 || under.sx < 0 || under.sy < 0 ||
        int64_t{under.sx} + under.w > tiles->width || int64_t{under.sy} + under.h > tiles->height) {
        return false;
    }
    under.sx %= width;
    under.sy %= height;
    *block = under;
    return true;
}

}  // namespace kestrune
