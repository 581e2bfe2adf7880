// The small rules the composer is built on, pinned down directly on the
// engine's own data: which tile or cell holds a coordinate, which cells a
// rectangle marks, the 16-bit overlap tests, what counts as in view, and
// the closure of MarkOverlapping.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "sprite/blitter.h"
#include "sprite/composer.h"
#include "sprite/dirty_cells.h"
#include "sprite/frame_grid.h"
#include "sprite/grid_index.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "tests/support/case_name.h"

namespace composition_test {
namespace {

using kestrune::SpriteData;
using kestrune::SurfaceData;

using testing_support::CaseName;

// ---- GridIndex ---------------------------------------------------------------------

struct GridCase {
    const char *name;
    int32_t c, n, index;
};

// floor(c / n), except that 0 belongs to the tile or cell before it.
const GridCase kGrid[] = {
    {"ZeroBelongsToMinusOne", 0, 64, -1},
    {"One", 1, 64, 0},
    {"LastOfFirstTile", 63, 64, 0},
    {"FirstOfSecondTile", 64, 64, 1},
    {"MinusOne", -1, 64, -1},
    {"MinusSixtyFour", -64, 64, -1},
    {"MinusSixtyFive", -65, 64, -2},
    {"MinusOneHundredTwentyEight", -128, 64, -2},
    {"CellZero", 0, 128, -1},
    {"CellOfOneHundredTwentyEight", 128, 128, 1},
    {"CellOfMinusOneHundredFifty", -150, 128, -2},
    {"Largest", std::numeric_limits<int32_t>::max(), 64, 33554431},
    {"Smallest", std::numeric_limits<int32_t>::min(), 64, -33554432},
};

class GridIndexTest : public testing::TestWithParam<GridCase> {};

TEST_P(GridIndexTest, GivesTheTileOrCellHoldingTheCoordinate) {
    const GridCase &row = GetParam();
    EXPECT_EQ(kestrune::GridIndex(row.c, row.n), row.index);
}

INSTANTIATE_TEST_SUITE_P(Coordinates, GridIndexTest, testing::ValuesIn(kGrid), CaseName());

// ---- A surface and sprites of the engine's own data ------------------------------

// Blank bitmaps from the real bitmap layer, on the platform stand-in; no host
// is involved.
class EngineData : public testing::Test {
  protected:
    void TearDown() override {
        for (SpriteData *sprite : sprites) delete sprite;
        surface.sprites.Clear();
        std::free(surface.dirty.cells);
        kestrune::ForgetFrameGrid(&surface);
        delete surface.backBuffer;
    }

    kestrune::OffscreenBitmap *Bitmap(int16_t width, int16_t height) {
        bitmaps.emplace_back(blitter.MakeBlankBitmap(width, height, 8));
        return bitmaps.back().get();
    }

    // A view of the given size with its dirty grid, every cell clear.
    void MakeView(int16_t width, int16_t height) {
        surface.backBuffer = blitter.MakeBlankBitmap(width, height, 8);
        surface.dirty.cols = (width + 127) / 128;
        surface.dirty.rows = (height + 127) / 128;
        surface.dirty.cells = static_cast<uint8_t *>(std::calloc(
            static_cast<size_t>(surface.dirty.cols) * static_cast<size_t>(surface.dirty.rows), 1));
    }

    SpriteData *AddSprite(int32_t x, int32_t y, kestrune::OffscreenBitmap *bitmap,
                          int32_t priority) {
        auto *sprite = new SpriteData{};
        sprite->x = x;
        sprite->y = y;
        sprite->bitmap = bitmap;
        sprite->priority = priority;
        sprite->visible = 1;
        sprites.push_back(sprite);
        surface.sprites.Append(sprite);
        return sprite;
    }

    std::vector<uint8_t> Cells() const {
        return std::vector<uint8_t>(surface.dirty.cells,
                                    surface.dirty.cells + surface.dirty.cols * surface.dirty.rows);
    }

