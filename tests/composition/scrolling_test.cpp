// Scrolling the view and repainting single tiles: which tiles are rendered,
// where the tile origin ends, and what the window shows afterwards.
#include <chrono>
#include <limits>

#include "sprite/offscreen_bitmap.h"
#include "tests/composition/composition_fixture.h"

namespace composition_test {
namespace {

class ScrollingTest : public CompositionTest {
  protected:
    // A built surface at the initial state (scroll 0, 0; tile origin 64,
    // 64), with the events of the build forgotten.
    void *MakeBuiltSurface() {
        void *surface = MakeTiledSurface(TileMarkings);
        SetTwoColouredBackdrop(surface);
        Update(surface);
        tileEvents.clear();
        return surface;
    }

    // TileMarkings, and `extra` over tile (tx, ty) once `repainted` is set.
    TileContent RepaintedTile(int32_t tx, int32_t ty, TileRect extra) {
        return [this, tx, ty, extra](int32_t x, int32_t y) {
            std::vector<TileRect> rects = TileMarkings(x, y);
            if (x == tx && y == ty && repainted) rects.push_back(extra);
            return rects;
        };
    }
    bool repainted = false;
};

// ---- From the initial state ------------------------------------------------------

struct ScrollCase {
    const char *name;
    int32_t dx, dy;
    int32_t originX, originY;
    std::vector<TileEvent> rendered;
};

std::vector<TileEvent> Concat(std::vector<TileEvent> a, const std::vector<TileEvent> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<TileEvent> ColumnOf(int32_t tx, int32_t first, int32_t last) {
    std::vector<TileEvent> events;
    for (int32_t ty = first; ty <= last; ++ty) events.push_back({tx, ty});
    return events;
}

std::vector<TileEvent> RowOf(int32_t ty, int32_t first, int32_t last) {
    std::vector<TileEvent> events;
    for (int32_t tx = first; tx <= last; ++tx) events.push_back({tx, ty});
    return events;
}

// A 256 x 192 view, so a 384 x 320 tile buffer.  Rows fill after columns,
// with the columns' new x position; a row whose world x starts at 0 takes in
// tile -1 too, as 0 belongs to it.
const ScrollCase kScrolls[] = {
    {"TenRight", 10, 0, 74, 64, {}},
    {"SixtyFourRight", 64, 0, 128, 64, {}},
    {"SixtyFiveRight", 65, 0, 65, 64, ColumnOf(5, -1, 4)},
    {"SixtyFourLeft", -64, 0, 0, 64, {}},
    {"SixtyFiveLeft", -65, 0, 63, 64, ColumnOf(-2, -1, 4)},
    {"SixtyFiveDown", 0, 65, 64, 65, RowOf(4, -1, 5)},
    {"SixtyFiveUp", 0, -65, 64, 63, RowOf(-2, -1, 5)},
    {"TwoColumnsRight", 130, 0, 66, 64, Concat(ColumnOf(5, -1, 4), ColumnOf(6, -1, 4))},
    {"DiagonalAcrossBoth", 65, 65, 65, 65, Concat(ColumnOf(5, -1, 4), RowOf(4, -1, 6))},
    {"ByMoreThanTheView", 300, 0, 108, 64,
     Concat(Concat(ColumnOf(5, -1, 4), ColumnOf(6, -1, 4)),
            Concat(ColumnOf(7, -1, 4), ColumnOf(8, -1, 4)))},
};

class InitialScrollTest : public ScrollingTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(InitialScrollTest, ShiftsTheTileBufferByWholeTiles) {
    const ScrollCase &row = GetParam();
    void *surface = MakeBuiltSurface();
    Scroll(surface, row.dx, row.dy);
    const SurfaceData *data = Data(surface);
    EXPECT_EQ(host->GetInt(surface, "ScrollX"), row.dx);
    EXPECT_EQ(host->GetInt(surface, "ScrollY"), row.dy);
    EXPECT_EQ(data->tileOriginX, row.originX);
    EXPECT_EQ(data->tileOriginY, row.originY);
    EXPECT_EQ(tileEvents, row.rendered) << Describe(tileEvents);
    EXPECT_EQ(MatchesScene(surface, {}, row.name), "");
}

INSTANTIATE_TEST_SUITE_P(Steps, InitialScrollTest, testing::ValuesIn(kScrolls), CaseName());

TEST_F(ScrollingTest, RightStripComesFromTheTileBufferEdge) {
    void *surface = MakeBuiltSurface();
    PaintWindow();
    Scroll(surface, 10, 0);
    // View x 246..255 is world 256..265: tile 4 (tile-buffer x 320 on).
    EXPECT_EQ(MatchesScene(surface, {}, "right_strip"), "");
}

TEST_F(ScrollingTest, ScrollByNothingDoesNothing) {
    void *surface = MakeBuiltSurface();
    NewSprite(surface, SolidPicture(20, 20, kRed), 10, 10);
    PaintWindow();
    Scroll(surface, 0, 0);
    EXPECT_TRUE(tileEvents.empty());
    EXPECT_EQ(ViewPixel(surface, 15, 15), kMarker);
    EXPECT_EQ(ViewPixel(surface, 200, 100), kMarker);
}

TEST_F(ScrollingTest, ScrollBeforeBuffersBuildsThemFirst) {
    void *surface = MakeTiledSurface(TileMarkings);
    Scroll(surface, 10, 0);
    EXPECT_EQ(tileEvents.size(), 42u);
    EXPECT_EQ(Data(surface)->tileOriginX, 74);
    EXPECT_EQ(MatchesScene(surface, {}, "scroll_first"), "");
}

// ---- Sprites and the view's edges ----------------------------------------------------

struct EdgeCase {
    const char *name;
    int32_t spriteX, spriteY;
    int32_t dx, dy;
};

// A sprite that the edge cut off before the scroll is drawn whole after
// it, together with the sprite above it.
const EdgeCase kEdges[] = {
    {"PastRightScrollRight", 240, 80, 20, 0},    {"PastRightScrollLeft", 240, 80, -20, 0},
    {"PastLeftScrollLeft", -10, 80, -25, 0},     {"PastBottomScrollDown", 100, 180, 0, 30},
    {"PastTopScrollUp", 100, -12, 0, -30},       {"PastCornerDiagonal", 245, 185, 40, 40},
    {"WhollyOutComesIn", 300, 80, 90, 0},        {"FarScrollLeavesNothing", 100, 80, 700, 0},
    {"PastRightScrollTileStep", 250, 20, 70, 0},
};

class EdgeSpriteTest : public ScrollingTest, public testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeSpriteTest, CutSpritesAreDrawnWholeAfterTheScroll) {
    const EdgeCase &row = GetParam();
    void *surface = MakeBuiltSurface();
    void *cut = NewSprite(surface, FramedPicture(40, 30, kRed, 3), row.spriteX, row.spriteY);
    void *above =
        NewSprite(surface, SolidPicture(16, 16, kGreen), row.spriteX + 10, row.spriteY + 8);
    void *inside = NewSprite(surface, SolidPicture(20, 20, kYellow), 120, 90);
    Update(surface);
    Scroll(surface, row.dx, row.dy);
    EXPECT_EQ(MatchesScene(surface, {cut, above, inside}, row.name), "");
}

INSTANTIATE_TEST_SUITE_P(Edges, EdgeSpriteTest, testing::ValuesIn(kEdges), CaseName());

// Inside the frame loop Scroll composes nothing; the program then moves the
// sprite that the scroll marked under one of higher priority.  The frame
// must find what lies over it at its new place.
TEST_F(ScrollingTest, SpriteMovedAfterAScrollInTheSameFrameStaysUnderHigherOnes) {
    void *surface = MakeBuiltSurface();
    void *cut = NewSprite(surface, SolidPicture(40, 30, kRed), 240, 80);
    void *higher = NewSprite(surface, FramedPicture(30, 30, kGreen, 4), 40, 40);
    int frames = 0;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        if (++frames == 2) {
            Scroll(surface, 10, 0);
            Move(cut, 45, 45);
        }
        if (frames == 3) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_EQ(ViewPixel(surface, 40, 50), kGreen);
    EXPECT_EQ(MatchesScene(surface, {cut, higher}, "moved_after_scroll"), "");
}

// ---- Long and bad scrolls ------------------------------------------------------------

TEST_F(ScrollingTest, LongScrollRendersEveryColumnPassed) {
    void *surface = MakeBuiltSurface();
    Scroll(surface, 64 * 40, 0);  // the origin ends at 128 after 39 shifts
    EXPECT_EQ(tileEvents.size(), 39u * 6u);
    EXPECT_EQ(tileEvents.front(), (TileEvent{5, -1}));
    EXPECT_EQ(tileEvents.back(), (TileEvent{43, 4}));
    EXPECT_EQ(MatchesScene(surface, {}, "long_scroll"), "");
}

// Past 1,024 shifts the columns that would enter and leave the tile buffer
// within the scroll are skipped: only the last buffer's worth (6 columns of
// 6 tiles) is rendered, and the view is the same.
TEST_F(ScrollingTest, VeryLongScrollRendersOnlyTheLastBuffersWorth) {
    void *surface = MakeBuiltSurface();
    Scroll(surface, 64 * 1100, 0);
    EXPECT_EQ(tileEvents.size(), 6u * 6u);
    EXPECT_EQ(tileEvents.front(), (TileEvent{1098, -1}));
    EXPECT_EQ(tileEvents.back(), (TileEvent{1103, 4}));
    EXPECT_EQ(Data(surface)->tileOriginX, 128);
    EXPECT_EQ(MatchesScene(surface, {}, "very_long_scroll"), "");
    Scroll(surface, -64 * 3, 0);  // the margin the long scroll rendered, into view
    EXPECT_EQ(MatchesScene(surface, {}, "back_a_little"), "");
}

struct ExtremeCase {
    const char *name;
    int32_t dx, dy;
};

const ExtremeCase kExtremes[] = {
    {"LargestRight", std::numeric_limits<int32_t>::max(), 0},
    {"LargestLeft", std::numeric_limits<int32_t>::min(), 0},
    {"LargestDown", 0, std::numeric_limits<int32_t>::max()},
    {"LargestUpAndLeft", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
    {"PastSixteenBits", 100000, -100000},
};

class ExtremeScrollTest : public ScrollingTest, public testing::WithParamInterface<ExtremeCase> {};

// Far beyond any coordinate a bitmap can hold: the scroll ends quickly, the
// position wraps as the host's integers do, and the tile origin is back in
// its range.
TEST_P(ExtremeScrollTest, EndsQuicklyWithTheOriginInRange) {
    const ExtremeCase &row = GetParam();
    void *surface = MakeBuiltSurface();
    NewSprite(surface, SolidPicture(30, 30, kRed), 240, 170);
    const auto start = std::chrono::steady_clock::now();
    Scroll(surface, row.dx, row.dy);
    Scroll(surface, row.dx, row.dy);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5));
    const SurfaceData *data = Data(surface);
    EXPECT_GE(data->tileOriginX, 0);
    EXPECT_LE(data->tileOriginX, 128);
    EXPECT_GE(data->tileOriginY, 0);
    EXPECT_LE(data->tileOriginY, 128);
    EXPECT_EQ(host->GetInt(surface, "ScrollX"),
              static_cast<int32_t>(static_cast<uint32_t>(row.dx) * 2u));
    EXPECT_EQ(host->GetInt(surface, "ScrollY"),
              static_cast<int32_t>(static_cast<uint32_t>(row.dy) * 2u));
    EXPECT_LE(tileEvents.size(), 2u * 2u * 1100u * 7u);
}

INSTANTIATE_TEST_SUITE_P(Scrolls, ExtremeScrollTest, testing::ValuesIn(kExtremes), CaseName());

// A scroll by 1,024 tiles on a large view costs about what a scroll by 2^31
// costs: once the shifts would cover the tile buffer, it is not moved for
// each of them.  The view is the same as a full redraw.
TEST_F(ScrollingTest, ScrollPastTheWholeBufferCostsNoMoreThanTheFarthest) {
    constexpr HostRect kLarge{0, 0, 2000, 2000};
    void *surface = MakeSurface(kLarge, 2000, 2000);
    host->Set(surface, "Depth", int32_t{32});
    host->Set(surface, "Backdrop", FramedPicture(64, 64, kGreen, 8));
    Update(surface);
    auto timed = [&](int32_t dx) {
        const auto start = std::chrono::steady_clock::now();
        Scroll(surface, dx, 0);
        return std::chrono::steady_clock::now() - start;
    };
    auto fastest = [&](int32_t dx) {
        auto best = timed(dx);
        for (int i = 0; i < 2; ++i) best = std::min(best, timed(dx));
        return best;
    };
    const auto farthest = fastest(std::numeric_limits<int32_t>::min());
    const auto wholeBuffers = fastest(-65536);
    EXPECT_LT(wholeBuffers, 4 * farthest + std::chrono::milliseconds(20));
    EXPECT_EQ(CompareWithScene(surface, SceneOf(surface, {}, {}), "scrolled_by_1024_tiles"), "");
}

// ---- Tile repaint -----------------------------------------------------------------

TEST_F(ScrollingTest, PaintTileRendersOneTileAndCopiesItsCellWithTheNextFrame) {
    const TileContent content = RepaintedTile(0, 0, {0, 0, 64, 64, kRed});
    void *surface = MakeTiledSurface(content);
    Update(surface);
    tileEvents.clear();
    PaintWindow();
    repainted = true;
    RepaintTile(surface, 0, 0);
    EXPECT_EQ(tileEvents, (std::vector<TileEvent>{{0, 0}}));
    EXPECT_EQ(ViewPixel(surface, 10, 10), kMarker);  // nothing composed yet
    Update(surface);
    EXPECT_EQ(ViewPixel(surface, 10, 10), kRed);
    for (int y = 0; y < 192; y += 7) {
        for (int x = 0; x < 256; x += 7) {
            if (x < 128 && y < 128) continue;
            ASSERT_EQ(ViewPixel(surface, x, y), kMarker) << "at (" << x << ", " << y << ")";
        }
    }
}

TEST_F(ScrollingTest, PaintTileRedrawsTheSpritesOverTheTile) {
    const TileContent content = RepaintedTile(1, 1, {4, 4, 50, 50, kYellow});
    void *surface = MakeTiledSurface(content);
    void *over = NewSprite(surface, FramedPicture(40, 40, kRed, 6), 100, 100);
    void *higher = NewSprite(surface, SolidPicture(20, 20, kGreen), 135, 135);
    void *elsewhere = NewSprite(surface, SolidPicture(20, 20, kBlue), 10, 150);
    Update(surface);
    repainted = true;
    RepaintTile(surface, 1, 1);
    Update(surface);
    EXPECT_EQ(
        CompareWithScene(surface, SceneOf(surface, {over, higher, elsewhere}, content), "repaint"),
        "");
}

// The tile repaint marked the sprite over it; the program then moves that
// sprite under one of higher priority before the frame.
TEST_F(ScrollingTest, SpriteMovedAfterATileRepaintStaysUnderHigherOnes) {
    void *surface = MakeTiledSurface(TileMarkings);
    void *marked = NewSprite(surface, SolidPicture(30, 30, kRed), 70, 70);
    void *higher = NewSprite(surface, FramedPicture(30, 30, kGreen, 4), 180, 40);
    Update(surface);
    RepaintTile(surface, 1, 1);
    Move(marked, 185, 45);
    Update(surface);
    EXPECT_EQ(ViewPixel(surface, 190, 50), kGreen);
    EXPECT_EQ(MatchesScene(surface, {marked, higher}, "moved_after_repaint"), "");
}

TEST_F(ScrollingTest, PaintTileHalfOutOfViewMarksTheVisibleCells) {
    const TileContent content = RepaintedTile(0, 0, {0, 0, 64, 64, kRed});
    void *surface = MakeTiledSurface(content);
    Update(surface);
    Scroll(surface, 32, 0);
    PaintWindow();
    repainted = true;
    RepaintTile(surface, 0, 0);
    Update(surface);
    EXPECT_EQ(ViewPixel(surface, 0, 0), kRed);
    EXPECT_EQ(ViewPixel(surface, 31, 63), kRed);
    EXPECT_EQ(ViewPixel(surface, 130, 10), kMarker);
    EXPECT_EQ(ViewPixel(surface, 10, 130), kMarker);
}

TEST_F(ScrollingTest, PaintTileBeforeBuffersDoesNothing) {
    void *surface = MakeTiledSurface(TileMarkings);
    RepaintTile(surface, 0, 0);
    EXPECT_TRUE(tileEvents.empty());
    EXPECT_EQ(Data(surface)->tileBuffer, nullptr);
}

struct FarTileCase {
    const char *name;
    int32_t tx, ty;
    bool raised;
};

// A tile far from the view is rendered and its event raised, and nothing of
// it reaches the view or the tile buffer, however far: a tile-buffer
// position past 16 bits must not wrap back onto the view.  A tile whose
// corner is no 32-bit world coordinate is not in the world at all.
const FarTileCase kFarTiles[] = {
    {"JustOutside", 6, 0, true},
    {"OneRingOf16BitsAway", 1024, 0, true},
    {"OneRingUpAndLeft", -1024, -1024, true},
    {"FarDown", 0, 1000000, true},
    {"EdgeOfTheWorld", (1 << 25) - 1, -(1 << 25), true},
    {"BeyondTheWorld", std::numeric_limits<int32_t>::max(), 0, false},
};

class FarTileTest : public ScrollingTest, public testing::WithParamInterface<FarTileCase> {};

TEST_P(FarTileTest, RaisesTheEventAndLeavesTheViewAlone) {
    const FarTileCase &row = GetParam();
    TileContent content = [&](int32_t tx, int32_t ty) {
        if (tx == row.tx && ty == row.ty) return std::vector<TileRect>{{0, 0, 64, 64, kRed}};
        return TileMarkings(tx, ty);
    };
    void *surface = MakeTiledSurface(content);
    // Wholly transparent and as large as the view: moving it away copies the
    // whole view back from the tile buffer.
    void *glass = NewSprite(surface, SolidPicture(256, 192, kWhite), 0, 0);
    Update(surface);
    tileEvents.clear();
    PaintWindow();
    RepaintTile(surface, row.tx, row.ty);
    Update(surface);
    if (row.raised) {
        EXPECT_EQ(tileEvents, (std::vector<TileEvent>{{row.tx, row.ty}}));
    } else {
        EXPECT_TRUE(tileEvents.empty());
    }
    for (int y = 0; y < 192; y += 3) {
        for (int x = 0; x < 256; x += 3) {
            ASSERT_EQ(ViewPixel(surface, x, y), kMarker) << "at (" << x << ", " << y << ")";
        }
    }
    Move(glass, 1000, 1000);
    Update(surface);
    EXPECT_EQ(CompareWithScene(surface, SceneOf(surface, {glass}, content),
                               std::string(row.name) + "_from_tiles"),
              "");
    // The tile buffer's margin, brought into view.
    Scroll(surface, -64, -64);
    EXPECT_EQ(CompareWithScene(surface, SceneOf(surface, {glass}, content), row.name), "");
}

INSTANTIATE_TEST_SUITE_P(Tiles, FarTileTest, testing::ValuesIn(kFarTiles), CaseName());

}  // namespace
}  // namespace composition_test
