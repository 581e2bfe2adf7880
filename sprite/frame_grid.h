// The frame's spatial grid: the fast paths (engine_paths.h) find the
// sprites that a pass compares with one sprite through a grid of the list's
// rectangles instead of walking the whole list; the predicates that decide
// stay the plain ones, so the same sprites are marked.  Marking sets flags
// only, so the order in which a grid yields them changes nothing.
//
// Each surface has its own, made on first use and kept between frames, as
// its storage serves many searches a frame.  No program code runs while a
// grid is built or searched: positions, sizes and visibility hold still
// meanwhile, and no other operation of the surface can begin.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "sprite/host_coordinates.h"
#include "sprite/rect_grid.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"

namespace kestrune {

// The sprites whose overlaps a marking walk still has to follow.  A chain
// of thousands of sprites, each over the last, would overflow the machine
// stack if followed by recursion; this grows on the heap instead.
class SpriteStack {
  public:
    SpriteStack() = default;
    ~SpriteStack() {
        if (items_ != nullptr) std::free(items_);
    }
    SpriteStack(const SpriteStack &) = delete;
    SpriteStack &operator=(const SpriteStack &) = delete;

    bool Push(SpriteData *sprite) {
        if (count_ == capacity_ && !Grow()) return false;
        items_[count_++] = sprite;
        return true;
    }
    SpriteData *Pop() { return count_ > 0 ? items_[--count_] : nullptr; }

  private:
    bool Grow() {
        const uint32_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
        // One pointer per sprite.
        void *grown = std::realloc(items_, capacity * sizeof(void *));
        if (grown == nullptr) return false;
        items_ = static_cast<SpriteData **>(grown);
        capacity_ = capacity;
        return true;
    }

    SpriteData **items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

// A rectangle in view coordinates, as the grid holds it: false when it
// reaches past the grid's 16-bit range (far from the view, or wider than
// it), where only the plain tests can compare it.  Within that range the
// grid's overlaps are those of RectsOverlapOnHostRing.
bool ViewEdgeRect(const SurfaceData *surface, const PlacedRect &rect, EdgeRect *out);

class FrameGrid {
  public:
    // Indexes every sprite of the list for which `include` holds, by the
    // rectangle `rectOf` gives; false when there is no memory for the grid,
    // or when a rectangle lies beyond the grid's range.  Each sprite's
    // priority goes with it, so that a search for what lies over a sprite
    // passes over the sprites beneath it without reading them.
    template <typename Include, typename RectOf>
    bool IndexSprites(const SurfaceData *surface, Include include, RectOf rectOf);
    // Indexes the rectangles rectAt(0) to rectAt(count - 1), without
    // priorities; false as IndexSprites.
    template <typename RectAt>
    bool IndexRects(const SurfaceData *surface, uint32_t count, RectAt rectAt);

    // Calls visit(k) for every indexed k whose rectangle overlaps `rect`.
    template <typename Visit>
    void ForEachOverlapping(const EdgeRect &rect, Visit visit) const {
        grid_.ForEachOverlapping(rect, visit);
    }
    // Whether found(k) holds for some indexed k whose rectangle overlaps
    // `rect`, asking no more once one does.
    template <typename Found>
    bool AnyOverlapping(const EdgeRect &rect, Found found) const {
        return grid_.AnyOverlapping(rect, found);
    }
    // The same for the sprites of priority above `priority`.
    template <typename Visit>
    void ForEachOverlappingAbove(const EdgeRect &rect, int32_t priority, Visit visit) const {
        grid_.ForEachOverlappingAbove(rect, priority, visit);
    }

    // What the marking walks keep between calls, as marking happens many
    // times a frame.
    SpriteStack pendingOverlaps;
    // Set while ChooseRedraws runs with a grid of the current rectangles,
    // for MarkSpritesOver; marking from a scroll or a tile repaint walks the
    // list.
    bool overlapGridActive = false;
    // The grid's sprites not marked yet.  Only they can be marked, so once
    // none is left the sprites still to follow need no search: with a
    // thousand sprites moving, the first few marks reach nearly all of them.
    uint32_t unmarkedInGrid = 0;
    // ChooseRedrawsByAsking's sprites marked or reached, by index, and the
    // sprites it asks about.
    std::vector<uint8_t> markedBelow;
    std::vector<uint32_t> questions;

  private:
    RectGrid grid_;
    std::vector<EdgeRect> rects_;
    std::vector<uint8_t> indexed_;
    std::vector<int32_t> priorities_;
};

// The surface's grid, made on first use; none without memory for it, or
// once the surface is closed.
FrameGrid *FrameGridOf(SurfaceData *surface);
// Frees the surface's grid, for a surface that composes no more.
void ForgetFrameGrid(SurfaceData *surface);

template <typename Include, typename RectOf>
bool FrameGrid::IndexSprites(const SurfaceData *surface, Include include, RectOf rectOf) {
    const uint32_t count = surface->sprites.count;
    try {
        rects_.resize(count);
        indexed_.resize(count);
        priorities_.resize(count);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const auto *sprite = static_cast<const SpriteData *>(surface->sprites[i]);
        indexed_[i] = include(sprite) ? 1 : 0;
        rects_[i] = EdgeRect{};
        if (indexed_[i] && !ViewEdgeRect(surface, rectOf(sprite), &rects_[i])) return false;
        priorities_[i] = sprite->priority;
    }
    return grid_.Build(rects_, indexed_, &priorities_);
}

template <typename RectAt>
bool FrameGrid::IndexRects(const SurfaceData *surface, uint32_t count, RectAt rectAt) {
    try {
        rects_.resize(count);
        indexed_.assign(count, 1);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (uint32_t k = 0; k < count; ++k) {
        if (!ViewEdgeRect(surface, rectAt(k), &rects_[k])) return false;
    }
    return grid_.Build(rects_, indexed_);
}

}  // namespace kestrune