    kestrune::Blitter blitter;
    SurfaceData surface{};
    std::vector<std::unique_ptr<kestrune::OffscreenBitmap>> bitmaps;
    std::vector<SpriteData *> sprites;
};

// ---- MarkDirty -----------------------------------------------------------------------

struct DirtyCase {
    const char *name;
    int16_t x, y, w, h;
    std::vector<uint8_t> cells;  // a 2 x 2 grid, index col + row * 2
};

// The far edge is included; indices are clamped into the grid; x + w is a
// 16-bit value.
const DirtyCase kDirty[] = {
    {"WholeFirstCellReachesAllFour", 0, 0, 128, 128, {1, 1, 1, 1}},
    {"SmallInsideFirstCell", 10, 10, 20, 20, {1, 0, 0, 0}},
    {"WhollyLeftOfTheView", -200, 0, 50, 50, {0, 0, 0, 0}},
    {"EndingOnTheViewsLeftEdge", -128, 0, 128, 10, {0, 0, 0, 0}},
    {"StraddlingTheLeftEdge", -32, 0, 64, 64, {1, 0, 0, 0}},
    {"LastCellOnly", 200, 150, 20, 20, {0, 0, 0, 1}},
    {"FarBeyondBothEdges", -1000, -1000, 3000, 3000, {1, 1, 1, 1}},
    {"PastTheRightEdge", 400, 0, 10, 10, {0, 0, 0, 0}},
    {"FarEdgeWrapsIn16Bits", 32760, 0, 100, 10, {0, 0, 0, 0}},
    {"NegativeSize", 100, 100, -50, -50, {1, 0, 0, 0}},
    {"ZeroSizeOnABoundary", 128, 128, 0, 0, {0, 0, 0, 1}},
};

class MarkDirtyTest : public EngineData, public testing::WithParamInterface<DirtyCase> {};

TEST_P(MarkDirtyTest, SetsTheCellsUnderTheRectangle) {
    const DirtyCase &row = GetParam();
    MakeView(256, 192);
    kestrune::MarkDirty(&surface, row.x, row.y, row.w, row.h);
    EXPECT_EQ(Cells(), row.cells);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, MarkDirtyTest, testing::ValuesIn(kDirty), CaseName());

TEST_F(EngineData, MarkDirtyWithoutACellArrayDoesNothing) {
    surface.dirty.cols = 2;
    surface.dirty.rows = 2;
    kestrune::MarkDirty(&surface, 0, 0, 100, 100);
    EXPECT_EQ(surface.dirty.cells, nullptr);
}

// ---- The overlap tests ---------------------------------------------------------------

struct OverlapCase {
    const char *name;
    int32_t ax, ay;
    int16_t aw, ah;
    int32_t bx, by;
    int16_t bw, bh;
    bool overlap;
};

// Rectangles in the 32-bit world coordinates that sprites are drawn at, far
// from the origin and across the end of 32 bits alike; touching edges do not
// overlap.
const OverlapCase kOverlaps[] = {
    {"SharedEdgeOnly", 0, 0, 32, 32, 32, 0, 32, 32, false},
    {"OnePixelOver", 0, 0, 32, 32, 31, 0, 32, 32, true},
    {"SharedBottomEdge", 0, 0, 32, 32, 0, 32, 32, 32, false},
    {"Inside", 0, 0, 100, 100, 40, 40, 5, 5, true},
    {"Apart", 0, 0, 10, 10, 50, 50, 10, 10, false},
    {"OneRingOf16BitsApart", 0, 0, 10, 10, 65536, 0, 10, 10, false},
    {"FarButClose", 100000, -100000, 20, 20, 100010, -99990, 20, 20, true},
    {"FarEdgePast32767", 32760, 0, 16, 16, 32762, 0, 4, 4, true},
    {"BothPast32767", 32760, 32760, 16, 16, 32770, 32770, 4, 4, true},
    {"EitherSideOfMinus32768", -32770, 0, 10, 10, -32765, 0, 10, 10, true},
    {"AcrossTheEndOf32Bits", 2147483640, 0, 20, 20, -2147483648, 0, 20, 20, true},
    {"HalfTheRingApart", 0, 0, 20, 20, -2147483648, 0, 20, 20, false},
    {"NegativeWorld", -50, -50, 20, 20, -40, -40, 20, 20, true},
};

class OverlapTest : public EngineData, public testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlapTest, CurrentRectanglesIn32Bits) {
    const OverlapCase &row = GetParam();
    SpriteData *a = AddSprite(row.ax, row.ay, Bitmap(row.aw, row.ah), 0);
    SpriteData *b = AddSprite(row.bx, row.by, Bitmap(row.bw, row.bh), 1);
    EXPECT_EQ(kestrune::SpritesOverlap(a, b), row.overlap);
    EXPECT_EQ(kestrune::SpritesOverlap(b, a), row.overlap);
}

TEST_P(OverlapTest, DrawnRectanglesIn32Bits) {
    const OverlapCase &row = GetParam();
    SpriteData a{}, b{};
    a.drawnX = row.ax, a.drawnY = row.ay, a.drawnWidth = row.aw, a.drawnHeight = row.ah;
    b.drawnX = row.bx, b.drawnY = row.by, b.drawnWidth = row.bw, b.drawnHeight = row.bh;
    EXPECT_EQ(kestrune::DrawnRectsOverlap(&a, &b), row.overlap);
    EXPECT_EQ(kestrune::DrawnRectsOverlap(&b, &a), row.overlap);
}

INSTANTIATE_TEST_SUITE_P(Pairs, OverlapTest, testing::ValuesIn(kOverlaps), CaseName());

TEST_F(EngineData, SpriteWithoutBitmapOverlapsNothing) {
    SpriteData *empty = AddSprite(0, 0, nullptr, 0);
    SpriteData *other = AddSprite(0, 0, Bitmap(50, 50), 1);
    EXPECT_FALSE(kestrune::SpritesOverlap(empty, other));
    EXPECT_FALSE(kestrune::SpritesOverlap(other, empty));
}

// ---- ViewIntersects ------------------------------------------------------------------

struct ViewCase {
    const char *name;
    int32_t vx, vy, w, h;
    bool inView;
};

// A 256 x 192 view: a rectangle ending exactly on the left or top edge
// counts, one starting exactly on the right or bottom edge does not.
const ViewCase kViews[] = {
    {"RightEdgeOnTheLeftEdge", -32, 0, 32, 32, true},
    {"StartsOnTheRightEdge", 256, 0, 32, 32, false},
    {"LastColumn", 255, 0, 1, 1, true},
    {"BottomEdgeOnTheTopEdge", 0, -10, 10, 10, true},
    {"StartsOnTheBottomEdge", 0, 192, 10, 10, false},
    {"WhollyAbove", 0, -50, 10, 10, false},
    {"CoversTheView", -1000, -1000, 5000, 5000, true},
    {"HugeSizeDoesNotWrap", -100, -100, std::numeric_limits<int32_t>::max(),
     std::numeric_limits<int32_t>::max(), true},
    {"FarLeftHugeSize", std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(),
     10, false},
};

class ViewIntersectsTest : public EngineData, public testing::WithParamInterface<ViewCase> {};

TEST_P(ViewIntersectsTest, ComparesWithTheBackBuffersSize) {
    const ViewCase &row = GetParam();
    MakeView(256, 192);
    EXPECT_EQ(kestrune::ViewIntersects(&surface, row.vx, row.vy, row.w, row.h), row.inView);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, ViewIntersectsTest, testing::ValuesIn(kViews), CaseName());

// ---- MarkOverlapping -----------------------------------------------------------------

TEST_F(EngineData, MarksTheClosureOfHigherVisibleOverlappingSprites) {
    kestrune::OffscreenBitmap *square = Bitmap(20, 20);
    SpriteData *root = AddSprite(0, 0, square, 1);
    SpriteData *lower = AddSprite(5, 5, square, 0);       // below: not marked
    SpriteData *equal = AddSprite(5, 5, square, 1);       // equal priority: not marked
    SpriteData *over = AddSprite(10, 10, square, 2);      // over the root
    SpriteData *overOver = AddSprite(25, 25, square, 3);  // over `over` only
    SpriteData *hidden = AddSprite(10, 10, square, 4);    // not visible
    SpriteData *apart = AddSprite(100, 100, square, 5);
    hidden->visible = 0;
    kestrune::MarkOverlapping(&surface, root);
    EXPECT_TRUE(root->needsDraw);
    EXPECT_FALSE(lower->needsDraw);
    EXPECT_FALSE(equal->needsDraw);
    EXPECT_TRUE(over->needsDraw);
    EXPECT_TRUE(overOver->needsDraw);
    EXPECT_FALSE(hidden->needsDraw);
    EXPECT_FALSE(apart->needsDraw);
}

// Each sprite lies over the one before, with the next higher priority: the
// closure is 10,000 deep and must not be followed on the machine stack.
TEST_F(EngineData, ChainOfTenThousandSpritesIsMarkedWhole) {
    kestrune::OffscreenBitmap *square = Bitmap(4, 4);
    for (int32_t i = 0; i < 10000; ++i) AddSprite(i, i, square, i);
    kestrune::MarkOverlapping(&surface, sprites.front());
    int marked = 0;
    for (const SpriteData *sprite : sprites) marked += sprite->needsDraw;
    EXPECT_EQ(marked, 10000);
}

}  // namespace
}  // namespace composition_test
