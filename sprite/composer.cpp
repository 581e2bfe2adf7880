// Frame composition.  Sprites whose picture, place or size changed are
// erased from the back buffer by copying the backdrop back from the tile
// buffer, then redrawn together with every sprite of higher priority that
// lies over them, in priority order; the 128-pixel cells that these copies
// touched are the only parts of the view copied to the window.
//
// The passes are plain loops over the sprite list, each marking through a
// small predicate, so that a faster way of finding the sprites concerned can
// be checked against them.  No pass raises an event: no program code runs
// while a frame is being composed.
#include "sprite/composer.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "host/host_callbacks.h"
#include "sprite/blitter.h"
#include "sprite/control_canvas.h"
#include "sprite/dirty_cells.h"
#include "sprite/engine_paths.h"
#include "sprite/frame_grid.h"
#include "sprite/grid_index.h"
#include "sprite/host_coordinates.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "sprite/surface_guard.h"
#include "sprite/tile_buffer.h"

namespace kestrune {

namespace {

SpriteData *SpriteAt(const SurfaceData *surface, uint32_t index) {
    return static_cast<SpriteData *>(surface->sprites[index]);
}

// A sprite's place in the view, in the same 32-bit ring as the scroll
// position.
int32_t ViewX(const SurfaceData *surface, int32_t worldX) {
    return WrapToHostInt(int64_t{worldX} - surface->scrollX);
}

int32_t ViewY(const SurfaceData *surface, int32_t worldY) {
    return WrapToHostInt(int64_t{worldY} - surface->scrollY);
}

// ---- Marking ----------------------------------------------------------------

bool InOverlapGrid(const SpriteData *sprite) {
    return sprite->visible && sprite->bitmap != nullptr;
}

// The surface's grid, indexing the sprites for which `include` holds by the
// rectangles `rectOf` gives; none when there is no grid or it cannot be
// built (FrameGrid::IndexSprites).
template <typename Include, typename RectOf>
FrameGrid *BuildFrameGrid(SurfaceData *surface, Include include, RectOf rectOf) {
    FrameGrid *grid = FrameGridOf(surface);
    return grid != nullptr && grid->IndexSprites(surface, include, rectOf) ? grid : nullptr;
}

PlacedRect CurrentRect(const SpriteData *sprite) {
    return {sprite->x, sprite->y, sprite->bitmap->width, sprite->bitmap->height};
}

PlacedRect DrawnRect(const SpriteData *sprite) {
    return {sprite->drawnX, sprite->drawnY, sprite->drawnWidth, sprite->drawnHeight};
}

// Whether `above` must be drawn again because `below` is: it is drawn over
// it (strictly higher priority), is in view, overlaps it and is not marked
// yet.
bool MustRedrawOver(const SpriteData *below, const SpriteData *above) {
    return above->visible && above->priority > below->priority && !above->needsDraw &&
           SpritesOverlap(below, above);
}

// Marks, transitively, every sprite that must be drawn again because `root`
// is, `root` itself excluded.  Each sprite is marked when found, so it is
// followed at most once and the walk ends within the number of sprites.
void MarkSpritesOver(SurfaceData *surface, SpriteData *root) {
    FrameGrid *grid = FrameGridOf(surface);
    // Without a grid of the surface's own (no memory for one, or the
    // surface closed) the walk keeps its stack only for this call.
    SpriteStack unkept;
    SpriteStack &pendingOverlaps = grid != nullptr ? grid->pendingOverlaps : unkept;
    const bool overlapGridActive = grid != nullptr && grid->overlapGridActive;
    if (!pendingOverlaps.Push(root)) return;
    auto markAbove = [&](SpriteData *below, SpriteData *above) {
        if (!MustRedrawOver(below, above)) return;
        above->needsDraw = 1;
        // A sprite that passes is in view with a bitmap.
        if (grid != nullptr) --grid->unmarkedInGrid;
        // Without room to note it, the sprite is still drawn; only what
        // lies over it is not followed.
        pendingOverlaps.Push(above);
    };
    while (SpriteData *below = pendingOverlaps.Pop()) {
        EdgeRect rect;
        if (overlapGridActive) {
            // A sprite without a bitmap overlaps nothing.
            if (below->bitmap == nullptr || grid->unmarkedInGrid == 0) continue;
        }
        if (overlapGridActive && ViewEdgeRect(surface, CurrentRect(below), &rect)) {
            // Only a sprite of higher priority is drawn over this one.
            grid->ForEachOverlappingAbove(
                rect, below->priority, [&](uint32_t i) { markAbove(below, SpriteAt(surface, i)); });
            continue;
        }
        for (uint32_t i = 0; i < surface->sprites.count; ++i) {
            markAbove(below, SpriteAt(surface, i));
        }
    }
}

// ---- What detaches uncovered -----------------------------------------------------
//
// Between frames the flags that decide whether a sprite stands in the back
// buffer (`visible`, `needsErase`) and its drawn rectangle hold still, so the
// sprites that a detach uncovered are the same when they are looked for at
// the start of the next frame: there a grid over all the rectangles of the
// frame's detaches answers them together, where one walk of the list per
// detach made closing every sprite quadratic.

PlacedRect UncoveredAt(const SurfaceData *surface, uint32_t index) {
    const int32_t *rect = surface->uncoveredRects + size_t{index} * 4;
    return {rect[0], rect[1], rect[2], rect[3]};
}

// A sprite marked already needs no search.
bool MayBeUncovered(const SpriteData *sprite) {
    return sprite->visible && !sprite->needsErase && !sprite->changed;
}

void MarkSpritesUncoveredByRect(SurfaceData *surface, const PlacedRect &rect) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        SpriteData *other = SpriteAt(surface, i);
        if (MayBeUncovered(other) && RectsOverlapOnHostRing(rect, DrawnRect(other)))
            other->changed = 1;
    }
}

