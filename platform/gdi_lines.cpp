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

// floor(numerator / denominator) for a positive denominator.
int64_t FloorDivide(int64_t numerator, int64_t denominator) {
    const int64_t quotient = numerator / denominator;
    return quotient * denominator > numerator ? quotient - 1 : quotient;
}

// Bresenham's line in closed form: at step i along the major axis the minor
// coordinate is the exact one rounded to nearest, halves towards the lower
// coordinate whichever way the line runs (measured under Wine: (10, 10) to
// (14, 12) draws (11, 10) and (13, 11)).  Horizontal, vertical and 45-degree
// lines come out exact.  Only the steps inside the bitmap are visited, so a line with far-off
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
    const int64_t majorExtent = xMajor ? surface.width : surface.height;
    const int64_t minorExtent = xMajor ? surface.height : surface.width;
    const StepRange range = StepsInside(majorStart, majorDirection, steps, majorExtent);
    for (int64_t i = range.first; i <= range.last; ++i) {
        // ceil(i * minorDelta / steps - 1/2), the nearest with halves down.
        const int64_t minorOffset = -FloorDivide(steps - 2 * i * minorDelta, 2 * steps);
        const int64_t minor = minorStart + minorOffset;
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
    uint32_t black = 0;
    PixelOfSolidColour(surface, RGB(0, 0, 0), &black);
    DrawLine(surface, dc->position, POINT{x, y}, black);
    dc->position = POINT{x, y};
    return TRUE;
}

}  // extern "C"
