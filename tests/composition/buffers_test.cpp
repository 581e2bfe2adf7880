// The surface's buffers: their geometry, the tiles of a full repaint, the
// backdrop's repeat over the world, and when they are rebuilt.
#include "sprite/offscreen_bitmap.h"
#include "tests/composition/composition_fixture.h"

namespace composition_test {
namespace {

class BuffersTest : public CompositionTest {};

// ---- Geometry ----------------------------------------------------------------

struct GeometryCase {
    const char *name;
    HostRect bounds;
    int backWidth, backHeight;
    int tileWidth, tileHeight;
    int cellCols, cellRows;
};

// Tile buffer: the view rounded up to tiles plus two; cells of 128 pixels,
// the last ones reaching past the view.  A side the host cannot give takes
// the control's default size; one beyond 16-bit bitmap coordinates is cut.
const GeometryCase kGeometry[] = {
    {"DefaultSize", {0, 0, 192, 256}, 256, 192, 384, 320, 2, 2},
    {"ThreeHundredByTwoHundred", {0, 0, 200, 300}, 300, 200, 448, 384, 3, 2},
    {"OnePixel", {5, 5, 6, 6}, 1, 1, 192, 192, 1, 1},
    {"ExactTiles", {0, 0, 128, 128}, 128, 128, 256, 256, 1, 1},
    {"OneOverATile", {0, 0, 65, 129}, 129, 65, 320, 256, 2, 1},
    {"ControlAwayFromCorner", {20, 30, 120, 190}, 160, 100, 320, 256, 2, 1},
    {"NoBoundsFromHost", {0, 0, 0, 0}, 256, 192, 384, 320, 2, 2},
    {"BoundsWrongWayRound", {100, 200, 50, 20}, 256, 192, 384, 320, 2, 2},
};

class GeometryTest : public BuffersTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, BuffersAndGridFollowTheControlSize) {
    const GeometryCase &row = GetParam();
    void *surface = MakeSurface(row.bounds);
    Update(surface);
    const SurfaceData *data = Data(surface);
    ASSERT_NE(data->backBuffer, nullptr);
    ASSERT_NE(data->tileBuffer, nullptr);
    ASSERT_NE(data->dirty.cells, nullptr);
    EXPECT_EQ(data->backBuffer->width, row.backWidth);
    EXPECT_EQ(data->backBuffer->height, row.backHeight);
    EXPECT_EQ(data->tileBuffer->width, row.tileWidth);
    EXPECT_EQ(data->tileBuffer->height, row.tileHeight);
    EXPECT_EQ(data->dirty.cols, row.cellCols);
    EXPECT_EQ(data->dirty.rows, row.cellRows);
    EXPECT_EQ(data->tileOriginX, 64);
    EXPECT_EQ(data->tileOriginY, 64);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GeometryTest, testing::ValuesIn(kGeometry), CaseName());

// A control the host cannot measure gets working buffers, but the window
// copies, clipped to its real (empty) size, must not draw anywhere.
TEST_F(BuffersTest, ControlWithoutBoundsDrawsNothingIntoTheWindow) {
    void *surface = MakeTiledSurface(TileMarkings, {0, 0, 0, 0});
    NewSprite(surface, SolidPicture(20, 20, kRed), 5, 5);
    PaintWindow();
    Update(surface);
    host->PaintControl(surface);
    Scroll(surface, 70, 10);
    const emulator::PixelSurface &pixels = host->WindowSurface(window);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            ASSERT_EQ(pixels.Pixel(x, y), kMarker) << "at (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(tileEvents.size(), 42u + 6u);  // the default view's tiles, one column more
}

// The largest rectangle the host can give: the view is cut so that every
// bitmap coordinate still fits in 16 bits, and at depth 32 the platform
// refuses the pixel storage; composing, scrolling and painting on bitmaps
// without pixels must still be safe.
TEST_F(BuffersTest, LargestControlIsCutAndStaysSafe) {
    void *surface = MakeSurface({-32768, -32768, 32767, 32767});
    host->Set(surface, "Depth", int32_t{32});
    void *sprite = NewSprite(surface, SolidPicture(20, 20, kRed), 100, 100);
    Update(surface);
    const SurfaceData *data = Data(surface);
    ASSERT_NE(data->backBuffer, nullptr);
    EXPECT_EQ(data->backBuffer->width, 32512);
    EXPECT_EQ(data->tileBuffer->width, 32640);
    EXPECT_EQ(data->dirty.cols, 254);
    Move(sprite, 32000, 200);
    Scroll(surface, 700, -300);
    RepaintTile(surface, 3, 3);
    Update(surface);
    host->PaintControl(surface);
    EXPECT_GE(data->tileOriginX, 0);
    EXPECT_LE(data->tileOriginX, 128);
}

// ---- The full repaint ------------------------------------------------------------

TEST_F(BuffersTest, FullRepaintRaisesPaintTileRowByRowFromTheTop) {
    void *surface = MakeTiledSurface({});
    Update(surface);
    std::vector<TileEvent> expected;
    for (int32_t ty = -1; ty <= 4; ++ty) {
        for (int32_t tx = -1; tx <= 5; ++tx) expected.push_back({tx, ty});
    }
    EXPECT_EQ(tileEvents, expected) << Describe(tileEvents);
}

TEST_F(BuffersTest, FirstFrameShowsBackdropAndTilesEverywhere) {
    void *surface = MakeTiledSurface(TileMarkings);
    void *backdrop = SolidPicture(100, 70, kBlue);
    host->PictureSurface(backdrop).FillRect(0, 0, 30, 20, kYellow);
    host->Set(surface, "Backdrop", backdrop);
    PaintWindow();
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {}, "first_frame"), "");
}