bool UncoveredByAny(const SurfaceData *surface, const PlacedRect &drawn) {
    for (uint32_t k = 0; k < surface->uncoveredCount; ++k) {
        if (RectsOverlapOnHostRing(UncoveredAt(surface, k), drawn)) return true;
    }
    return false;
}

bool MarkSpritesUncoveredByGrid(SurfaceData *surface) {
    FrameGrid *grid = FrameGridOf(surface);
    if (grid == nullptr || !grid->IndexRects(surface, surface->uncoveredCount,
                                             [&](uint32_t k) { return UncoveredAt(surface, k); })) {
        return false;
    }
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        SpriteData *other = SpriteAt(surface, i);
        if (!MayBeUncovered(other)) continue;
        const PlacedRect drawn = DrawnRect(other);
        EdgeRect rect;
        bool uncovered = false;
        if (ViewEdgeRect(surface, drawn, &rect)) {
            uncovered = grid->AnyOverlapping(rect, [&](uint32_t k) {
                return RectsOverlapOnHostRing(UncoveredAt(surface, k), drawn);
            });
        } else {
            uncovered = UncoveredByAny(surface, drawn);
        }
        if (uncovered) other->changed = 1;
    }
    return true;
}

void MarkSpritesUncoveredByRects(SurfaceData *surface) {
    for (uint32_t k = 0; k < surface->uncoveredCount; ++k) {
        MarkSpritesUncoveredByRect(surface, UncoveredAt(surface, k));
    }
}

void MarkSpritesUncoveredByDetaches(SurfaceData *surface) {
    if (surface->uncoveredCount == 0) return;
    if (!RunFast<Step::DetachesUncover>(surface)) {
        RunPlain<Step::DetachesUncover>(surface);
    }
    surface->uncoveredCount = 0;
}

bool GrowUncovered(SurfaceData *surface) {
    const uint32_t capacity = surface->uncoveredCapacity == 0 ? 16 : surface->uncoveredCapacity * 2;
    if (capacity <= surface->uncoveredCapacity) return false;
    void *grown = std::realloc(surface->uncoveredRects, size_t{capacity} * 4 * sizeof(int32_t));
    if (grown == nullptr) return false;
    surface->uncoveredRects = static_cast<int32_t *>(grown);
    surface->uncoveredCapacity = capacity;
    return true;
}

// ---- The passes of a frame ----------------------------------------------------

bool MovedOrResized(const SpriteData *sprite) {
    return sprite->x != sprite->drawnX || sprite->y != sprite->drawnY ||
           sprite->bitmap->width != sprite->drawnWidth ||
           sprite->bitmap->height != sprite->drawnHeight;
}

// A sprite without a bitmap has no place to be seen at, so its `visible`
// stays as the last frame left it, but that frame's `visible` still becomes
// `wasVisible`: a sprite that came into view in the last frame and lost its
// picture since stands in the back buffer, and must be erased (EraseChosen
// then counts it out of view).
void UpdateVisibility(SurfaceData *surface) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        SpriteData *sprite = SpriteAt(surface, i);
        sprite->wasVisible = sprite->visible;
        if (sprite->bitmap == nullptr) continue;
        sprite->visible =
            ViewIntersects(surface, ViewX(surface, sprite->x), ViewY(surface, sprite->y),
                           sprite->bitmap->width, sprite->bitmap->height);
        if (!sprite->changed && MovedOrResized(sprite)) sprite->changed = 1;
    }
}

