// A one-bit source meets a colour destination through the destination
// device context's colours: 1 bits take the background colour, 0 bits the
// text colour, each matched to the destination's pixel format.  At 8 bits
// per pixel GDI matches white to the nearest colour-table entry, 215 in the
// surface palette, so a mask's 1 bits AND a pixel of entry 51 down to 19
// instead of keeping it.  Naming the entries themselves (DIBINDEX) makes 1
// bits all set (255) and 0 bits all clear (0), as white and black already
// are at 16, 24 and 32 bits per pixel.  Those depths have no colour table and
// turn a DIBINDEX colour into 0, so they are left alone.  Both the system's
// GDI and the Linux stand-in behave so (measured under Wine), and the mend
// runs on both.
#pragma once

#include "platform/win32.h"

namespace torv::platform {

// A colour that names an entry of the bitmap's colour table (DIBINDEX of
// <mmsystem.h>, which this header does not want to pull in).
constexpr COLORREF ColourTableEntry(unsigned entry) {
    return 0x10FF0000u | entry;
}

// Call after selecting the destination bitmap into destDC and before a
// BitBlt whose source is a one-bit bitmap; destDepth is the destination's
// bits per pixel.  The device context should be a fresh one that the caller
// deletes after the transfer, since its colours stay set.
inline void PrepareDestinationForMonoSource(HDC destDC, int destDepth) {
    if (destDC == nullptr || destDepth != 8) return;
    SetBkColor(destDC, ColourTableEntry(255));
    SetTextColor(destDC, ColourTableEntry(0));
}

}  // namespace torv::platform
