/*
 * Turns sprite rectangles into 16-bit view edges for the grid, and creates and frees each
 * surface's grid.
 */
#include "sprite/frame_grid.h"

namespace kestrune {

bool ViewEdgeRect(const SurfaceData *surface, const PlacedRect &rect, EdgeRect *out) {
    const int64_t left = WrapToHostInt(int64_t{rect.x} - surface->scrollX);
    const int64_t top = WrapToHostInt(int64_t{rect.y} - surface->scrollY);
    // Summed in 64 bits and not wrapped: left 32760 with width 10 gives 32770, past 32767, so the
    // rectangle is refused.
    const int64_t right = left + rect.width;
    const int64_t bottom = top + rect.height;
    if (left < INT16_MIN || top < INT16_MIN || right > INT16_MAX || bottom > INT16_MAX) {
        return false;
    }
    *out = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
            static_cast<int16_t>(bottom)};
    return true;
}

FrameGrid *FrameGridOf(SurfaceData *surface) {
    if (surface->frameGrid == nullptr && surface->closed == 0) {
        // A failed allocation leaves null, so the next call tries again.
        surface->frameGrid = new (std::nothrow) FrameGrid;
    }
    return surface->frameGrid;
}

void ForgetFrameGrid(SurfaceData *surface) {
    delete surface->frameGrid;
    // Null makes a repeated call harmless and lets a surface still open get a new grid.
    surface->frameGrid = nullptr;
}

}  // namespace kestrune
