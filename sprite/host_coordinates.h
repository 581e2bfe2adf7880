// Coordinates as the host and the bitmap layer hold them, the rectangles the
// engine places sprites by, and every rule by which two rectangles overlap.
//
// Two rings of integers meet here.  World and view coordinates, scroll
// positions and tile-buffer coordinates are the host's 32-bit integers and
// wrap as they do; the bitmap layer takes signed 16-bit coordinates, which
// wrap at 65,536.  Each overlap rule says which ring it measures in and
// whether rectangles that only touch count; they differ on purpose, and
// every one of them is kept exactly.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kestrune {

// ---- The rings ------------------------------------------------------------------

// A sum or difference of host integers, wrapped into the host's 32 bits.
constexpr int32_t WrapToHostInt(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The low 16 bits as a signed value: the wrap-around of the bitmap layer's
// coordinates.
constexpr int16_t WrapToBitmapCoord(int64_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// A coordinate held at the ends of the bitmap layer's range instead of
// wrapped, for a place that must stay on its side of the view.
constexpr int16_t SaturateToBitmapCoord(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// ---- Rectangles -----------------------------------------------------------------

// A sprite's rectangle, or a tile's, by its top-left corner and size, in the
// 32-bit coordinates it is placed at.
struct PlacedRect {
    int32_t x, y, width, height;
};

// A rectangle by its edges in 16-bit coordinates (the view's, or the world's
// modulo 65,536), right and bottom edges excluded: the form the rectangle
// grids index, eight bytes so that vector registers hold several.
struct EdgeRect {
    int16_t left, top, right, bottom;
};

// ---- Composition: the 32-bit ring --------------------------------------------------

// Whether the span of `bw` pixels from `b` meets the one of `aw` pixels from
// `a`, spans that only touch not counted.  Measured from `a` in the 32-bit
// ring of world coordinates, as the view places both: two sprites side by
// side in the view meet however far from the world's origin they stand.
constexpr bool SpansOverlapOnHostRing(int32_t a, int32_t aw, int32_t b, int32_t bw) {
    const int64_t offset = WrapToHostInt(int64_t{b} - a);
    return offset < aw && offset + bw > 0;
}

// The overlap that decides what a frame erases and redraws.
constexpr bool RectsOverlapOnHostRing(const PlacedRect &a, const PlacedRect &b) {
    return SpansOverlapOnHostRing(a.x, a.width, b.x, b.width) &&
           SpansOverlapOnHostRing(a.y, a.height, b.y, b.height);
}

// ---- Tile repaint: the unwrapped line ---------------------------------------------

// Edges compared as plain numbers, sums taken in 64 bits: a rectangle past
// the end of the 32-bit world does not reach round to the other side.
// Touching rectangles do not overlap.
constexpr bool RectsOverlapUnwrapped(const PlacedRect &a, const PlacedRect &b) {
    return a.x < int64_t{b.x} + b.width && b.x < int64_t{a.x} + a.width &&
           a.y < int64_t{b.y} + b.height && b.y < int64_t{a.y} + a.height;
}

// ---- In view ---------------------------------------------------------------------

// Whether a rectangle in view coordinates reaches into a view of the given
// size.  The near edges count: a rectangle that ends exactly on the view's
// left or top edge is in view, one that starts on its right or bottom edge
// is not.  Sums in 64 bits, so that no size wraps.
constexpr bool RectReachesView(int32_t vx, int32_t vy, int32_t w, int32_t h, int64_t viewWidth,
                               int64_t viewHeight) {
    return vx < viewWidth && int64_t{vx} + w >= 0 && vy < viewHeight && int64_t{vy} + h >= 0;
}

// ---- Collisions: the 16-bit ring ----------------------------------------------------

// The part of b's span that lies over a's, b placed from a by the 16-bit
// difference of their starts (sprites 65,536 apart collide), the far edges
// summed in 32 bits; false when none does, as for spans that only touch.
inline bool CollisionSpansMeet(int32_t a, int16_t aLength, int32_t b, int16_t bLength,
                               int16_t *aStart, int16_t *bStart, int16_t *length) {
    const int32_t offset = WrapToBitmapCoord(int64_t{b} - a);
    const int32_t start = std::max(0, offset);
    const int32_t end = std::min<int32_t>(aLength, offset + bLength);
    if (end - start <= 0) return false;
    *aStart = static_cast<int16_t>(start);
    *bStart = static_cast<int16_t>(start - offset);
    *length = static_cast<int16_t>(end - start);
    return true;
}

// CollisionSpansMeet on both axes for edge rectangles that do not start
// before they end and reach no further than 32,767, where it is the same in
// 16 bits: false exactly when the collision test answers no before reading
// a pixel.  An empty rectangle meets nothing.
inline bool EdgeRectsMayCollide(const EdgeRect &a, const EdgeRect &b) {
    if ((a.right < b.left) | (b.right < a.left) | (a.bottom < b.top) | (b.bottom < a.top)) {
        return false;
    }
    const auto width = static_cast<int16_t>(std::min(a.right, b.right) - std::max(a.left, b.left));
    const auto height = static_cast<int16_t>(std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
    return width > 0 && height > 0;
}

// ---- The grids: 16-bit edges ---------------------------------------------------------

// Signed 16-bit comparisons of the edges, touching edges not counted.
// Between rectangles that start before they end, these are the overlaps of
// RectsOverlapOnHostRing for rectangles placed in the same view.
constexpr bool EdgeRectsOverlap(const EdgeRect &a, const EdgeRect &b) {
    return a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
}

// The same test without a branch, for loops over many rectangles.
constexpr bool EdgeRectsOverlapBranchless(const EdgeRect &a, const EdgeRect &b) {
    return (a.right > b.left) & (b.right > a.left) & (a.bottom > b.top) & (b.bottom > a.top);
}

// Whether the rectangle does not start before it ends in some direction
// (empty, or wrapped past 32,767), and so may overlap others in ways a grid
// of cells cannot place.
constexpr bool IsOddEdgeRect(const EdgeRect &rect) {
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

}  // namespace kestrune