// ---- The backdrop's repeat -----------------------------------------------------------

struct RepeatCase {
    const char *name;
    int32_t scrollX, scrollY;  // reached with Scroll
    int viewX, viewY;          // where the world point lies in the view
};

// A 100 x 100 backdrop: every world point at a multiple of 100 shows its
// top-left pixel, on both sides of the world's origin, and far out where a
// 16-bit world coordinate would have wrapped.
const RepeatCase kRepeats[] = {
    {"WorldOrigin", 0, 0, 0, 0},
    {"OneBackdropRight", 0, 0, 100, 0},
    {"OneBackdropUpAndLeft", -100, -100, 0, 0},
    {"TwoBackdropsDownRight", 0, 0, 200, 100},
    {"FortyThousandRight", 40000, 0, 0, 0},
    {"FortyThousandUp", 0, -40000, 0, 0},
    {"PastTheWholeRingOf16Bits", 70000, 70000, 0, 0},
};

class BackdropRepeatTest : public BuffersTest, public testing::WithParamInterface<RepeatCase> {};

TEST_P(BackdropRepeatTest, WorldMultiplesOfTheSizeShowTheTopLeftPixel) {
    const RepeatCase &row = GetParam();
    void *surface = MakeSurface();
    host->Set(surface, "Depth", int32_t{32});
    void *backdrop = SolidPicture(100, 100, kBlue);
    host->PictureSurface(backdrop).SetPixel(0, 0, kRed);
    host->Set(surface, "Backdrop", backdrop);
    Update(surface);
    if (row.scrollX != 0 || row.scrollY != 0) Scroll(surface, row.scrollX, row.scrollY);
    EXPECT_EQ(ViewPixel(surface, row.viewX, row.viewY), kRed);
    EXPECT_EQ(ViewPixel(surface, row.viewX + 1, row.viewY), kBlue);
    EXPECT_EQ(CompareWithScene(surface, SceneOf(surface, {}, {}), row.name), "");
}

INSTANTIATE_TEST_SUITE_P(Places, BackdropRepeatTest, testing::ValuesIn(kRepeats), CaseName());

// ---- When the buffers are rebuilt --------------------------------------------------

TEST_F(BuffersTest, SecondEnsureRebuildsNothing) {
    void *surface = MakeTiledSurface({});
    Update(surface);
    const SurfaceData *data = Data(surface);
    const void *back = data->backBuffer;
    const void *tiles = data->tileBuffer;
    const size_t events = tileEvents.size();
    Update(surface);
    host->PaintControl(surface);
    EXPECT_EQ(tileEvents.size(), events);
    EXPECT_EQ(data->backBuffer, back);
    EXPECT_EQ(data->tileBuffer, tiles);
}

// After a resize the next frame rebuilds at the new size, copies the whole
// view (every cell set) and draws every visible sprite again over the new
// backdrop.
TEST_F(BuffersTest, ResizeRebuildsSetsEveryCellAndRedrawsVisibleSprites) {
    void *surface = MakeTiledSurface(TileMarkings);
    void *shown = NewSprite(surface, FramedPicture(30, 30, kRed, 3), 40, 40);
    void *hidden = NewSprite(surface, SolidPicture(30, 30, kGreen), 1000, 40);
    Update(surface);
    host->MoveControl(surface, {0, 0, 200, 300});
    PaintWindow();
    tileEvents.clear();
    Update(surface);
    const SurfaceData *data = Data(surface);
    EXPECT_EQ(data->tileBuffer->width, 448);
    EXPECT_EQ(tileEvents.size(), 8u * 7u);  // tiles x -1..6, y -1..5
    EXPECT_EQ(MatchesScene(surface, {shown, hidden}, "after_resize"), "");
}

// A paint right after a resize shows the new backdrop alone; the sprites
// come with the next frame.
TEST_F(BuffersTest, PaintAfterResizeShowsBackdropWithoutSprites) {
    void *surface = MakeTiledSurface(TileMarkings);
    void *sprite = NewSprite(surface, SolidPicture(30, 30, kRed), 40, 40);
    Update(surface);
    host->MoveControl(surface, {0, 0, 200, 300});
    host->PaintControl(surface);
    EXPECT_EQ(MatchesScene(surface, {}, "paint_after_resize"), "");
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {sprite}, "frame_after_paint"), "");
}

