// How the stand-in's bitmaps store their pixels, and how one pixel value is
// read, written and turned into a colour and back.  A pixel value is the
// stored bits of one pixel as an unsigned word:
//
//   1 bpp   0 or 1, most significant bit first in each byte: an index into
//           the colour table of a one-bit DIB section, or black and white
//           in a monochrome bitmap (CreateBitmap, a device context's
//           default bitmap), which has no table
//   8 bpp   an index into the bitmap's colour table
//   16 bpp  0RRRRRGGGGGBBBBB (5-5-5, little-endian word; bit 15 unused)
//   24 bpp  0xRRGGBB (bytes blue, green, red in memory)
//   32 bpp  0xXXRRGGBB (bytes blue, green, red, unused)
//
// Colours inside the stand-in are Rgb words 0x00RRGGBB, the order of a 24- or
// 32-bit pixel, so that the common depths need no shuffling; the API's
// COLORREF (0x00BBGGRR) is converted at the boundary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace torv::platform {

using Rgb = uint32_t;

constexpr Rgb kBlack = 0x000000;
constexpr Rgb kWhite = 0xFFFFFF;

constexpr Rgb RgbFromColorRef(uint32_t colorRef) {
    return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

constexpr uint32_t ColorRefFromRgb(Rgb colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// A colour table of up to 256 entries (8-bit and one-bit DIB sections).  Indices at or beyond
// `count` stand for black, and nearest-colour searches never pick them.
struct Palette {
    std::array<Rgb, 256> colours{};
    int count = 0;

    Rgb ColourAt(uint32_t index) const {
        return index < static_cast<uint32_t>(count) ? colours[index] : kBlack;
    }
    bool operator==(const Palette &other) const;
};

// The palette index nearest to `colour` by squared distance in RGB, after each
// channel is taken to the middle of its 5-bit step ((c & 0xF8) + 4), as the
// platform's own conversion does through its 32K-entry inverse colour table
// (measured under Wine: with the surface palette, levels switch at 24, 80,
// 128, 176 and 232); the lowest index wins a tie.  0 for an empty palette.
uint32_t NearestPaletteIndex(const Palette &palette, Rgb colour);

// The palette index nearest to `colour` itself, by squared distance in RGB,
// the lowest index winning a tie: how GDI matches a solid colour (a device
// context's text and background colours, SetPixel) to an 8-bit table, and
// any colour to the table of a one-bit DIB section (measured under Wine:
// (25, 0, 0) goes to black and (26, 0, 0) to (51, 0, 0), where a blit from
// 24 bits sends both to (51, 0, 0)).
uint32_t NearestPaletteIndexExact(const Palette &palette, Rgb colour);

// A view of pixel rows.  `topRow` is the storage of row 0 (the top row) and
// `rowStep` the signed distance in bytes from one row to the next one down, so
// that bottom-up bitmaps are views with a negative step.
struct PixelSurface {
    uint8_t *topRow = nullptr;
    ptrdiff_t rowStep = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    const Palette *palette = nullptr;  // 8 bpp, and 1 bpp DIB sections

    // A one-bit bitmap without a colour table: GDI's monochrome bitmap, whose
    // transfers to and from colour go through the device contexts' text and
    // background colours instead of a table.
    bool IsMonochrome() const { return bitsPerPixel == 1 && palette == nullptr; }
    uint8_t *Row(int y) const { return topRow + static_cast<ptrdiff_t>(y) * rowStep; }
};

// Bytes in one row of pixels, padded to four bytes as DIB rows are.
constexpr uint64_t PaddedRowBytes(uint64_t width, int bitsPerPixel) {
    return (width * static_cast<uint64_t>(bitsPerPixel) + 31) / 32 * 4;
}

// The bits of a pixel value: raster operations work on all of them, the
// unused bit of a 5-5-5 pixel and the unused byte of a 32-bit one included
// (measured under Wine: NOTSRCCOPY of 0x80000001 is 0x7FFFFFFE).
constexpr uint32_t PixelBits(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
            return 0x1;
        case 8:
            return 0xFF;
        case 16:
            return 0xFFFF;
        case 24:
            return 0xFFFFFF;
        default:
            return 0xFFFFFFFF;
    }
}

// The bits of a pixel value that carry colour: white at the depth sets
// exactly these.
constexpr uint32_t MeaningfulBits(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
            return 0x1;
        case 8:
            return 0xFF;
        case 16:
            return 0x7FFF;
        default:
            return 0xFFFFFF;
    }
}

inline uint32_t LoadPixel(const uint8_t *row, int x, int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 8:
            return row[x];
        case 16: {
            const uint8_t *p = row + 2 * static_cast<ptrdiff_t>(x);
            return p[0] | (uint32_t{p[1]} << 8);
        }
        case 24: {
            const uint8_t *p = row + 3 * static_cast<ptrdiff_t>(x);
            return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
        }
        default: {
            uint32_t value;
            std::memcpy(&value, row + 4 * static_cast<ptrdiff_t>(x), 4);
            return value;
        }
    }
}

