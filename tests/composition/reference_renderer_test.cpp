// The reference renderer's own rules, on known values, so that a mismatch
// against the engine points at the engine.
#include <gtest/gtest.h>

#include "tests/composition/composition_fixture.h"

namespace composition_test {
namespace {

struct ColourCase {
    const char *name;
    int depth;
    Rgb colour;
    Rgb stored;
    bool transparent;
};

const ColourCase kColours[] = {
    {"PaletteEntryStaysAt8", 8, {51, 102, 153}, {51, 102, 153}, false},
    // Each channel at the middle of its 5-bit step: 24 -> 28 (level 51),
    // 23 -> 20 (level 0), 130 -> 132 (level 153).
    {"NearestLevelAt8", 8, {24, 23, 130}, {51, 0, 153}, false},
    {"StepMiddleDecidesAt8", 8, {231, 232, 25}, {204, 255, 51}, false},
    {"NearWhiteIsWhiteAt8", 8, {250, 250, 250}, {255, 255, 255}, true},
    {"WhiteAt8", 8, {255, 255, 255}, {255, 255, 255}, true},
    {"BlackAt8", 8, {0, 0, 0}, {0, 0, 0}, false},
    {"FiveBitsAt16", 16, {30, 130, 200}, {24, 132, 206}, false},
    {"NearWhiteIsWhiteAt16", 16, {248, 250, 255}, {255, 255, 255}, true},
    {"JustBelowWhiteAt16", 16, {247, 255, 255}, {247, 255, 255}, false},
    {"ExactAt32", 32, {250, 250, 250}, {250, 250, 250}, false},
    {"WhiteAt32", 32, {255, 255, 255}, {255, 255, 255}, true},
};

class ReferenceColourTest : public testing::TestWithParam<ColourCase> {};

TEST_P(ReferenceColourTest, ConvertsAndKeysWhiteAfterConversion) {
    const ColourCase &row = GetParam();
    EXPECT_EQ(ColourAtDepth(row.colour, row.depth), row.stored);
    EXPECT_EQ(TransparentAtDepth(row.colour, row.depth), row.transparent);
}

INSTANTIATE_TEST_SUITE_P(Colours, ReferenceColourTest, testing::ValuesIn(kColours), CaseName());

TEST(ReferenceRendererTest, LayersBackdropTilesAndSpritesInPriorityOrder) {
    emulator::PixelSurface backdrop(10, 10, kBlue);
    backdrop.SetPixel(0, 0, kRed);
    emulator::PixelSurface low(4, 4, kGreen);
    emulator::PixelSurface high(4, 4, kWhite);
    high.SetPixel(1, 1, kYellow);
    ReferenceScene scene;
    scene.depth = 32;
    scene.viewWidth = 80;
    scene.viewHeight = 80;
    scene.scrollX = -10;
    scene.scrollY = -10;
    scene.backdrop = &backdrop;
    scene.tiles = [](int32_t tx, int32_t ty) {
        if (tx == 0 && ty == 0) return std::vector<TileRect>{{60, 60, 4, 4, kBlack}};
        return std::vector<TileRect>{};
    };
    scene.sprites = {{&high, 20, 20, 2}, {&low, 20, 20, 1}};
    emulator::PixelSurface view(80, 80);
    RenderReference(scene, view);
    EXPECT_EQ(view.Pixel(0, 0), kRed);       // world (-10, -10)
    EXPECT_EQ(view.Pixel(1, 0), kBlue);      // world (-9, -10)
    EXPECT_EQ(view.Pixel(10, 10), kRed);     // world (0, 0)
    EXPECT_EQ(view.Pixel(70, 70), kBlack);   // world (60, 60), painted in tile (0, 0)
    EXPECT_EQ(view.Pixel(74, 74), kBlue);    // world (64, 64), tile (1, 1)
    EXPECT_EQ(view.Pixel(30, 30), kGreen);   // the low sprite through the high one's white
    EXPECT_EQ(view.Pixel(31, 31), kYellow);  // the high one on top
}

}  // namespace
}  // namespace composition_test
