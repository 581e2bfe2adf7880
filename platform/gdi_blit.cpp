// Block transfers between the bitmaps selected into memory device contexts,
// and pixel reads.
//
// A transfer is clipped to the destination bitmap and to the source bitmap:
// a destination pixel whose source pixel would lie outside the source is not
// written at all, so it keeps what it held.  A zero width or height draws
// nothing and succeeds.  A negative one names the block that ends at the
// given corner: a width of -3 at x = 5 is the columns 3 to 5 of the
// destination from the same three columns ending at the source's x, copied
// in their order, not mirrored (measured under Wine).  The source device
// context's background colour is the one that colour-to-monochrome
// transfers key on; monochrome-to-colour transfers take the destination's
// text (0 bits) and background (1 bits) colours (see ConvertPixel).
//
// Refused (FALSE, nothing drawn), where the stand-in does not model what
// GDI would do: raster operations that read the pattern (the stand-in has no
// brushes), and transfers whose device context colour it cannot read (see
// IsModelledTransfer).
#include <algorithm>

#include "platform/gdi_internal.h"
#include "platform/raster_ops.h"

namespace torv::platform {

namespace {

struct Span {
    int64_t begin;
    int64_t end;
};

// A run given with a negative length, turned into the same run with a
// positive one: it ends at (and includes) the given start.
void NormaliseRun(int64_t *destinationStart, int64_t *sourceStart, int64_t *length) {
    if (*length >= 0) return;
    *destinationStart += *length + 1;
    *sourceStart += *length + 1;
    *length = -*length;
}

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
    BlitJob job;
    job.source = sourceDc->selected->surface;
    job.destination = destinationDc->selected->surface;
    job.op = *op;
    job.sourceBackground = sourceDc->background;
    job.destinationBackground = destinationDc->background;
    job.destinationText = destinationDc->text;
    if (!IsModelledTransfer(job)) return FALSE;
    int64_t left = x, sourceLeft = sourceX, columnCount = width;
    int64_t top = y, sourceTop = sourceY, rowCount = height;
    NormaliseRun(&left, &sourceLeft, &columnCount);
    NormaliseRun(&top, &sourceTop, &rowCount);
    const Span columns =
        ClipRun(left, sourceLeft, columnCount, job.destination.width, job.source.width);
    const Span rows = ClipRun(top, sourceTop, rowCount, job.destination.height, job.source.height);
    if (columns.begin >= columns.end || rows.begin >= rows.end) return TRUE;
    job.sourceX = static_cast<int>(sourceLeft + columns.begin);
    job.sourceY = static_cast<int>(sourceTop + rows.begin);
    job.destinationX = static_cast<int>(left + columns.begin);
    job.destinationY = static_cast<int>(top + rows.begin);
    job.width = static_cast<int>(columns.end - columns.begin);
    job.height = static_cast<int>(rows.end - rows.begin);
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