inline void StorePixel(uint8_t *row, int x, int bitsPerPixel, uint32_t value) {
    switch (bitsPerPixel) {
        case 1: {
            const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
            row[x >> 3] = (value & 1u) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
            return;
        }
        case 8:
            row[x] = static_cast<uint8_t>(value);
            return;
        case 16: {
            uint8_t *p = row + 2 * static_cast<ptrdiff_t>(x);
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            return;
        }
        case 24: {
            uint8_t *p = row + 3 * static_cast<ptrdiff_t>(x);
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            p[2] = static_cast<uint8_t>(value >> 16);
            return;
        }
        default:
            std::memcpy(row + 4 * static_cast<ptrdiff_t>(x), &value, 4);
            return;
    }
}

// 5-5-5 channels widen by repeating their top bits, so that 31 becomes 255
// and 0 stays 0; 8-bit channels narrow by dropping the low three bits.
constexpr uint32_t WidenChannel5(uint32_t channel) {
    return (channel << 3) | (channel >> 2);
}

constexpr Rgb RgbFrom555(uint32_t pixel) {
    return (WidenChannel5((pixel >> 10) & 31) << 16) | (WidenChannel5((pixel >> 5) & 31) << 8) |
           WidenChannel5(pixel & 31);
}

constexpr uint32_t Pixel555FromRgb(Rgb colour) {
    return (((colour >> 19) & 31) << 10) | (((colour >> 11) & 31) << 5) | ((colour >> 3) & 31);
}

// The colour a pixel value stands for.  Pixels of a monochrome bitmap are
// black (0) and white (1); those of a one-bit DIB section, entries of its
// table.
inline Rgb ColourOfPixel(const PixelSurface &surface, uint32_t pixel) {
    switch (surface.bitsPerPixel) {
        case 1:
            if (surface.palette) return surface.palette->ColourAt(pixel);
            return pixel ? kWhite : kBlack;
        case 8:
            return surface.palette ? surface.palette->ColourAt(pixel) : kBlack;
        case 16:
            return RgbFrom555(pixel);
        default:
            return pixel & 0xFFFFFF;
    }
}

// The pixel value that a blit gives `colour` at the surface's depth: the
// nearest palette entry at 8 bpp (through the 5-bit inverse table), the
// exactly nearest table entry in a one-bit DIB section, 1 for white and 0
// for anything else in a monochrome bitmap.
inline uint32_t PixelOfColour(const PixelSurface &surface, Rgb colour) {
    switch (surface.bitsPerPixel) {
        case 1:
            if (surface.palette) return NearestPaletteIndexExact(*surface.palette, colour);
            return colour == kWhite ? 1u : 0u;
        case 8:
            return surface.palette ? NearestPaletteIndex(*surface.palette, colour) : 0u;
        case 16:
            return Pixel555FromRgb(colour);
        default:
            return colour & 0xFFFFFF;
    }
}

// How a COLORREF given to a device context (SetBkColor, SetTextColor) is
// read.  The high byte says: 0x00 an RGB colour; 0x02 an RGB colour matched
// in the device context's palette, which for a memory device context is the
// default one, so again the RGB colour; 0x10FF in the high word an entry of
// the bitmap's own colour table (DIBINDEX).  The stand-in does not model
// logical palettes, so a palette index (0x01) or any other high byte is not
// a colour it accepts.
constexpr uint32_t kTableEntryFlag = 0x10FF0000;  // DIBINDEX(0)

enum class SolidColourKind : uint8_t { RgbColour, TableEntry, Unmodelled };

constexpr SolidColourKind KindOfSolidColour(uint32_t colorRef) {
    if ((colorRef >> 16) == (kTableEntryFlag >> 16)) return SolidColourKind::TableEntry;
    const uint32_t flags = colorRef >> 24;
    if (flags == 0x00 || flags == 0x02) return SolidColourKind::RgbColour;
    return SolidColourKind::Unmodelled;
}

// The pixel value that a solid colour becomes on the surface, as the
// background and text colours of monochrome transfers do: RGB colours by the
// exactly nearest entry where there is a table, a table entry named by
// DIBINDEX as itself (0 beyond the depth's indices, and 0 where there is no
// table: measured under Wine at 16, 24 and 32 bits).  No value where the
// stand-in does not model the case: a table entry named for a one-bit DIB
// section (Wine gives 0 there for entry 1 as for entry 0, a rule not
// understood well enough to copy), or an unmodelled colour.
bool PixelOfSolidColour(const PixelSurface &surface, uint32_t colorRef, uint32_t *pixel);

}  // namespace torv::platform