bool MustErase(const SpriteData *sprite) {
    return sprite->changed && sprite->wasVisible && !sprite->needsErase;
}

// Every changed sprite that the back buffer shows.
void ChooseErasures(SurfaceData *surface) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        SpriteData *sprite = SpriteAt(surface, i);
        if (MustErase(sprite)) sprite->needsErase = 1;
    }
}

// Whether erasing `erased` wipes part of `other` from the back buffer.
bool UncoveredBy(const SpriteData *erased, const SpriteData *other) {
    return other->wasVisible && !other->needsErase && DrawnRectsOverlap(erased, other);
}

void MarkSpritesUncoveredBy(SurfaceData *surface, const SpriteData *erased) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        SpriteData *other = SpriteAt(surface, i);
        if (UncoveredBy(erased, other)) other->changed = 1;
    }
}

// MarkUncoveredSprites through a grid of the drawn rectangles of the sprites
// that an erasure may uncover.  Only `changed` is set, which no test here
// reads, so the grid stays true throughout.
bool MarkUncoveredSpritesByGrid(SurfaceData *surface) {
    auto mayBeUncovered = [](const SpriteData *other) {
        return other->wasVisible && !other->needsErase;
    };
    const FrameGrid *grid = BuildFrameGrid(surface, mayBeUncovered, DrawnRect);
    if (grid == nullptr) return false;
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        const SpriteData *erased = SpriteAt(surface, i);
        if (!erased->needsErase) continue;
        EdgeRect rect;
        if (!ViewEdgeRect(surface, DrawnRect(erased), &rect)) {
            MarkSpritesUncoveredBy(surface, erased);
            continue;
        }
        grid->ForEachOverlapping(rect, [&](uint32_t k) {
            SpriteData *other = SpriteAt(surface, k);
            if (UncoveredBy(erased, other)) other->changed = 1;
        });
    }
    return true;
}

// Every sprite that an erasure wipes from the back buffer changes too.
void MarkUncoveredSprites(SurfaceData *surface) {
    if (!RunFast<Step::ErasuresUncover>(surface)) {
        RunPlain<Step::ErasuresUncover>(surface);
    }
}

void MarkUncoveredSpritesFromList(SurfaceData *surface) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        const SpriteData *sprite = SpriteAt(surface, i);
        if (sprite->needsErase) MarkSpritesUncoveredBy(surface, sprite);
    }
}

bool MustDraw(const SpriteData *sprite) {
    return sprite->visible && !sprite->needsDraw &&
           (!sprite->wasVisible || sprite->needsErase || sprite->changed);
}

void ChooseRedrawsFromList(SurfaceData *surface);

// ChooseRedraws from the other end.  The walk of the list marks every sprite that
// starts a search (in view, and marked already or to be drawn for itself),
// and every sprite that a search reaches: one in view, of higher priority
// and overlapping a marked sprite, since every marked sprite is searched
// from in turn.  The order of the searches changes nothing but the order of
// the marks, so the same set comes out of asking, for each sprite in view
// that starts no search, lowest priority first, whether a marked sprite of
// lower priority overlaps it.  When most sprites move that is the shorter
// way: a thousand moving sprites start a thousand searches, and leave
// nothing to ask about.  False, having changed nothing, when the searches
// are fewer than the questions, or without memory for the grid.

bool StartsSearch(const SpriteData *sprite) {
    return sprite->visible &&
           (sprite->needsDraw || !sprite->wasVisible || sprite->needsErase || sprite->changed);
}