TEST_F(BuffersTest, NewBackdropAtRunTimeRebuildsAtOnce) {
    void *surface = MakeTiledSurface(TileMarkings);
    void *sprite = NewSprite(surface, FramedPicture(30, 30, kRed, 3), 40, 40);
    Update(surface);
    tileEvents.clear();
    void *backdrop = SolidPicture(64, 64, kGreen);
    host->PictureSurface(backdrop).FillRect(0, 0, 10, 10, kYellow);
    host->Set(surface, "Backdrop", backdrop);
    EXPECT_EQ(tileEvents.size(), 42u);
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {sprite}, "new_backdrop"), "");
}

struct KeptDepthCase {
    const char *name;
    int32_t before, after;  // Depth when the picture is first shown, and then
    Rgb colour;             // of both pictures
    Rgb kept;               // shown by the picture converted before the change
    Rgb fresh;              // by one first shown after it; red: a hole
};

// A picture already shown keeps the holes of its first depth, but every
// pixel reaches the window through buffers at the new depth: near white
// that stayed opaque at 32 bits turns white at 8 and 16 bits, and still
// covers what lies below.
const KeptDepthCase kKeptDepths[] = {
    {"NearWhiteFrom32To8", 32, 8, {250, 250, 250}, kWhite, kRed},
    {"NearWhiteFrom32To16", 32, 16, {250, 250, 250}, kWhite, kRed},
    {"NearWhiteFrom8To32", 8, 32, {250, 250, 250}, kRed, {250, 250, 250}},
    {"PaletteLevelsFrom8To16", 8, 16, {51, 102, 153}, {49, 99, 156}, {49, 99, 156}},
    {"FiveBitsFrom16To8", 16, 8, {24, 23, 130}, {51, 0, 153}, {51, 0, 153}},
    // Depth 0 gives bitmaps without pixels, which draw nothing ever after.
    {"NothingFrom0To8", 0, 8, kGreen, kRed, kGreen},
};

class KeptDepthTest : public BuffersTest, public testing::WithParamInterface<KeptDepthCase> {};

TEST_P(KeptDepthTest, KeepsTheFirstDepthsHolesAndShowsTheNewDepthsColours) {
    const KeptDepthCase &row = GetParam();
    void *surface = MakeSurface();
    host->Set(surface, "Depth", row.before);
    host->Set(surface, "Backdrop", SolidPicture(64, 64, kRed));
    void *kept = NewSprite(surface, SolidPicture(20, 20, row.colour), 10, 10);
    Update(surface);
    host->Set(surface, "Depth", row.after);
    void *fresh = NewSprite(surface, SolidPicture(20, 20, row.colour), 50, 10);
    Update(surface);
    EXPECT_EQ(ViewPixel(surface, 15, 15), row.kept);
    EXPECT_EQ(ViewPixel(surface, 55, 15), row.fresh);
    ReferenceScene scene = SceneOf(surface, {kept, fresh}, {});
    scene.sprites[0].depth = row.before;
    if (row.before == 0) scene.sprites[0].picture = nullptr;
    EXPECT_EQ(CompareWithScene(surface, scene, row.name), "");
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptDepthTest, testing::ValuesIn(kKeptDepths), CaseName());

// ---- A control that shrinks and grows back -------------------------------------------

struct RegrowCase {
    const char *name;
    HostRect shrunk;  // the bounds for one frame
    bool insideRun;   // the frames come from NextFrame, which keeps the buffers
};

const RegrowCase kRegrows[] = {
    {"EmptyByUpdate", {0, 0, 0, 0}, false},
    {"EmptyInsideRun", {0, 0, 0, 0}, true},
    {"NoWidthInsideRun", {0, 0, 192, 0}, true},
    {"SmallerInsideRun", {0, 0, 96, 100}, true},
};

class RegrowTest : public BuffersTest, public testing::WithParamInterface<RegrowCase> {};

// What the window lost while the control was smaller comes back with the
// first frame at the old size again, whether or not the buffers were rebuilt.
TEST_P(RegrowTest, FirstFrameBackShowsTheWholeView) {
    const RegrowCase &row = GetParam();
    void *surface = MakeTiledSurface(TileMarkings);
    void *sprite = NewSprite(surface, FramedPicture(30, 30, kRed, 3), 150, 120);
    Update(surface);
    auto shrink = [&] { host->MoveControl(surface, row.shrunk); };
    auto growBack = [&] {
        PaintWindow();
        host->MoveControl(surface, kDefaultBounds);
    };
    if (row.insideRun) {
        int frames = 0;
        host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
            ++frames;
            if (frames == 2) shrink();
            if (frames == 3) growBack();
            if (frames == 4) host->Call(surface, "Stop");
            return intptr_t{0};
        });
        host->Call(surface, "Run");
    } else {
        shrink();
        Update(surface);
        growBack();
        Update(surface);
    }
    EXPECT_EQ(MatchesScene(surface, {sprite}, std::string("regrown_") + row.name), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, RegrowTest, testing::ValuesIn(kRegrows), CaseName());

}  // namespace
}  // namespace composition_test
