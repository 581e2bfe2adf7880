/*
 * Copies rectangles between GDI bitmaps with raster operations, either in one pass or as the AND
 * and OR pair that draws a masked sprite. Bitmaps reach BitBlt through MemoryDc, which owns a
 * memory device context and gives back the selected bitmap when it ends. RasterOpBlit and
 * MaskedRasterOpBlit clip the block before opening contexts, while MaskedTransfer expects a block
 * already clipped. Two further functions only create contexts, to tell whether the passes could
 * get theirs, and draw nothing.
 */
#include "sprite/raster_blit.h"

#include <optional>

#include "platform/mono_expansion_win32.h"

namespace kestrune {

namespace {

// Source and destination are one bitmap: a bitmap can be selected into only
// one device context at a time, so the move happens within one.
bool TransferWithin(const BlitSurface &surface, const BlitBlock &block, uint32_t rasterOp) {
    MemoryDc dc(surface.handle, kSourceDcLine);
    if (!dc.holdsBitmap()) return false;
    // The rectangles may overlap, since BitBlt copes with that within one bitmap.
    BitBlt(dc.get(), block.dx, block.dy, block.w, block.h, dc.get(), block.sx, block.sy, rasterOp);
    return true;
}

// One transfer between two contexts that hold their bitmaps.
void Transfer(const MemoryDc &source, int32_t sourceDepth, const BlitBlock &block,
              const MemoryDc &destination, int32_t destinationDepth, uint32_t rasterOp) {
    // GDI turns a mask's 1 bits into palette entry 215 on an 8-bit bitmap,
    // not into all bits set, which would break the AND of every mask.
    if (sourceDepth == 1 && destinationDepth == 8) {
        torv::platform::PrepareDestinationForMonoSource(destination.get(), destinationDepth);
    }
    BitBlt(destination.get(), block.dx, block.dy, block.w, block.h, source.get(), block.sx,
           block.sy, rasterOp);
}

}  // namespace

void WriteDiagnostic(const char *line) {
    OutputDebugStringA(line);
}

// A null bitmap still leaves a usable context: exists() and holdsBitmap() are separate answers,
// and the context probes below rely on that.
MemoryDc::MemoryDc(HBITMAP bitmap, const char *lineOnRefusal) : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ == nullptr) {
        WriteDiagnostic(lineOnRefusal);
        return;
    }
    Select(bitmap);
}

bool MemoryDc::Select(HBITMAP bitmap) {
    holding_ = false;
    if (dc_ == nullptr || bitmap == nullptr) return false;
    HGDIOBJ replaced = SelectObject(dc_, bitmap);
    if (replaced == nullptr) return false;
    // Only the first replaced object is kept, so after several selections the destructor still
    // restores the one the context was created with.
    if (previous_ == nullptr) previous_ = replaced;
    holding_ = true;
    return true;
}

MemoryDc::~MemoryDc() {
    if (dc_ == nullptr) return;
    // A bitmap left selected could not be selected into another context or deleted by its owner.
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    DeleteDC(dc_);
}

// True also covers a block clipped away to nothing; false means a null handle or a context that
// could not take its bitmap.
bool RasterOpBlit(const BlitSurface &source, BlitBlock block, const BlitSurface &destination,
                  uint32_t rasterOp) {
    if (source.handle == nullptr || destination.handle == nullptr) return false;
    // Clipped before any device context is opened, so that a sprite copy
    // that misses the bitmap costs no platform call at all.
    if (!ClipToSource(&block, source.width, source.height) ||
        !ClipToDestination(&block, destination.width, destination.height)) {
        return true;
    }
    if (source.handle == destination.handle) return TransferWithin(source, block, rasterOp);

    MemoryDc sourceDc(source.handle, kSourceDcLine);
    MemoryDc destinationDc(destination.handle, kDestinationDcLine);
    if (!sourceDc.holdsBitmap() || !destinationDc.holdsBitmap()) return false;
    Transfer(sourceDc, source.depth, block, destinationDc, destination.depth, rasterOp);
    return true;
}