bool ChooseRedrawsByAsking(SurfaceData *surface) {
    FrameGrid *grid = FrameGridOf(surface);
    if (grid == nullptr) return false;
    std::vector<uint8_t> &markedBelow = grid->markedBelow;
    std::vector<uint32_t> &questions = grid->questions;
    const uint32_t count = surface->sprites.count;
    uint32_t searches = 0;
    try {
        markedBelow.assign(count, 0);
        questions.clear();
        for (uint32_t i = 0; i < count; ++i) {
            const SpriteData *sprite = SpriteAt(surface, i);
            if (StartsSearch(sprite)) {
                markedBelow[i] = 1;
                ++searches;
            } else if (InOverlapGrid(sprite)) {
                questions.push_back(i);
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (questions.size() >= searches) return false;
    if (!questions.empty()) {
        if (!BuildFrameGrid(surface, InOverlapGrid, CurrentRect)) return false;
        // Lowest priority first, so that every sprite below a question is
        // settled when it is asked.
        std::stable_sort(questions.begin(), questions.end(), [&](uint32_t a, uint32_t b) {
            return SpriteAt(surface, a)->priority < SpriteAt(surface, b)->priority;
        });
        for (uint32_t i : questions) {
            const SpriteData *above = SpriteAt(surface, i);
            EdgeRect rect;
            // Every question is in the grid, so its rectangle is in range.
            if (!ViewEdgeRect(surface, CurrentRect(above), &rect)) return false;
            const bool reached = grid->AnyOverlapping(rect, [&](uint32_t k) {
                const SpriteData *below = SpriteAt(surface, k);
                return markedBelow[k] && below->priority < above->priority &&
                       SpritesOverlap(below, above);
            });
            if (reached) markedBelow[i] = 1;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (markedBelow[i]) SpriteAt(surface, i)->needsDraw = 1;
    }
    return true;
}

// Sprites that arrive already marked (by a scroll or a tile
// repaint since the last frame) had what lies over them found at that time,
// by the places they had then; the program may have moved sprites since, so
// that is done again here, by this frame's places.
void ChooseRedraws(SurfaceData *surface) {
    if (RunFast<Step::RedrawsByAsking>(surface)) return;
    if (RunFast<Step::RedrawsOverGrid>(surface)) return;
    RunPlain<Step::RedrawsOverGrid>(surface);
}

// ChooseRedrawsFromList with MarkSpritesOver searching a grid.  The grid
// holds the sprites that can be marked over another: those in view with a
// bitmap, by their current rectangles.
bool ChooseRedrawsOverGrid(SurfaceData *surface) {
    FrameGrid *grid = BuildFrameGrid(surface, InOverlapGrid, CurrentRect);
    if (grid == nullptr) return false;
    grid->overlapGridActive = true;
    grid->unmarkedInGrid = 0;
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        const SpriteData *sprite = SpriteAt(surface, i);
        if (InOverlapGrid(sprite) && !sprite->needsDraw) ++grid->unmarkedInGrid;
    }
    ChooseRedrawsFromList(surface);
    grid->overlapGridActive = false;
    return true;
}

void ChooseRedrawsFromList(SurfaceData *surface) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        SpriteData *sprite = SpriteAt(surface, i);
        if (sprite->visible && sprite->needsDraw) MarkSpritesOver(surface, sprite);
    }
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        SpriteData *sprite = SpriteAt(surface, i);
        if (MustDraw(sprite)) MarkOverlapping(surface, sprite);
    }
}

// A sprite without a bitmap has left the screen once its last
// drawn place is erased; it counts as out of view from then on, or every
// later frame would erase that place again (and copy its cells) while it
// stays without a picture.
void EraseChosen(SurfaceData *surface) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        SpriteData *sprite = SpriteAt(surface, i);
        if (!sprite->needsErase) continue;
        EraseSprite(surface, sprite);
        sprite->needsErase = 0;
        if (sprite->bitmap == nullptr) {
            sprite->visible = 0;
            sprite->wasVisible = 0;
        }
    }
}

// The list is in ascending priority, so higher ones land on top.
void DrawChosen(SurfaceData *surface) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        SpriteData *sprite = SpriteAt(surface, i);
        if (!sprite->needsDraw) continue;
        DrawSprite(surface, sprite);
        sprite->needsDraw = 0;
    }
}

// ---- The copy to the window -------------------------------------------------

// The control's size now, which may differ from the size the buffers were
// built at; cut to the back buffer, which holds nothing beyond.
struct CopyArea {
    int32_t width;
    int32_t height;
};

CopyArea CurrentCopyArea(const SurfaceData *surface, const OffscreenBitmap *back) {
    HostRect bounds{};
    host::GetControlBounds(surface->control, &bounds);
    return {std::clamp(int32_t{bounds.right} - bounds.left, 0, back->width),
            std::clamp(int32_t{bounds.bottom} - bounds.top, 0, back->height)};
}

