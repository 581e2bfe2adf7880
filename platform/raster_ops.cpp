#include "platform/raster_ops.h"

#include <algorithm>
#include <vector>

namespace torv::platform {

namespace {

struct RasterOpCode {
    uint8_t ternaryIndex;
    RasterOp op;
};

constexpr RasterOpCode kRasterOpCodes[] = {
    {0xCC, RasterOp::Copy},          // SRCCOPY     S
    {0x33, RasterOp::InvertedCopy},  // NOTSRCCOPY  ~S
    {0x88, RasterOp::And},           // SRCAND      S & D
    {0xEE, RasterOp::Or},            // SRCPAINT    S | D
};

uint32_t BackgroundAsStored(const PixelSurface &source, Rgb background) {
    switch (source.bitsPerPixel) {
        case 16:
            return Pixel555FromRgb(background);
        case 24:
        case 32:
            return background;
        default:
            return 0;  // 1 bpp never compares; 8 bpp compares colours
    }
}

bool IsSourceBackground(const RowContext &context, uint32_t sourcePixel) {
    switch (context.source.bitsPerPixel) {
        case 8:
            return ColourOfPixel(context.source, sourcePixel) == context.sourceBackground;
        case 16:
            return (sourcePixel & 0x7FFF) == context.sourceBackgroundPixel;
        default:
            return (sourcePixel & 0xFFFFFF) == context.sourceBackgroundPixel;
    }
}

uint32_t PixelOfColourMemoised(const RowContext &context, Rgb colour) {
    if (context.destination.bitsPerPixel != 8) return PixelOfColour(context.destination, colour);
    if (!context.hasMappedColour || context.lastMappedColour != colour) {
        context.lastMappedColour = colour;
        context.lastMappedIndex = PixelOfColour(context.destination, colour);
        context.hasMappedColour = true;
    }
    return context.lastMappedIndex;
}

bool PalettesMatch(const PixelSurface &source, const PixelSurface &destination) {
    if (source.bitsPerPixel != 8 || destination.bitsPerPixel != 8) return false;
    if (source.palette == destination.palette) return true;
    if (source.palette == nullptr || destination.palette == nullptr) return false;
    return *source.palette == *destination.palette;
}

// The bytes of `row` that hold pixels [x, x + width), and where pixel x falls
// in the first of them.
struct ByteSpan {
    size_t first;
    size_t count;
    int pixelOffset;
};

ByteSpan BytesOfPixels(int x, int width, int bitsPerPixel) {
    const uint64_t firstBit = static_cast<uint64_t>(x) * bitsPerPixel;
    const uint64_t endBit = firstBit + static_cast<uint64_t>(width) * bitsPerPixel;
    const size_t first = static_cast<size_t>(firstBit / 8);
    const size_t end = static_cast<size_t>((endBit + 7) / 8);
    const int offset = bitsPerPixel == 1 ? (x & 7) : 0;
    return {first, end - first, offset};
}

}  // namespace

std::optional<RasterOp> RasterOpFromCode(uint32_t code) {
    const auto index = static_cast<uint8_t>(code >> 16);
    for (const RasterOpCode &entry : kRasterOpCodes) {
        if (entry.ternaryIndex == index) return entry.op;
    }
    return std::nullopt;
}

RowContext::RowContext(const BlitJob &job)
    : source(job.source),
      destination(job.destination),
      op(job.op),
      sourceBackground(job.sourceBackground & 0xFFFFFF),
      sourceBackgroundPixel(BackgroundAsStored(job.source, job.sourceBackground & 0xFFFFFF)),
      palettesMatch(PalettesMatch(job.source, job.destination)) {
    if (source.bitsPerPixel == 8) {
        for (uint32_t index = 0; index < 256; ++index) {
            colourOfIndex[index] = ColourOfPixel(source, index);
            isBackgroundIndex[index] = colourOfIndex[index] == sourceBackground ? 1 : 0;
        }
    }
}

uint32_t ConvertPixel(const RowContext &context, uint32_t sourcePixel) {
    const int sourceBits = context.source.bitsPerPixel;
    const int destinationBits = context.destination.bitsPerPixel;
    if (destinationBits == 1) {
        if (sourceBits == 1) return sourcePixel;
        return IsSourceBackground(context, sourcePixel) ? 1u : 0u;
    }
    if (sourceBits == 1) return sourcePixel ? MeaningfulBits(destinationBits) : 0u;
    if (sourceBits == destinationBits && (sourceBits != 8 || context.palettesMatch)) {
        return sourcePixel;
    }
    return PixelOfColourMemoised(context, ColourOfPixel(context.source, sourcePixel));
}

void BlitRowGeneral(const RowContext &context, const uint8_t *sourceRow, int sourceX,
                    uint8_t *destinationRow, int destinationX, int width) {
    const int sourceBits = context.source.bitsPerPixel;
    const int destinationBits = context.destination.bitsPerPixel;
    const uint32_t meaningful = MeaningfulBits(destinationBits);
    for (int i = 0; i < width; ++i) {
        const uint32_t source =
            ConvertPixel(context, LoadPixel(sourceRow, sourceX + i, sourceBits));
        const uint32_t destination = LoadPixel(destinationRow, destinationX + i, destinationBits);
        StorePixel(destinationRow, destinationX + i, destinationBits,
                   ApplyRasterOp(context.op, source, destination, meaningful));
    }
}

void BlitRows(const BlitJob &job, RowBlit blitRow) {
    if (job.width <= 0 || job.height <= 0) return;
    const RowContext context(job);
    const bool sharedStorage = job.source.topRow == job.destination.topRow;
    // Moving a block down within one bitmap: the lower rows go first, so that
    // no source row is written before it is read.
    const bool bottomFirst = sharedStorage && job.destinationY > job.sourceY;
    const ByteSpan span = BytesOfPixels(job.sourceX, job.width, job.source.bitsPerPixel);
    // A row moved sideways within itself goes through a copy.  One buffer per
    // thread, grown to the widest row seen, keeps scrolling free of allocations.
    thread_local std::vector<uint8_t> rowCopy;
    for (int step = 0; step < job.height; ++step) {
        const int row = bottomFirst ? job.height - 1 - step : step;
        const uint8_t *sourceRow = job.source.Row(job.sourceY + row);
        uint8_t *destinationRow = job.destination.Row(job.destinationY + row);
        if (sourceRow == destinationRow) {
            if (rowCopy.size() < span.count) rowCopy.resize(span.count);
            std::copy_n(sourceRow + span.first, span.count, rowCopy.data());
            blitRow(context, rowCopy.data(), span.pixelOffset, destinationRow, job.destinationX,
                    job.width);
        } else {
            blitRow(context, sourceRow, job.sourceX, destinationRow, job.destinationX, job.width);
        }
    }
}

const FastPath *FindFastPath(const BlitJob &job) {
    const int sourceBits = job.source.bitsPerPixel;
    const int destinationBits = job.destination.bitsPerPixel;
    for (const FastPath &path : FastPaths()) {
        if (path.op != job.op || path.sourceBitsPerPixel != sourceBits ||
            path.destinationBitsPerPixel != destinationBits) {
            continue;
        }
        if (sourceBits == 8 && destinationBits == 8 &&
            !PalettesMatch(job.source, job.destination)) {
            return nullptr;
        }
        return &path;
    }
    return nullptr;
}

void Blit(const BlitJob &job) {
    const FastPath *fast = FindFastPath(job);
    BlitRows(job, fast ? fast->blitRow : BlitRowGeneral);
}

}  // namespace torv::platform
