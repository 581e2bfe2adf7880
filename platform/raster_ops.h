// Raster operations of block transfers: the sixteen of source and
// destination (the engine uses four), the rule that turns a source pixel into
// the destination's format before the operation, one general per-pixel path
// that states that rule, and row loops specialised for the hot combinations
// of operation and depths, chosen from a table and held to the general path
// by tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/pixel_formats.h"

namespace torv::platform {

// A raster operation on source and destination alone, as the truth table of
// the result over (S, D): bit (2S + D) is the result for those input bits.
// The four the engine uses are named; any other of the sixteen is the value
// itself.  The stand-in has no brushes, so operations that read the pattern
// are not raster operations it can run.
enum class RasterOp : uint8_t {
    Copy = 0xC,          // D = S
    InvertedCopy = 0x3,  // D = ~S
    And = 0x8,           // D = S & D
    Or = 0xE,            // D = S | D
};

// The operation of a ROP3 code, chosen by its ternary index (bits 16 to 23) as
// GDI does; the low word and the flag bits above are ignored.  None for an
// operation that reads the pattern (the device context's brush), which the
// stand-in does not model.
std::optional<RasterOp> RasterOpFromCode(uint32_t code);

// `source` is already in the destination's format; the operation works on
// every bit of the stored value (`pixelBits`), the unused bit of a 5-5-5
// pixel and the unused byte of a 32-bit one included, as GDI's does.
constexpr uint32_t ApplyRasterOp(RasterOp op, uint32_t source, uint32_t destination,
                                 uint32_t pixelBits) {
    switch (op) {
        case RasterOp::Copy:
            return source;
        case RasterOp::InvertedCopy:
            return ~source & pixelBits;
        case RasterOp::And:
            return source & destination;
        case RasterOp::Or:
            return source | destination;
    }
    const auto table = static_cast<uint32_t>(op);
    const auto where = [table](int bit) { return (table >> bit) & 1u ? ~0u : 0u; };
    const uint32_t result = (~source & ~destination & where(0)) |
                            (~source & destination & where(1)) |
                            (source & ~destination & where(2)) | (source & destination & where(3));
    return result & pixelBits;
}

// A block transfer whose rectangle is already clipped to both bitmaps: every
// pixel of it lies inside the source and inside the destination.  Source and
// destination may be the same storage, and the blocks may overlap.  The
// colours are the device contexts' COLORREFs as set.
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
    uint32_t sourceBackground = 0xFFFFFF;       // keys colour into a monochrome bitmap
    uint32_t destinationBackground = 0xFFFFFF;  // what a monochrome source's 1 bits become
    uint32_t destinationText = 0x000000;        // what a monochrome source's 0 bits become
};

// Whether the stand-in models the job's conversion: false where a device
// context colour names a table entry of a one-bit DIB section or is a colour
// kind it does not read (see PixelOfSolidColour).
bool IsModelledTransfer(const BlitJob &job);

// What the row loops need besides the rows, worked out once per transfer.
struct RowContext {
    explicit RowContext(const BlitJob &job);

    const PixelSurface &source;
    const PixelSurface &destination;
    RasterOp op;
    uint32_t pixelBits;  // every bit of a destination pixel
    // Into a monochrome bitmap from colour: the stored source value that
    // becomes 1 (the source background colour as the source stores it).
    uint32_t sourceKeyPixel = 0;
    // From a monochrome bitmap into colour: what its 0 and 1 bits become
    // (the destination's text and background colours as it stores them).
    std::array<uint32_t, 2> monochromePixels{0, 1};
    bool palettesMatch;  // equal formats with equal colour tables (8 or 1 bpp)
    // 8-bit source only (left unset otherwise, as most transfers are not):
    // the colour each index stands for.
    std::array<Rgb, 256> colourOfIndex;
    // The last colour mapped to a palette index and its answer: pictures are
    // mostly runs, and the nearest-entry search costs 256 distances.
    mutable Rgb lastMappedColour = 0;
    mutable uint32_t lastMappedIndex = 0;
    mutable bool hasMappedColour = false;
};

// The source pixel value turned into the destination's format:
// - monochrome onto monochrome: itself;
// - colour into a monochrome bitmap: 1 where the whole stored value equals
//   the source background colour as the source stores it (at 8 bpp and in a
//   one-bit DIB section: the index of the exactly nearest entry), else 0 (so
//   white with the unused bit or byte set is not white there);
// - a monochrome bitmap into colour: its 0 and 1 bits as the destination's
//   text and background colours;
// - between equal formats (with equal colour tables where there are tables):
//   unchanged;
// - otherwise through its colour into the destination's representation of
//   it (PixelOfColour).
uint32_t ConvertPixel(const RowContext &context, uint32_t sourcePixel);

// One row of a transfer: `width` pixels from (sourceX of sourceRow) to
// (destinationX of destinationRow).
using RowBlit = void (*)(const RowContext &context, const uint8_t *sourceRow, int sourceX,
                         uint8_t *destinationRow, int destinationX, int width);

// A whole transfer in one call, for the rows whose loop would cost each row
// more in calls and set-up than in pixels.  Only between two formats, so
// source and destination never share storage.
using BlockBlit = void (*)(const BlitJob &job);

struct FastPath {
    RasterOp op;
    int sourceBitsPerPixel;
    int destinationBitsPerPixel;
    RowBlit blitRow;
    const char *name;
    // Where set, the transfer takes this instead of BlitRows over blitRow;
    // both give the bytes of the general path.
    BlockBlit blitBlock = nullptr;
};

std::span<const FastPath> FastPaths();

// The specialised row loop for the job, or none when only the general path
// applies.  The loops assume the plain case of their depths: monochrome
// bitmaps at 1 bpp, equal colour tables between 8-bit bitmaps, and the
// default colours of a fresh device context (or, onto 8 bits, the entries
// that make a mask's 1 bits all set and its 0 bits all clear).
const FastPath *FindFastPath(const BlitJob &job);

// Gives `job` the device context colours under which `path` serves it: a
// fresh context's, but from one bit onto 8 the entries 0 and 255 for text
// and background (the engine's mend for masks), so that 1 bits keep the
// pixel.
void UseColoursServedBy(const FastPath &path, BlitJob *job);

// The general path: every pixel through ConvertPixel and ApplyRasterOp.
void BlitRowGeneral(const RowContext &context, const uint8_t *sourceRow, int sourceX,
                    uint8_t *destinationRow, int destinationX, int width);

// Runs `blitRow` over the job's rows in an order, and through a copy of the
// source row where needed, that reads every source pixel before it is
// overwritten when source and destination share storage.
void BlitRows(const BlitJob &job, RowBlit blitRow);

// The transfer by `path`: its whole-block loop if it has one, else its row
// loop.
void BlitByPath(const BlitJob &job, const FastPath &path);

// The transfer, by its fast path when there is one.
void Blit(const BlitJob &job);

}  // namespace torv::platform
