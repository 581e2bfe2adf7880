// Block transfers between the bitmaps selected into memory device contexts,
// and pixel reads.
//
// A transfer is clipped to the destination bitmap and to the source bitmap:
// a destination pixel whose source pixel would lie outside the source is not
// written at all, so it keeps what it held.  A zero or negative width or
// height draws nothing and succeeds.  The device contexts' background colour
// is the one that colour-to-monochrome transfers key on; monochrome-to-colour
// transfers do not consult the text and background colours (see ConvertPixel).
#include <algorithm>

#include "platform/gdi_internal.h"
#include "platform/raster_ops.h"

namespace torv::platform {

namespace {

struct Span {
    int64_t begin;
    int64_t end;
};

// The offsets within a run of `length` pixels that land inside both the
// source extent and the destination extent.
Span ClipRun(int64_t destinationStart, int64_t sourceStart, int64_t length,
             int64_t destinationExtent, int64_t sourceExtent) {
    const int64_t begin = std::max({int64_t{0}, -destinationStart, -sourceStart});
    const int64_t end =
        std::min({length, destinationExtent - destinationStart, sourceExtent - sourceStart});
    return {begin, end};
}

}  // namespace

}  // namespace torv::platform

using namespace torv::platform;

extern "C" {

BOOL WINAPI BitBlt(HDC destinationHandle, int x, int y, int width, int height, HDC sourceHandle,
                   int sourceX, int sourceY, DWORD rop) {
    StandInDeviceContext *destinationDc = LiveDeviceContext(destinationHandle);
    StandInDeviceContext *sourceDc = LiveDeviceContext(sourceHandle);
    const std::optional<RasterOp> op = RasterOpFromCode(rop);
    if (destinationDc == nullptr || sourceDc == nullptr || !op) return FALSE;
    if (width <= 0 || height <= 0) return TRUE;
    const PixelSurface &source = sourceDc->selected->surface;
    const PixelSurface &destination = destinationDc->selected->surface;
    const Span columns = ClipRun(x, sourceX, width, destination.width, source.width);
    const Span rows = ClipRun(y, sourceY, height, destination.height, source.height);
    if (columns.begin >= columns.end || rows.begin >= rows.end) return TRUE;
    BlitJob job;
    job.source = source;
    job.destination = destination;
    job.sourceX = static_cast<int>(sourceX + columns.begin);
    job.sourceY = static_cast<int>(sourceY + rows.begin);
    job.destinationX = static_cast<int>(x + columns.begin);
    job.destinationY = static_cast<int>(y + rows.begin);
    job.width = static_cast<int>(columns.end - columns.begin);
    job.height = static_cast<int>(rows.end - rows.begin);
    job.op = *op;
    job.sourceBackground = RgbFromColorRef(sourceDc->background);
    Blit(job);
    return TRUE;
}

COLORREF WINAPI GetPixel(HDC handle, int x, int y) {
    StandInDeviceContext *dc = LiveDeviceContext(handle);
    if (dc == nullptr) return CLR_INVALID;
    const PixelSurface &surface = dc->selected->surface;
    if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return CLR_INVALID;
    const uint32_t pixel = LoadPixel(surface.Row(y), x, surface.bitsPerPixel);
    return ColorRefFromRgb(ColourOfPixel(surface, pixel));
}

}  // extern "C"
