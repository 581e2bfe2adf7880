/*
 * Copies a rectangle of pixels from one surface to another, combining source and destination
 * through a raster operation and converting between pixel formats on the way. Blit looks for a
 * fast path matching the operation and both depths, and otherwise runs BlitRowGeneral, which
 * converts, combines and stores one pixel at a time. Row routines of either kind are driven by
 * BlitRows, which orders the rows for overlapping copies and builds one RowContext per job. That
 * context holds values worked out before the loop, plus a one-colour memo that changes while rows
 * are processed.
 */
#include "platform/raster_ops.h"

#include <algorithm>
#include <vector>

namespace torv::platform {

namespace {

// An operation whose truth table over (P, S, D) is the same for both values
// of the pattern bit does not read the pattern: its upper and lower four
// bits agree.
bool ReadsPattern(uint8_t ternaryIndex) {
    // For example, 0xCC has C in both halves and ignores the pattern, while 0xF0 has F against 0
    // and reads it.
    return (ternaryIndex >> 4) != (ternaryIndex & 0xF);
}

uint32_t SolidPixelOr(const PixelSurface &surface, uint32_t colorRef, uint32_t otherwise) {
    uint32_t pixel = otherwise;
    return PixelOfSolidColour(surface, colorRef, &pixel) ? pixel : otherwise;
}

// Remembers just the last colour, so a run of equal pixels is mapped once. The memo is written
// through a const reference, so one context must not be used by two threads at a time.
uint32_t PixelOfColourMemoised(const RowContext &context, Rgb colour) {
    if (context.destination.bitsPerPixel > 8 || context.destination.palette == nullptr) {
        return PixelOfColour(context.destination, colour);
    }
    // The flag is needed because the first colour could happen to equal the initial value of
    // lastMappedColour.
    if (!context.hasMappedColour || context.lastMappedColour != colour) {
        context.lastMappedColour = colour;
        context.lastMappedIndex = PixelOfColour(context.destination, colour);
        context.hasMappedColour = true;
    }
    return context.lastMappedIndex;
}

bool PalettesMatch(const PixelSurface &source, const PixelSurface &destination) {
    if (source.bitsPerPixel != destination.bitsPerPixel) return false;
    // Two null palettes also match here; a single null one fails on the next line.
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

// At 1 bit, x = 10 and width = 5 cover bits 10 to 14: first = 1, count = 1, pixelOffset = 2. At 24
// bits, x = 3 and width = 2 give first = 9, count = 6. The end is rounded up so that a partly used
// last byte is included.
ByteSpan BytesOfPixels(int x, int width, int bitsPerPixel) {
    const uint64_t firstBit = static_cast<uint64_t>(x) * bitsPerPixel;
    const uint64_t endBit = firstBit + static_cast<uint64_t>(width) * bitsPerPixel;
    const size_t first = static_cast<size_t>(firstBit / 8);
    const size_t end = static_cast<size_t>((endBit + 7) / 8);
    const int offset = bitsPerPixel == 1 ? (x & 7) : 0;
    return {first, end - first, offset};
}

// Whether a fast path's loop, written for the plain case of its depths,
// gives what the general path gives for this job.
bool ServesJob(const FastPath &path, const BlitJob &job) {
    const PixelSurface &source = job.source;
    const PixelSurface &destination = job.destination;
    if (source.bitsPerPixel == 1 && !source.IsMonochrome()) return false;
    if (destination.bitsPerPixel == 1 && !destination.IsMonochrome()) return false;
    // With equal depths the loop may carry palette indices across unchanged, which is right only
    // if both palettes give them the same colours.
    if (source.bitsPerPixel == destination.bitsPerPixel && source.bitsPerPixel != 1 &&
        !PalettesMatch(source, destination)) {
        return false;
    }
    // The fallbacks 1 and 0 are picked to fail their comparisons, so a colour with no solid pixel
    // rejects the path.
    if (path.sourceBitsPerPixel == 1 && path.destinationBitsPerPixel != 1) {
        // A mask ANDed on: 0 bits clear, 1 bits keep every colour bit.
        return SolidPixelOr(destination, job.destinationText, 1) == 0 &&
               SolidPixelOr(destination, job.destinationBackground, 0) ==
                   MeaningfulBits(destination.bitsPerPixel);
    }
    return true;
}

}  // namespace

std::optional<RasterOp> RasterOpFromCode(uint32_t code) {
    // Only bits 16 to 23 count. 0x00CC0020 gives index 0xCC and operation 0xC, whereas 0x00F00021
    // gives 0xF0, which reads the pattern and yields nullopt.
    const auto index = static_cast<uint8_t>(code >> 16);
    if (ReadsPattern(index)) return std::nullopt;
    return static_cast<RasterOp>(index & 0xF);
}

// False means that a colour this transfer depends on has no solid pixel in the surface concerned.
// RowContext would put 0 in its place, so the check has to come before the blit; Blit does not
// make it.
bool IsModelledTransfer(const BlitJob &job) {
    uint32_t unused = 0;
    if (job.destination.IsMonochrome() && !job.source.IsMonochrome()) {
        return PixelOfSolidColour(job.source, job.sourceBackground, &unused);
    }
    if (job.source.IsMonochrome() && !job.destination.IsMonochrome()) {
        return PixelOfSolidColour(job.destination, job.destinationText, &unused) &&
               PixelOfSolidColour(job.destination, job.destinationBackground, &unused);
    }
    return true;
}

RowContext::RowContext(const BlitJob &job)
    : source(job.source),
      destination(job.destination),
      op(job.op),
      pixelBits(PixelBits(job.destination.bitsPerPixel)),
      palettesMatch(PalettesMatch(job.source, job.destination)) {
    if (destination.IsMonochrome() && !source.IsMonochrome()) {
        sourceKeyPixel = SolidPixelOr(source, job.sourceBackground, 0);
    }
    if (source.IsMonochrome() && !destination.IsMonochrome()) {
        // Indexed by the source bit: 0 selects the text colour, 1 the background.
        monochromePixels = {SolidPixelOr(destination, job.destinationText, 0),
                            SolidPixelOr(destination, job.destinationBackground, 0)};
    }
    // Filled once per job, so row routines can index a colour instead of working it out for each
    // pixel.
    if (source.bitsPerPixel == 8) {
        for (uint32_t index = 0; index < 256; ++index) {
            colourOfIndex[index] = ColourOfPixel(source, index);
        }
    }
}

uint32_t ConvertPixel(const RowContext &context, uint32_t sourcePixel) {
    const bool fromMonochrome = context.source.IsMonochrome();
    const bool intoMonochrome = context.destination.IsMonochrome();
    if (fromMonochrome && intoMonochrome) return sourcePixel;
    // Only pixels equal to the source background become 1; every other colour becomes 0.
    if (intoMonochrome) return sourcePixel == context.sourceKeyPixel ? 1u : 0u;
    if (fromMonochrome) return context.monochromePixels[sourcePixel & 1];
    const int sourceBits = context.source.bitsPerPixel;
    // Raw values can pass through only when the indices mean the same on both sides, or the source
    // has no palette.
    if (sourceBits == context.destination.bitsPerPixel &&
        (context.source.palette == nullptr || context.palettesMatch)) {
        return sourcePixel;
    }
    return PixelOfColourMemoised(context, ColourOfPixel(context.source, sourcePixel));
}

void BlitRowGeneral(const RowContext &context, const uint8_t *sourceRow, int sourceX,
                    uint8_t *destinationRow, int destinationX, int width) {
    const int sourceBits = context.source.bitsPerPixel;
    const int destinationBits = context.destination.bitsPerPixel;
    for (int i = 0; i < width; ++i) {
        const uint32_t source =
            ConvertPixel(context, LoadPixel(sourceRow, sourceX + i, sourceBits));
        // Read before the store, since the operation may depend on the old destination value.
        // Pixels run left to right, so overlap within a row must be resolved by the caller.
        const uint32_t destination = LoadPixel(destinationRow, destinationX + i, destinationBits);
        StorePixel(destinationRow, destinationX + i, destinationBits,
                   ApplyRasterOp(context.op, source, destination, context.pixelBits));
    }
}

void BlitRows(const BlitJob &job, RowBlit blitRow) {
    if (job.width <= 0 || job.height <= 0) return;
    const RowContext context(job);
    // Moving rows 0 to 2 down by one copies 2 to 3, then 1 to 2, then 0 to 1. Top first would
    // overwrite row 1 before it was read and repeat row 0.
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
        // Equal pointers mean the same row of the same bitmap. Without the copy, a move to the
        // right would read back pixels it had just written.
        if (sourceRow == destinationRow) {
            if (rowCopy.size() < span.count) rowCopy.resize(span.count);
            std::copy_n(sourceRow + span.first, span.count, rowCopy.data());
            // The copy starts at byte span.first, so the source position is the offset within that
            // byte, not sourceX.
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
        // The first entry with this operation and these depths decides. If it cannot serve the job
        // the search ends, so a second entry for the same combination would not be tried.
        return ServesJob(path, job) ? &path : nullptr;
    }
    return nullptr;
}

// Sets the two colours to meet the mask test in ServesJob: at 8 bits, entry 0 clears and entry 255
// keeps every bit under AND.
void UseColoursServedBy(const FastPath &path, BlitJob *job) {
    const bool maskOnto8 = path.sourceBitsPerPixel == 1 && path.destinationBitsPerPixel == 8;
    job->destinationText = maskOnto8 ? kTableEntryFlag | 0u : 0x000000;
    job->destinationBackground = maskOnto8 ? kTableEntryFlag | 255u : 0xFFFFFF;
}

void BlitByPath(const BlitJob &job, const FastPath &path) {
    // A block routine takes precedence and receives the whole job, so empty sizes are filtered
    // here; BlitRows does that for itself. Whether the path suits the job is not checked again.
    if (path.blitBlock != nullptr) {
        if (job.width > 0 && job.height > 0) path.blitBlock(job);
        return;
    }
    BlitRows(job, path.blitRow);
}

void Blit(const BlitJob &job) {
    const FastPath *fast = FindFastPath(job);
    if (fast == nullptr) {
        BlitRows(job, BlitRowGeneral);
        return;
    }
    BlitByPath(job, *fast);
}

}  // namespace torv::platform
