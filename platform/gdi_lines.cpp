// Lines with the default pen of a memory device context: black, one pixel
// wide.  LineTo leaves out its end point, so that the segments of a path
// meet without drawing a corner twice.
#include <algorithm>

#include "platform/gdi_internal.h"

namespace torv::platform {

namespace {

struct StepRange {
    int64_t first;
    int64_t last;  // inclusive; empty when last < first
};

// The steps i in [0, count) at which start + direction * i lies in [0, extent).
StepRange StepsInside(int64_t start, int direction, int64_t count, int64_t extent) {
    if (direction > 0)
        return {std::max<int64_t>(0, -start), std::min(count - 1, extent - 1 - start)};
    return {std::max<int64_t>(0, start - extent + 1), std::min(count - 1, start)};
}

// Bresenham's line in closed form: at step i along the major axis the minor
// axis has moved by i * minorDelta / majorDelta rounded to nearest, halves
// away from the start.  Horizontal, vertical and 45-degree lines come out
// exact.  Only the steps inside the bitmap are visited, so a line with far-off
// end points costs no more than one across the bitmap.
void DrawLine(const PixelSurface &surface, POINT from, POINT to, uint32_t penPixel) {
    const int64_t deltaX = int64_t{to.x} - from.x;
    const int64_t deltaY = int64_t{to.y} - from.y;
    const bool xMajor = std::abs(deltaX) >= std::abs(deltaY);
    const int64_t majorStart = xMajor ? from.x : from.y;
    const int64_t minorStart = xMajor ? from.y : from.x;
    const int64_t majorDelta = xMajor ? deltaX : deltaY;
    const int64_t minorDelta = xMajor ? deltaY : deltaX;
    const int64_t steps = std::abs(majorDelta);
    if (steps == 0) return;
    const int majorDirection = majorDelta > 0 ? 1 : -1;
    const int minorDirection = minorDelta >= 0 ? 1 : -1;
    const int64_t majorExtent = xMajor ? surface.width : surface.height;
    const int64_t minorExtent = xMajor ? surface.height : surface.width;
    const StepRange range = StepsInside(majorStart, majorDirection, steps, majorExtent);
    const int64_t minorMagnitude = std::abs(minorDelta);
    for (int64_t i = range.first; i <= range.last; ++i) {
        const int64_t minorOffset = (2 * i * minorMagnitude + steps) / (2 * steps);
        const int64_t minor = minorStart + minorDirection * minorOffset;
        if (minor < 0 || minor >= minorExtent) continue;
        const int64_t major = majorStart + majorDirection * i;
        const int px = static_cast<int>(xMajor ? major : minor);
        const int py = static_cast<int>(xMajor ? minor : major);
        StorePixel(surface.Row(py), px, surface.bitsPerPixel, penPixel);
    }
}

}  // namespace

}  // namespace torv::platform

using namespace torv::platform;

extern "C" {

BOOL WINAPI MoveToEx(HDC handle, int x, int y, POINT *previous) {
    StandInDeviceContext *dc = LiveDeviceContext(handle);
    if (dc == nullptr) return FALSE;
    if (previous != nullptr) *previous = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL WINAPI LineTo(HDC handle, int x, int y) {
    StandInDeviceContext *dc = LiveDeviceContext(handle);
    if (dc == nullptr) return FALSE;
    const PixelSurface &surface = dc->selected->surface;
    DrawLine(surface, dc->position, POINT{x, y}, PixelOfColour(surface, kBlack));
    dc->position = POINT{x, y};
    return TRUE;
}

}  // extern "C"
