// Copies of the bitmap layer done on the pixel storage itself, for the fast
// paths (engine_paths.h): a sprite through its mask in one pass rather than
// an AND of the mask and an OR of the pixels, and plain copies without a
// transfer's set-up, by row loops chosen from a table of depths.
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

}  // namespace kestrune