// Where the mask is 1 the destination survives, where it is 0 the pixels replace it. For a
// destination byte 0x5A, an opaque 0x3C gives (0x5A & 0x00) | 0x3C = 0x3C, and a transparent black
// pixel gives (0x5A & 0xFF) | 0x00 = 0x5A. The pixels must not be the destination bitmap, which
// stays selected in its own context throughout.
MaskedPasses MaskedTransfer(const BlitSurface &mask, const BlitSurface &pixels,
                            const BlitBlock &block, const BlitSurface &destination) {
    MaskedPasses passes;
    MemoryDc sourceDc(mask.handle, kSourceDcLine);
    MemoryDc destinationDc(destination.handle, kDestinationDcLine);
    passes.mask = sourceDc.holdsBitmap() && destinationDc.holdsBitmap();
    if (passes.mask) Transfer(sourceDc, 1, block, destinationDc, destination.depth, SRCAND);
    std::optional<MemoryDc> freshSource;
    std::optional<MemoryDc> freshDestination;
    MemoryDc *colourSource = &sourceDc;
    // A context that could not be created is tried once more for the colour pass; one that exists
    // is reused, even if it refused the mask. The colour pass can therefore run when the mask pass
    // did not.
    if (!sourceDc.exists()) {
        colourSource = &freshSource.emplace(pixels.handle, kSourceDcLine);
    } else {
        sourceDc.Select(pixels.handle);
    }
    MemoryDc *colourDestination = &destinationDc;
    if (!destinationDc.exists()) {
        colourDestination = &freshDestination.emplace(destination.handle, kDestinationDcLine);
    }
    passes.colour = colourSource->holdsBitmap() && colourDestination->holdsBitmap();
    if (passes.colour) {
        Transfer(*colourSource, pixels.depth, block, *colourDestination, destination.depth,
                 SRCPAINT);
    }
    return passes;
}

// Creates contexts in the same order and with the same retries as MaskedTransfer, so the
// diagnostics for failed creations match, but selects no bitmap.
MaskedPasses MaskedTransferContexts() {
    MaskedPasses passes;
    MemoryDc sourceDc(nullptr, kSourceDcLine);
    MemoryDc destinationDc(nullptr, kDestinationDcLine);
    passes.mask = sourceDc.exists() && destinationDc.exists();
    std::optional<MemoryDc> freshSource;
    std::optional<MemoryDc> freshDestination;
    const bool source = sourceDc.exists() || freshSource.emplace(nullptr, kSourceDcLine).exists();
    const bool destination =
        destinationDc.exists() || freshDestination.emplace(nullptr, kDestinationDcLine).exists();
    passes.colour = source && destination;
    return passes;
}

// Both contexts are constructed before either is tested, so each failure writes its own line.
bool TransferContextsExist() {
    MemoryDc sourceDc(nullptr, kSourceDcLine);
    MemoryDc destinationDc(nullptr, kDestinationDcLine);
    return sourceDc.exists() && destinationDc.exists();
}

void MaskedRasterOpBlit(const BlitSurface &mask, const BlitSurface &pixels, BlitBlock block,
                        const BlitSurface &destination) {
    // One bitmap cannot be held by two contexts, so the passes run separately and the second
    // becomes a move within the bitmap. Each call clips its own copy of the block.
    if (pixels.handle == destination.handle) {
        RasterOpBlit(mask, block, destination, SRCAND);
        RasterOpBlit(pixels, block, destination, SRCPAINT);
        return;
    }
    if (mask.handle == nullptr || pixels.handle == nullptr || destination.handle == nullptr) return;
    if (!ClipToSource(&block, pixels.width, pixels.height) ||
        !ClipToDestination(&block, destination.width, destination.height)) {
        return;
    }
    MaskedTransfer(mask, pixels, block, destination);
}

void MaskedCopyThroughContexts(const OffscreenBitmap &source, const BlitBlock &block,
                               const OffscreenBitmap &destination) {
    const BlitSurface target = PixelsOf(destination);
    if (source.hasMask && source.mask != nullptr) {
        // Clears the destination where the source is opaque; the source's
        // transparent pixels are black and add nothing to the OR.
        MaskedRasterOpBlit(MaskOf(source), PixelsOf(source), block, target);
    } else {
        RasterOpBlit(PixelsOf(source), block, target, SRCCOPY);
    }
}

}  // namespace kestrune
