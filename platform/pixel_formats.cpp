/*
 * Matches colours to colour tables and turns a device context's solid colour into a stored pixel
 * value. Both palette searches share one linear scan, differing only in how the channels are
 * prepared. The solid-colour conversion sorts the COLORREF by its high bits before choosing
 * between a table entry, the exact search and the depth's own conversion.
 */
#include "platform/pixel_formats.h"

#include <algorithm>

namespace torv::platform {

bool Palette::operator==(const Palette &other) const {
    // Entries past count are left out, so leftovers there cannot make equal tables differ.
    return count == other.count &&
           std::equal(colours.begin(), colours.begin() + count, other.colours.begin());
}

namespace {

// The entry nearest to (red, green, blue) by squared distance, the lowest
// index among equals.
uint32_t NearestEntry(const Palette &palette, int red, int green, int blue) {
    uint32_t best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so entry 0 always replaces it.
    int bestDistance = 1 << 30;
    for (int index = 0; index < palette.count; ++index) {
        const Rgb entry = palette.colours[index];
        const int dr = red - static_cast<int>((entry >> 16) & 0xFF);
        const int dg = green - static_cast<int>((entry >> 8) & 0xFF);
        const int db = blue - static_cast<int>(entry & 0xFF);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint32_t>(index);
            if (distance == 0) break;
        }
    }
    return best;
}

}  // namespace

uint32_t NearestPaletteIndex(const Palette &palette, Rgb colour) {
    // Channel 25 becomes 28, nearer to 51 than to 0; unstepped, 25 is nearer to 0.
    auto stepMiddle = [](Rgb channel) { return static_cast<int>((channel & 0xF8) + 4); };
    return NearestEntry(palette, stepMiddle((colour >> 16) & 0xFF),
                        stepMiddle((colour >> 8) & 0xFF), stepMiddle(colour & 0xFF));
}

uint32_t NearestPaletteIndexExact(const Palette &palette, Rgb colour) {
    return NearestEntry(palette, static_cast<int>((colour >> 16) & 0xFF),
                        static_cast<int>((colour >> 8) & 0xFF), static_cast<int>(colour & 0xFF));
}

bool PixelOfSolidColour(const PixelSurface &surface, uint32_t colorRef, uint32_t *pixel) {
    switch (KindOfSolidColour(colorRef)) {
        case SolidColourKind::Unmodelled:
            return false;
        case SolidColourKind::TableEntry: {
            // On a false answer *pixel stays unwritten.
            if (surface.bitsPerPixel == 1 && surface.palette != nullptr) return false;
            const uint32_t entry = colorRef & 0xFFFF;
            const bool hasTable = surface.bitsPerPixel == 8 && surface.palette != nullptr;
            *pixel = hasTable && entry < 256 ? entry : 0;
            return true;
        }
        case SolidColourKind::RgbColour:
            break;
    }
    const Rgb colour = RgbFromColorRef(colorRef & 0xFFFFFF);
    // PixelOfColour would apply the 5-bit steps at 8 bits, so a table is searched directly here.
    if (surface.palette != nullptr) {
        *pixel = NearestPaletteIndexExact(*surface.palette, colour);
    } else {
        *pixel = PixelOfColour(surface, colour);
    }
    return true;
}

}  // namespace torv::platform
