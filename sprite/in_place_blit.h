// Copies of the bitmap layer done on the pixel storage itself, for the fast
// paths (engine_paths.h): a sprite through its mask in one pass rather than
// an AND of the mask and an OR of the pixels, and plain copies without a
// transfer's set-up, by the row loops that the table of engine_paths.h
// chooses by depths and vector width.
//
// The device contexts of the plain copy are opened all the same, in the same
// order, so that a context the platform refuses writes the same line and
// leaves out the same pass as it does there; nothing is drawn through them,
// so no bitmap is selected into them (raster_blit.h).  The
// pixels that come out are the plain copy's, byte for byte: 1 bits of a mask
// AND a pixel down to the bits that carry colour (bit 15 of 5-5-5 and the
// unused byte of 32 bits are cleared), 0 bits clear it, and the OR then adds
// the source pixel in the destination's format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sprite/offscreen_bitmap.h"
#include "sprite/raster_blit.h"

namespace kestrune {

// The source through its mask when it has one, else a plain copy; true when
// done (a block clipped away to nothing is done), false before any platform
// call when only the plain path can do it: a storage not known, a source
// that is also the destination, a pair of depths without row loops, or a
// mask without opacity rows.
bool MaskedBlockInPlace(const OffscreenBitmap &source, const BlitBlock &block,
                        const OffscreenBitmap &destination);

// What one row of a block needs: the source row from its first pixel, the
// destination row likewise, the row's opaque bits from the block's first
// column on, and the block's width.
struct BlockRow {
    const uint8_t *source;
    uint8_t *destination;
    const OpacityRows *opacity;  // none for a plain copy
    int32_t opacityX, opacityY;
    int32_t width;
};

// The rows of a whole block, one row loop for each.
struct BlockRows {
    BlockRow first;  // the top row
    ptrdiff_t sourceStep, destinationStep;
    int32_t height;
};

using BlockLoop = void (*)(const BlockRows &rows);

// The rows of a block drawn from packed pixels, `bytes` of each, by one row
// function inlined into the loop.
struct PackedBlock {
    const uint8_t *colour;  // the block's first row of colour bytes
    const uint8_t *keep;    // and of keep bytes
    size_t packedStep;      // from one packed row to the next, colour to colour
    uint8_t *destination;
    ptrdiff_t destinationStep;
    size_t bytes;
    int32_t height;
};

using PackedLoop = void (*)(const PackedBlock &rows);

// The row loops, by source and destination depth in bits.  In 64-bit words
// (equal depths copy a row by memcpy):
template <int SourceBits, int DestinationBits>
void CopyRowsWords(const BlockRows &rows);  // D = S
template <int SourceBits, int DestinationBits>
void MaskedRowsWords(const BlockRows &rows);  // D = D & colour bits where transparent, | S
template <int SourceBits, int DestinationBits>
void ColourPassWords(const BlockRows &rows);    // D = D | S
void DrawPackedWords(const PackedBlock &rows);  // D = D & keep | colour

// The same with SSSE3 and AVX2 (platform/vector_width.h); elsewhere than on
// x86 the word loops, never chosen.
template <int SourceBits, int DestinationBits>
void CopyRowsAvx2(const BlockRows &rows);
template <int SourceBits, int DestinationBits>
void MaskedRowsAvx2(const BlockRows &rows);
void MaskedRows32To24Ssse3(const BlockRows &rows);
void DrawPackedAvx2(const PackedBlock &rows);

}  // namespace kestrune
