/*
 * Checks the fixed palette and NearestPaletteIndex, partly by sweeping the colour space in steps
 * and partly on chosen colours. Pixels are 0xRRGGBB. One palette index is kept for transparency:
 * no pixel may be given it, and the searches here pass over it. The nearest colour is judged by a
 * plain search through the whole palette, which is slow but easy to trust as a yardstick.
 */
#include "player/palette.h"

#include <gtest/gtest.h>
#include "tests/player/case_name.h"

namespace player {
namespace {

uint32_t Packed(const PaletteColour &c) {
    return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

TEST(FixedPalette, EveryShownColourMapsToItself) {
    const auto &palette = FixedPalette();
    for (int i = 0; i < kPaletteSize; ++i) {
        if (i == kTransparentIndex) continue;
        // This also proves that no two shown entries have the same colour, since a lookup could
        // return only one of their indices.
        EXPECT_EQ(NearestPaletteIndex(Packed(palette[i])), i) << "palette index " << i;
    }
}

TEST(FixedPalette, NoPixelTurnsTransparent) {
    // Every 8-bit level on every channel, in steps that still meet every
    // cube and grey boundary.
    for (uint32_t r = 0; r < 256; r += 3) {
        for (uint32_t g = 0; g < 256; g += 3) {
            for (uint32_t b = 0; b < 256; b += 1) {
                // Fatal, so that a broken lookup stops at its first colour and does not report up
                // to 86 * 86 * 256 of them.
                ASSERT_NE(NearestPaletteIndex(r << 16 | g << 8 | b), kTransparentIndex)
                    << r << "," << g << "," << b;
            }
        }
    }
}

// The squared distance orders colours just as the true one does, without a root. Signed, because
// the differences can be negative; the largest sum, 3 * 255 * 255 = 195,075, fits easily.
int Distance(uint32_t pixel, const PaletteColour &c) {
    int dr = static_cast<int>(pixel >> 16 & 0xFF) - c.r;
    int dg = static_cast<int>(pixel >> 8 & 0xFF) - c.g;
    int db = static_cast<int>(pixel & 0xFF) - c.b;
    return dr * dr + dg * dg + db * db;
}

TEST(FixedPalette, NoShownColourIsNearerThanTheOneChosen) {
    const auto &palette = FixedPalette();
    for (uint32_t r = 0; r < 256; r += 5) {
        for (uint32_t g = 0; g < 256; g += 7) {
            for (uint32_t b = 0; b < 256; b += 3) {
                uint32_t pixel = r << 16 | g << 8 | b;
                // Index 0 is taken without the transparency check, so this counts on the
                // transparent index being another one.
                int best = Distance(pixel, palette[0]);
                for (int i = 1; i < kPaletteSize; ++i) {
                    if (i != kTransparentIndex) best = std::min(best, Distance(pixel, palette[i]));
                }
                // Compares distances and not indices, so that either of two equally near colours
                // is accepted.
                ASSERT_EQ(Distance(pixel, palette[NearestPaletteIndex(pixel)]), best)
                    << r << "," << g << "," << b;
            }
        }
    }
}

struct NearestCase {
    const char *name;
    uint32_t pixel;
    PaletteColour expected;
};

class NearestColour : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestColour, IsTheClosestShownColour) {
    const NearestCase &c = GetParam();
    PaletteColour got = FixedPalette()[NearestPaletteIndex(c.pixel)];
    EXPECT_EQ(Packed(got), Packed(c.expected));
}

// The names can be checked by hand. Red 0xE6 is 230, which is 25 from 255 but 26 from 204. For
// 0x1A0000, red 26, the cube's (51, 0, 0) is 25 * 25 = 625 away and black 676, while grey 10 is
// 256 + 100 + 100 = 456 away and wins.
INSTANTIATE_TEST_SUITE_P(
    Pixels, NearestColour,
    ::testing::Values(NearestCase{"black", 0x000000, {0, 0, 0}},
                      NearestCase{"white", 0xFFFFFF, {255, 255, 255}},
                      NearestCase{"red_just_nearer_the_top_level", 0xE60000, {255, 0, 0}},
                      NearestCase{
                          "dark_red_nearer_a_dark_grey_than_the_cube", 0x1A0000, {10, 10, 10}},
                      NearestCase{"grey_between_cube_greys", 0x808080, {131, 131, 131}},
                      NearestCase{"near_grey_takes_the_grey_ramp", 0x7E8082, {131, 131, 131}},
                      NearestCase{"dark_grey", 0x111111, {16, 16, 16}},
                      NearestCase{"saturated_colour_takes_the_cube", 0x40C060, {51, 204, 102}},
                      NearestCase{"swarm_orange", 0xFFA000, {255, 153, 0}}),
    player_testing::CaseName());

}  // namespace
}  // namespace player
