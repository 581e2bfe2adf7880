/*
 * Draws short labels pixel by pixel: each character is looked up in constant bit tables, and its
 * set bits are written to the surface while clear bits leave the background as it was.
 */
#include "player/digit_font.h"

#include <array>
#include <cstdint>

namespace player {

namespace {

// Five rows a glyph, three bits a row, the leftmost pixel in bit 2.
using Glyph = std::array<uint8_t, kGlyphHeight>;

constexpr std::array<Glyph, 10> kDigits = {{
    {7, 5, 5, 5, 7},  // 0
    {2, 6, 2, 2, 7},  // 1
    {7, 1, 7, 4, 7},  // 2
    {7, 1, 3, 1, 7},  // 3
    {5, 5, 7, 1, 1},  // 4
    {7, 4, 7, 1, 7},  // 5
    {7, 4, 7, 5, 7},  // 6
    {7, 1, 1, 2, 2},  // 7
    {7, 5, 7, 5, 7},  // 8
    {7, 5, 7, 1, 7},  // 9
}};
constexpr Glyph kMinus = {0, 0, 7, 0, 0};
constexpr Glyph kComma = {0, 0, 0, 2, 4};
constexpr Glyph kColon = {0, 2, 0, 2, 0};
constexpr Glyph kNothing = {0, 0, 0, 0, 0};

const Glyph &GlyphOf(char c) {
    if (c >= '0' && c <= '9') return kDigits[static_cast<size_t>(c - '0')];
    if (c == '-') return kMinus;
    if (c == ',') return kComma;
    if (c == ':') return kColon;
    return kNothing;
}

}  // namespace

int DrawSmallText(emulator::PixelSurface &surface, int x, int y, std::string_view text,
                  emulator::Rgb colour) {
    for (char c : text) {
        const Glyph &glyph = GlyphOf(c);
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                // Bit 2 belongs to column 0, so the shift runs 2, 1, 0: row value 6 (binary 110)
                // sets the left two pixels and skips the third.
                if (glyph[row] >> (kGlyphWidth - 1 - column) & 1) {
                    surface.SetPixel(x + column, y + row, colour);
                }
            }
        }
        x += kGlyphAdvance;
    }
    // Includes the blank column after the last glyph: two characters from x = 10 answer 18, and
    // empty text answers x unchanged.
    return x;
}

}  // namespace player