void CopyBlock(SurfaceData *surface, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    surface->blitter->BlitToCanvas(surface->backBuffer, static_cast<int16_t>(x),
                                   static_cast<int16_t>(y), static_cast<int16_t>(width),
                                   static_cast<int16_t>(height), surface->canvas,
                                   static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void CopyDirtyCells(SurfaceData *surface, CopyArea area) {
    surface->dirty.TakeEachSet([&](int32_t x, int32_t y) {
        CopyBlock(surface, x, y, std::min(kCellSize, area.width - x),
                  std::min(kCellSize, area.height - y));
    });
}

// Whether the control reaches past what the window was last given: it was
// smaller (down to nothing) for a frame or more, and the cells cleared then
// were cut to that size.
bool GrewPastShown(const SurfaceData *surface, CopyArea area) {
    return area.width > surface->dirty.shownWidth || area.height > surface->dirty.shownHeight;
}

// When every cell is set the view goes in one copy rather than one per cell.
void CopyToWindow(SurfaceData *surface) {
    const OffscreenBitmap *back = surface->backBuffer;
    if (back == nullptr || surface->canvas == nullptr || surface->blitter == nullptr) return;
    const CopyArea area = CurrentCopyArea(surface, back);
    DirtyCells &dirty = surface->dirty;
    if (!dirty.HasStorage() || GrewPastShown(surface, area) || dirty.AllSet()) {
        CopyBlock(surface, 0, 0, area.width, area.height);
        dirty.ClearAll();
        dirty.shownWidth = area.width;
        dirty.shownHeight = area.height;
        return;
    }
    CopyDirtyCells(surface, area);
    dirty.shownWidth = area.width;
    dirty.shownHeight = area.height;
}

}  // namespace

bool ViewIntersects(const SurfaceData *surface, int32_t vx, int32_t vy, int32_t w, int32_t h) {
    const OffscreenBitmap *back = surface->backBuffer;
    const int64_t viewWidth = back != nullptr ? back->width : 0;
    const int64_t viewHeight = back != nullptr ? back->height : 0;
    return RectReachesView(vx, vy, w, h, viewWidth, viewHeight);
}

bool SpritesOverlap(const SpriteData *a, const SpriteData *b) {
    if (a->bitmap == nullptr || b->bitmap == nullptr) return false;
    return RectsOverlapOnHostRing(CurrentRect(a), CurrentRect(b));
}

bool DrawnRectsOverlap(const SpriteData *a, const SpriteData *b) {
    return RectsOverlapOnHostRing(DrawnRect(a), DrawnRect(b));
}

void MarkOverlapping(SurfaceData *surface, SpriteData *sprite) {
    FrameGrid *grid = FrameGridOf(surface);
    if (grid != nullptr && grid->overlapGridActive && InOverlapGrid(sprite) && !sprite->needsDraw) {
        --grid->unmarkedInGrid;
    }
    sprite->needsDraw = 1;
    MarkSpritesOver(surface, sprite);
}

void DrawSprite(SurfaceData *surface, SpriteData *sprite) {
    const OffscreenBitmap *bitmap = sprite->bitmap;
    if (bitmap == nullptr) return;
    const int32_t vx = ViewX(surface, sprite->x);
    const int32_t vy = ViewY(surface, sprite->y);
    OffscreenBitmap *back = surface->backBuffer;
    if (sprite->visible && back != nullptr && surface->blitter != nullptr &&
        !SurfaceClosing(surface)) {
        surface->blitter->MaskedBlit(bitmap, 0, 0, WrapToBitmapCoord(bitmap->width),
                                     WrapToBitmapCoord(bitmap->height), back, WrapToBitmapCoord(vx),
                                     WrapToBitmapCoord(vy));
        MarkDirty(surface, WrapToBitmapCoord(vx), WrapToBitmapCoord(vy),
                  WrapToBitmapCoord(bitmap->width), WrapToBitmapCoord(bitmap->height));
    }
    sprite->drawnX = sprite->x;
    sprite->drawnY = sprite->y;
    sprite->drawnWidth = bitmap->width;
    sprite->drawnHeight = bitmap->height;
    sprite->changed = 0;
}

void EraseSprite(SurfaceData *surface, SpriteData *sprite) {
    if (SurfaceClosing(surface)) return;
    const int32_t vx = ViewX(surface, sprite->drawnX);
    const int32_t vy = ViewY(surface, sprite->drawnY);
    const int32_t w = sprite->drawnWidth;
    const int32_t h = sprite->drawnHeight;
    if (!ViewIntersects(surface, vx, vy, w, h)) return;
    OffscreenBitmap *back = surface->backBuffer;
    const OffscreenBitmap *tiles = surface->tileBuffer;
    if (back != nullptr && tiles != nullptr && surface->blitter != nullptr) {
        // The erased place in the back buffer; where in the tiles it is
        // copied from comes next.
        BlitBlock block{};
        block.w = WrapToBitmapCoord(w);
        block.h = WrapToBitmapCoord(h);
        block.dx = WrapToBitmapCoord(vx);
        block.dy = WrapToBitmapCoord(vy);
        if (!RunFast<Step::ErasureSource>(surface, &block)) {
            RunPlain<Step::ErasureSource>(surface, &block);
        }
        surface->blitter->MaskedBlit(
            tiles, static_cast<int16_t>(block.sx), static_cast<int16_t>(block.sy),
            static_cast<int16_t>(block.w), static_cast<int16_t>(block.h), back,
            static_cast<int16_t>(block.dx), static_cast<int16_t>(block.dy));
    }
    MarkDirty(surface, WrapToBitmapCoord(vx), WrapToBitmapCoord(vy), WrapToBitmapCoord(w),
              WrapToBitmapCoord(h));
}

void ComposeFrame(SurfaceData *surface) {
    // The view's size is the back buffer's: without one there is no view.
    if (SurfaceClosing(surface) || surface->backBuffer == nullptr) return;
    MarkSpritesUncoveredByDetaches(surface);
    UpdateVisibility(surface);
    ChooseErasures(surface);
    MarkUncoveredSprites(surface);
    ChooseRedraws(surface);
    EraseChosen(surface);
    DrawChosen(surface);
    CopyToWindow(surface);
}

void NoteUncovered(SurfaceData *surface, const SpriteData *erased) {
    const PlacedRect rect = DrawnRect(erased);
    if (surface->uncoveredCount == surface->uncoveredCapacity && !GrowUncovered(surface)) {
        MarkSpritesUncoveredByRect(surface, rect);  // nowhere to keep it: at once
        return;
    }
    int32_t *kept = surface->uncoveredRects + size_t{surface->uncoveredCount} * 4;
    kept[0] = rect.x;
    kept[1] = rect.y;
    kept[2] = rect.width;
    kept[3] = rect.height;
    ++surface->uncoveredCount;
    // A program that detaches sprites for ever without a frame keeps no
    // more than about a list's worth.
    if (surface->uncoveredCount > std::max<uint32_t>(1024, 2 * surface->sprites.count)) {
        MarkSpritesUncoveredByDetaches(surface);
    }
}

void ForgetUncovered(SurfaceData *surface) {
    std::free(surface->uncoveredRects);
    surface->uncoveredRects = nullptr;
    surface->uncoveredCount = 0;
    surface->uncoveredCapacity = 0;
}

void RedrawAll(SurfaceData *surface) {
    if (SurfaceClosing(surface)) return;
    EnsureBuffers(surface);  // may run the program's PaintTile handler
    if (SurfaceClosing(surface)) return;
    const OffscreenBitmap *back = surface->backBuffer;
    const ControlCanvas *canvas = surface->canvas;
    if (back == nullptr || canvas == nullptr || surface->blitter == nullptr) return;
    const int32_t width = std::clamp(canvas->width, 0, back->width);
    const int32_t height = std::clamp(canvas->height, 0, back->height);
    CopyBlock(surface, 0, 0, width, height);
    // The window now shows the back buffer over all that it was shown before
    // and more: the cells still set say what is still to come.
    if (width >= surface->dirty.shownWidth && height >= surface->dirty.shownHeight) {
        surface->dirty.shownWidth = width;
        surface->dirty.shownHeight = height;
    }
}

namespace frame_passes {

bool DetachesUncoverByGrid(SurfaceData *surface) {
    return surface->uncoveredCount > 1 && MarkSpritesUncoveredByGrid(surface);
}
void DetachesUncoverByRects(SurfaceData *surface) {
    MarkSpritesUncoveredByRects(surface);
}
bool ErasuresUncoverByGrid(SurfaceData *surface) {
    return MarkUncoveredSpritesByGrid(surface);
}
void ErasuresUncoverByList(SurfaceData *surface) {
    MarkUncoveredSpritesFromList(surface);
}
bool RedrawsByAsking(SurfaceData *surface) {
    return ChooseRedrawsByAsking(surface);
}
bool RedrawsOverGrid(SurfaceData *surface) {
    return ChooseRedrawsOverGrid(surface);
}
void RedrawsFromList(SurfaceData *surface) {
    ChooseRedrawsFromList(surface);
}

}  // namespace frame_passes

}  // namespace kestrune
