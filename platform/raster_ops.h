// Raster operations of block transfers: the four the engine uses, the rule
// that turns a source pixel into the destination's format before the
// operation, one general per-pixel path that states that rule, and row loops
// specialised for the hot combinations of operation and depths, chosen from a
// table and held to the general path by tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/pixel_formats.h"

namespace torv::platform {

enum class RasterOp : uint8_t {
    Copy,          // D = S
    InvertedCopy,  // D = ~S
    And,           // D = S & D
    Or,            // D = S | D
};

// The operation of a ROP3 code, chosen by its ternary index (bits 16 to 23) as
// GDI does; the low word and the flag bits above are ignored.  None for an
// operation the stand-in does not model.
std::optional<RasterOp> RasterOpFromCode(uint32_t code);

// `source` is already in the destination's format.  Inversion flips only the
// bits that carry colour, so it never sets the unused bit of a 5-5-5 pixel or
// the unused byte of a 32-bit one.
constexpr uint32_t ApplyRasterOp(RasterOp op, uint32_t source, uint32_t destination,
                                 uint32_t meaningfulBits) {
    switch (op) {
        case RasterOp::Copy:
            return source;
        case RasterOp::InvertedCopy:
            return source ^ meaningfulBits;
        case RasterOp::And:
            return source & destination;
        case RasterOp::Or:
            return source | destination;
    }
    return destination;
}

// A block transfer whose rectangle is already clipped to both bitmaps: every
// pixel of it lies inside the source and inside the destination.  Source and
// destination may be the same storage, and the blocks may overlap.
struct BlitJob {
    PixelSurface source;
    PixelSurface destination;
    int sourceX = 0;
    int sourceY = 0;
    int destinationX = 0;
    int destinationY = 0;
    int width = 0;
    int height = 0;
    RasterOp op = RasterOp::Copy;
    Rgb sourceBackground = kWhite;  // the source device context's background colour
};

// What the row loops need besides the rows, worked out once per transfer.
struct RowContext {
    explicit RowContext(const BlitJob &job);

    const PixelSurface &source;
    const PixelSurface &destination;
    RasterOp op;
    Rgb sourceBackground;
    uint32_t sourceBackgroundPixel;  // the background as stored at the source's depth
    bool palettesMatch;              // 8 bpp to 8 bpp with equal colour tables
    // 8-bit source only (left unset otherwise, as most transfers are not):
    // 1 where the index stands for the background colour, and the colour
    // each index stands for.
    std::array<uint8_t, 256> isBackgroundIndex;
    std::array<Rgb, 256> colourOfIndex;
    // The last colour mapped to a palette index and its answer: pictures are
    // mostly runs, and the nearest-entry search costs 256 distances.
    mutable Rgb lastMappedColour = 0;
    mutable uint32_t lastMappedIndex = 0;
    mutable bool hasMappedColour = false;
};

// The source pixel value turned into the destination's format:
// - into one bit: itself from one bit, else 1 where it is the background
//   colour as the source stores it (at 8 bpp: where its index stands for that
//   colour) and 0 elsewhere;
// - from one bit: 1 becomes every meaningful bit set, 0 all bits clear;
// - between equal formats (8 bpp only with equal colour tables): unchanged;
// - otherwise through its colour (8-bit indices by the source's table, 5-5-5
//   widened) into the destination's nearest representation.
uint32_t ConvertPixel(const RowContext &context, uint32_t sourcePixel);

// One row of a transfer: `width` pixels from (sourceX of sourceRow) to
// (destinationX of destinationRow).
using RowBlit = void (*)(const RowContext &context, const uint8_t *sourceRow, int sourceX,
                         uint8_t *destinationRow, int destinationX, int width);

struct FastPath {
    RasterOp op;
    int sourceBitsPerPixel;
    int destinationBitsPerPixel;
    RowBlit blitRow;
    const char *name;
};

std::span<const FastPath> FastPaths();

// The specialised row loop for the job, or none when only the general path
// applies (8 bpp to 8 bpp needs equal colour tables to copy indices).
const FastPath *FindFastPath(const BlitJob &job);

// The general path: every pixel through ConvertPixel and ApplyRasterOp.
void BlitRowGeneral(const RowContext &context, const uint8_t *sourceRow, int sourceX,
                    uint8_t *destinationRow, int destinationX, int width);

// Runs `blitRow` over the job's rows in an order, and through a copy of the
// source row where needed, that reads every source pixel before it is
// overwritten when source and destination share storage.
void BlitRows(const BlitJob &job, RowBlit blitRow);

// The transfer, by its fast path when there is one.
void Blit(const BlitJob &job);

// The widest vector instructions the row loops may use, where the machine
// has them; every width gives the same bytes, and the suites run each.
enum class VectorKernels : uint8_t {
    Widest,  // AVX2, the default
    Ssse3,
    Scalar,  // one pixel at a time
};
void LimitVectorRowKernels(VectorKernels widest);

}  // namespace torv::platform
