// Moving the view over the world, and rendering one tile again.
#pragma once

#include <cstdint>

namespace kestrune {

struct SurfaceData;

void ScrollSurface(SurfaceData *surface, int32_t dx, int32_t dy);
void RepaintTile(SurfaceData *surface, int32_t tx, int32_t ty);

}  // namespace kestrune
