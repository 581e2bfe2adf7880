// The one primitive behind every bitmap-to-bitmap copy of the bitmap layer,
// the memory device contexts that the layer opens and deletes within each
// operation, and the layer's diagnostic lines.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/win32.h"
#include "sprite/offscreen_bitmap.h"

namespace kestrune {

// The layer's debugger lines.  People search logs for these exact texts, so
// they stay byte for byte as they always were, line feeds only where shown.
inline constexpr char kSourceDcLine[] = "srcDC is nil";
inline constexpr char kDestinationDcLine[] = "destDC is nil";
inline constexpr char kTilePictureLine[] = "new sTilePic is nil\n";
inline constexpr char kTileGraphicsLine[] = "g is nil\n";
inline constexpr char kSelfDcLine[] = "selfDC is nil\n";

void WriteDiagnostic(const char *line);

// A fresh memory device context (no reference device, so white background
// and black text) with one bitmap selected for the length of a scope.  The
// context's previous bitmap goes back and the context is deleted on exit.
class MemoryDc {
  public:
    // Writes `lineOnRefusal` when the platform refuses the context.
    MemoryDc(HBITMAP bitmap, const char *lineOnRefusal);
    ~MemoryDc();
    MemoryDc(const MemoryDc &) = delete;
    MemoryDc &operator=(const MemoryDc &) = delete;

    HDC get() const { return dc_; }
    // True when the platform gave the context.
    bool exists() const { return dc_ != nullptr; }
    // True when the context exists and the bitmap last selected is in it,
    // the only case in which a transfer through it does anything.  A bitmap
    // already selected elsewhere, or none, leaves it false.
    bool holdsBitmap() const { return holding_; }
    // Puts another bitmap in the context in place of the one it holds (the
    // mask of a masked copy, then its pixels); false, as holdsBitmap, when
    // the bitmap could not be selected.  The context's own first bitmap is
    // still the one that goes back on exit.
    bool Select(HBITMAP bitmap);

  private:
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    bool holding_ = false;
};

// A bitmap as the primitive sees it: the handle, the extent that blocks are
// clipped to, and the bits per pixel (1 for masks).
struct BlitSurface {
    HBITMAP handle;
    int32_t width;
    int32_t height;
    int32_t depth;
};

inline BlitSurface PixelsOf(const OffscreenBitmap &bitmap) {
    return {bitmap.pixels, bitmap.width, bitmap.height, bitmap.depth};
}

inline BlitSurface MaskOf(const OffscreenBitmap &bitmap) {
    return {bitmap.mask, bitmap.width, bitmap.height, 1};
}

// w x h pixels from (sx, sy) of a source to (dx, dy) of a destination, in
// 32-bit arithmetic so that no sum of 16-bit coordinates wraps around.
struct BlitBlock {
    int32_t sx, sy, w, h, dx, dy;
};

// The steps of ClipToSource and ClipToDestination, inline, as every
// sprite's erase and draw clip twice.
namespace clip_detail {
// The offsets [begin, end) of a run of `length` pixels that start at
// `first` and stay inside [0, extent); 64-bit so that no sum overflows.
struct Run {
    int64_t begin;
    int64_t end;
};

inline Run RunInside(int64_t first, int64_t length, int64_t extent) {
    return {std::max<int64_t>(0, -first), std::min<int64_t>(length, extent - first)};
}

// Shifts both ends of the block by the trimmed offsets.
inline bool TrimBlock(BlitBlock *block, Run columns, Run rows) {
    if (columns.begin >= columns.end || rows.begin >= rows.end) return false;
    block->sx += static_cast<int32_t>(columns.begin);
    block->dx += static_cast<int32_t>(columns.begin);
    block->w = static_cast<int32_t>(columns.end - columns.begin);
    block->sy += static_cast<int32_t>(rows.begin);
    block->dy += static_cast<int32_t>(rows.begin);
    block->h = static_cast<int32_t>(rows.end - rows.begin);
    return true;
}
}  // namespace clip_detail

// Trims the block, on both sides at once, to the pixels whose source lies
// inside width x height; false when nothing is left.  A pixel outside the
// source is never written, on every platform alike.
inline bool ClipToSource(BlitBlock *block, int32_t width, int32_t height) {
    return clip_detail::TrimBlock(block, clip_detail::RunInside(block->sx, block->w, width),
                                  clip_detail::RunInside(block->sy, block->h, height));
}
// The same for the destination's extent.
inline bool ClipToDestination(BlitBlock *block, int32_t width, int32_t height) {
    return clip_detail::TrimBlock(block, clip_detail::RunInside(block->dx, block->w, width),
                                  clip_detail::RunInside(block->dy, block->h, height));
}

// Transfers the block with the raster operation (SRCCOPY, NOTSRCCOPY, SRCAND
// or SRCPAINT) through two fresh memory device contexts, clipped to both
// bitmaps.  Both handles stay owned by their bitmaps.  False when a bitmap is
// none or a context could not be had; a block clipped away to nothing is a
// successful transfer of no pixels.
bool RasterOpBlit(const BlitSurface &source, BlitBlock block, const BlitSurface &destination,
                  uint32_t rasterOp);

// Which transfers of a masked copy had contexts holding their bitmaps.
struct MaskedPasses {
    bool mask = false;    // the AND of the mask
    bool colour = false;  // the OR of the pixels
};

// The contexts of one masked copy: one source context that holds the mask
// for the AND and then the pixels for the OR, and one destination context
// for both, rather than a pair of fresh contexts for each transfer.  A
// refused context writes its line and leaves the AND out; the OR then opens
// a fresh context in place of each refused one, as a transfer of its own
// would, so that a platform that goes on refusing writes the lines of two
// transfers, in their order.  `block` must already be clipped to both
// bitmaps and not empty; the mask has the pixels' size.
MaskedPasses MaskedTransfer(const BlitSurface &mask, const BlitSurface &pixels,
                            const BlitBlock &block, const BlitSurface &destination);

// For copies made on the pixel storage, which draw nothing through a
// context: the contexts that MaskedTransfer opens, in its order, deleted
// again with no bitmap selected, so that a refused context writes the same
// lines and leaves out the same passes; which passes would have run.  No
// bitmap of the layer is ever selected elsewhere while another operation
// runs (every operation deletes its contexts before it returns and calls
// no program code with one open), so a context that exists would have
// taken its bitmap.
MaskedPasses MaskedTransferContexts();
// The same for the two contexts of one RasterOpBlit: true when both exist.
bool TransferContextsExist();

// MaskedTransfer of the block clipped to both bitmaps; nothing when a
// bitmap is none or the block is clipped away.  A source that is also the
// destination goes through two transfers of its own.
void MaskedRasterOpBlit(const BlitSurface &mask, const BlitSurface &pixels, BlitBlock block,
                        const BlitSurface &destination);

// A bitmap copied through its mask when it has one (MaskedRasterOpBlit),
// else by SRCCOPY: the plain copy that every copy in place stands in for.
void MaskedCopyThroughContexts(const OffscreenBitmap &source, const BlitBlock &block,
                               const OffscreenBitmap &destination);

}  // namespace kestrune
