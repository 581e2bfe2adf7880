// The surface's properties as a program sets and reads them: defaults, the
// Depth mapping, the bounds through the host, the one byte behind two
// names, the Backdrop's references, and design time, where nothing is built.
#include <algorithm>
#include <climits>

#include "sprite/offscreen_bitmap.h"
#include "tests/surface/surface_fixture.h"

namespace surface_test {
namespace {

using surface_test::PrintTo;

// Writes surface properties through the host and checks what follows in the value read back, the
// surface's own data, the host's rectangle and the window's pixels. MakeSurface alone gives a
// surface that has built no buffers, while SurfaceWithBuffers paints once so that they exist; a
// test picks one or the other to tell a write that is only stored from one that rebuilds. Rebuilds
// are seen as a rise in the PaintTile count, so a test reads TileRepaints before the write and
// again after it. The tables feed parameterized fixtures derived from this one, and the last
// fixture repeats the writes with the host's runtime option off.
class SurfaceProperties : public SurfaceTest {
  protected:
    // A surface with buffers, whose tile repaints are counted: a rebuild
    // repaints every tile.
    void *SurfaceWithBuffers() {
        void *surface = MakeSurface();
        host->SetHandler(surface, "PaintTile", [](void *, EventArgs) { return intptr_t{0}; });
        // The paint is the step that builds the buffers, so it has to come before any test that
        // expects a write to rebuild.
        host->PaintControl(surface);
        EXPECT_NE(Data(surface)->tileBuffer, nullptr);
        return surface;
    }
    // The count already includes the tiles of the first build, so only a comparison with an
    // earlier reading says anything about a later write.
    int TileRepaints(void *surface) { return host->EventRaises(surface, "PaintTile"); }
};

TEST_F(SurfaceProperties, NewControlStartsWithTheDocumentedDefaults) {
    void *surface = MakeSurface();
    EXPECT_EQ(host->GetInt(surface, "FrameSpeed"), 0);
    EXPECT_TRUE(host->GetBool(surface, "ClickToStop"));
    EXPECT_TRUE(host->GetBool(surface, "ClickToClose"));
    EXPECT_EQ(host->GetInt(surface, "Depth"), 8);
    EXPECT_EQ(host->GetInt(surface, "ScrollX"), 0);
    EXPECT_EQ(host->GetInt(surface, "ScrollY"), 0);
    EXPECT_EQ(host->GetObject(surface, "Backdrop"), nullptr);
    // Opened in a running program, but nothing is built before the first
    // paint, Run, Update or Scroll.
    const SurfaceData *data = Data(surface);
    // The blitter is there as soon as the control is open at run time, unlike the frame buffers;
    // the design-time test below expects it to be null.
    EXPECT_NE(data->blitter, nullptr);
    ExpectNoFrameBuffers(data);
    EXPECT_EQ(data->collision, nullptr) << "the program handles no Collision";
}

struct DepthCase {
    const char *name;
    int32_t written;
    int32_t read;
};

// The written value is rounded up to the next of 8, 16 and 32, and anything above 32 is held at
// 32. Zero and below read back as 0, so 1 gives 8 while -5 gives 0. The rows sit on both sides of
// each step, and the two extremes of int32_t catch arithmetic that would overflow.
const DepthCase depthCases[] = {
    {"OneIsEight", 1, 8},
    {"EightStays", 8, 8},
    {"NineIsSixteen", 9, 16},
    {"TwelveIsSixteen", 12, 16},
    {"SixteenStays", 16, 16},
    {"SeventeenIsThirtyTwo", 17, 32},
    {"ThirtyTwoStays", 32, 32},
    {"NinetyNineIsThirtyTwo", 99, 32},
    {"LargestIsThirtyTwo", INT32_MAX, 32},
    {"ZeroStays", 0, 0},
    {"MinusFiveIsZero", -5, 0},
    {"SmallestIsZero", INT32_MIN, 0},
};

class DepthMapping : public SurfaceProperties, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthMapping, ReadsBackTheMappedValue) {
    void *surface = MakeSurface();
    host->Set(surface, "Depth", GetParam().written);
    EXPECT_EQ(host->GetInt(surface, "Depth"), GetParam().read);
}

// With buffers, every depth the program may write is rebuilt at and drawn
// with, including 0, for which the platform gives no pixel storage at all.
TEST_P(DepthMapping, RebuildsAndDrawsAtTheMappedDepth) {
    // The buffers must exist before Depth is written; otherwise the write would only be stored,
    // and the later build would hide a fault in rebuilding.
    void *surface = SurfaceWithBuffers();
    NewSprite(surface, SolidPicture(16, 16, kRed), 4, 4);
    host->Set(surface, "Depth", GetParam().written);
    host->Call(surface, "Update");
    host->PaintControl(surface);
    // Fatal, because the next check reads through this pointer; a rebuild that failed at some
    // depth would leave nothing to read.
    ASSERT_NE(Data(surface)->backBuffer, nullptr);
    // The buffers hold at most 24 bits a pixel; sprite bitmaps keep 32.
    EXPECT_EQ(Data(surface)->backBuffer->depth, std::min(GetParam().read, 24));
}

INSTANTIATE_TEST_SUITE_P(Depths, DepthMapping, ::testing::ValuesIn(depthCases), CaseName());

struct DepthChange {
    const char *name;
    int32_t written;
    bool rebuilds;
};

// The surface starts at depth 8. Writing 5 maps to 8 again and must not rebuild, though the
// written number differs; 99 maps to 32 and must.
const DepthChange depthChanges[] = {
    {"SameValue", 8, false},
    {"MapsToTheSameValue", 5, false},
    {"NewValue", 16, true},
    {"NewLargerValue", 99, true},
};

class DepthRebuild : public SurfaceProperties, public ::testing::WithParamInterface<DepthChange> {};

TEST_P(DepthRebuild, RebuildsOnlyWhenTheMappedDepthChanges) {
    void *surface = SurfaceWithBuffers();
    int before = TileRepaints(surface);
    host->Set(surface, "Depth", GetParam().written);
    // Only a rise matters, not its size, so the test does not depend on how many tiles the surface
    // has.
    EXPECT_EQ(TileRepaints(surface) > before, GetParam().rebuilds);
}

INSTANTIATE_TEST_SUITE_P(Changes, DepthRebuild, ::testing::ValuesIn(depthChanges), CaseName());

// The other half of the rebuild rule: with no buffers yet, even a depth that differs from the
// default 8 must neither build them nor ask the program for a tile.
TEST_F(SurfaceProperties, DepthBeforeTheFirstBuildOnlyStores) {
    void *surface = MakeSurface();
    host->SetHandler(surface, "PaintTile", [](void *, EventArgs) { return intptr_t{0}; });
    host->Set(surface, "Depth", int32_t{16});
    EXPECT_EQ(Data(surface)->tileBuffer, nullptr);
    EXPECT_EQ(TileRepaints(surface), 0);
}

// One write to one property, with the whole rectangle expected afterwards, so that a setter that
// disturbs another edge is caught too.
struct BoundsCase {
    const char *name;
    const char *property;
    int32_t value;
    HostRect expected;  // top, left, bottom, right
};

// The surface starts at top 20, left 10, 256 x 192.
const BoundsCase boundsCases[] = {
    {"WidthZeroIgnored", "SurfaceWidth", 0, {20, 10, 212, 266}},
    {"WidthNegativeIgnored", "SurfaceWidth", -3, {20, 10, 212, 266}},
    {"WidthOnePassedOn", "SurfaceWidth", 1, {20, 10, 212, 11}},
    {"HeightZeroIgnored", "SurfaceHeight", 0, {20, 10, 212, 266}},
    {"HeightNegativeIgnored", "SurfaceHeight", -3, {20, 10, 212, 266}},
    {"HeightPassedOn", "SurfaceHeight", 100, {20, 10, 120, 266}},
    {"LeftNegativePassedOn", "SurfaceLeft", -10, {20, -10, 212, 246}},
    {"TopZeroPassedOn", "SurfaceTop", 0, {0, 10, 192, 266}},
    {"TopNegativePassedOn", "SurfaceTop", -7, {-7, 10, 185, 266}},
};

class SurfaceBounds : public SurfaceProperties, public ::testing::WithParamInterface<BoundsCase> {};

// Moving keeps the size and resizing keeps the top left corner. From left 10 and right 266,
// SurfaceLeft -10 gives right -10 + 256 = 246, while SurfaceWidth 1 gives right 10 + 1 = 11.
// Positions may be zero or negative; a width or height of zero or less leaves the rectangle as it
// was.
TEST_P(SurfaceBounds, SetterPassesOnAllButEmptySizes) {
    void *surface = MakeSurface({20, 10, 212, 266});
    host->Set(surface, GetParam().property, GetParam().value);
    HostRect bounds = host->ControlBounds(surface);
    const HostRect &expected = GetParam().expected;
    EXPECT_EQ(bounds.top, expected.top);
    EXPECT_EQ(bounds.left, expected.left);
    EXPECT_EQ(bounds.bottom, expected.bottom);
    EXPECT_EQ(bounds.right, expected.right);
    EXPECT_EQ(host->GetInt(surface, "SurfaceLeft"), expected.left);
    EXPECT_EQ(host->GetInt(surface, "SurfaceTop"), expected.top);
    EXPECT_EQ(host->GetInt(surface, "SurfaceWidth"), expected.right - expected.left);
    EXPECT_EQ(host->GetInt(surface, "SurfaceHeight"), expected.bottom - expected.top);
}

INSTANTIATE_TEST_SUITE_P(Edges, SurfaceBounds, ::testing::ValuesIn(boundsCases), CaseName());

TEST_F(SurfaceProperties, BoundsGetterReadsTheHostsRectangle) {
    void *surface = MakeSurface({20, 10, 212, 266});
    // The host moves the control here, with no setter involved, so a getter that answered from a
    // value kept at the last write would fail. The order is top, left, bottom, right, which makes
    // the width 100 - (-300) = 400 and the height 95 - (-5) = 100.
    host->MoveControl(surface, {-5, -300, 95, 100});
    EXPECT_EQ(host->GetInt(surface, "SurfaceLeft"), -300);
    EXPECT_EQ(host->GetInt(surface, "SurfaceTop"), -5);
    EXPECT_EQ(host->GetInt(surface, "SurfaceWidth"), 400);
    EXPECT_EQ(host->GetInt(surface, "SurfaceHeight"), 100);
}

struct ClickFlagCase {
    const char *name;
    const char *written;
    bool value;
};

const ClickFlagCase clickFlagCases[] = {
    {"ClickToCloseOff", "ClickToClose", false},
    {"ClickToStopOff", "ClickToStop", false},
    {"ClickToCloseOn", "ClickToClose", true},
    {"ClickToStopOn", "ClickToStop", true},
};

class ClickFlags : public SurfaceProperties, public ::testing::WithParamInterface<ClickFlagCase> {};

TEST_P(ClickFlags, BothNamesReadAndWriteOneByte) {
    void *surface = MakeSurface();
    host->Set(surface, "FrameSpeed", int32_t{-1});  // the neighbouring field, all bits set
    // Starts from the opposite value, so the write under test has to change the byte; without
    // this, the rows that write true would pass on the default alone.
    host->Set(surface, "ClickToStop", !GetParam().value);
    host->Set(surface, GetParam().written, GetParam().value);
    EXPECT_EQ(host->GetBool(surface, "ClickToStop"), GetParam().value);
    EXPECT_EQ(host->GetBool(surface, "ClickToClose"), GetParam().value);
    EXPECT_EQ(Data(surface)->clickToStop, GetParam().value ? 1 : 0);
    // A flag stored wider than its one byte would spill into the neighbour and clear some of its
    // bits, and -1 shows any cleared bit.
    EXPECT_EQ(host->GetInt(surface, "FrameSpeed"), -1);
}

INSTANTIATE_TEST_SUITE_P(Writes, ClickFlags, ::testing::ValuesIn(clickFlagCases), CaseName());

// Writing ScrollX and ScrollY changes the stored numbers and repaints no tile, even with the
// buffers in place. Negative positions are kept as written.
TEST_F(SurfaceProperties, ScrollPropertiesOnlyStore) {
    void *surface = SurfaceWithBuffers();
    int before = TileRepaints(surface);
    host->Set(surface, "ScrollX", int32_t{100});
    host->Set(surface, "ScrollY", int32_t{-40});
    EXPECT_EQ(host->GetInt(surface, "ScrollX"), 100);
    EXPECT_EQ(host->GetInt(surface, "ScrollY"), -40);
    EXPECT_EQ(Data(surface)->tileOriginX, 64);
    EXPECT_EQ(TileRepaints(surface), before);
}

// --- Backdrop ---------------------------------------------------------------

TEST_F(SurfaceProperties, BackdropBeforeTheFirstBuildOnlyStores) {
    void *surface = MakeSurface();
    void *picture = SolidPicture(64, 64, kRed);
    host->Set(surface, "Backdrop", picture);
    EXPECT_EQ(host->GetObject(surface, "Backdrop"), picture);
    EXPECT_EQ(Data(surface)->tileBuffer, nullptr);
    EXPECT_EQ(Data(surface)->backdropBitmap, nullptr);
    // The surface takes its reference at the write, not at the first build, so the picture cannot
    // go away in between.
    EXPECT_EQ(host->ledger().Find(picture)->pluginRefs, 1);
}

TEST_F(SurfaceProperties, BackdropWithBuffersRebuildsAndShows) {
    void *surface = SurfaceWithBuffers();
    host->Set(surface, "Backdrop", SolidPicture(64, 64, kRed));
    host->PaintControl(surface);
    EXPECT_EQ(host->WindowSurface(window).Pixel(100, 100), kRed);
    // A second picture of another size and colour: a rebuild that kept the first bitmap would
    // still show red at the same pixel.
    void *blue = SolidPicture(32, 32, kBlue);
    host->Set(surface, "Backdrop", blue);
    host->PaintControl(surface);
    EXPECT_EQ(host->WindowSurface(window).Pixel(100, 100), kBlue);
    EXPECT_NE(Data(surface)->backdropBitmap, nullptr);
}

TEST_F(SurfaceProperties, ReplacedBackdropGivesItsReferenceBack) {
    void *surface = SurfaceWithBuffers();
    void *red = SolidPicture(64, 64, kRed);
    host->Set(surface, "Backdrop", red);
    host->Set(surface, "Backdrop", SolidPicture(64, 64, kBlue));
    // The surface's reference to the old picture must be gone right after the replacing write,
    // without waiting for another paint.
    EXPECT_EQ(host->ledger().Find(red)->pluginRefs, 0);
    // The cast makes the Value hold an object pointer that is null, which is how a program clears
    // the backdrop; the bitmap made from it must go as well.
    host->Set(surface, "Backdrop", Value{static_cast<void *>(nullptr)});
    EXPECT_EQ(host->GetObject(surface, "Backdrop"), nullptr);
    EXPECT_EQ(Data(surface)->backdropBitmap, nullptr);
}

// The surface may hold the only reference to its backdrop; writing back the
// picture it already shows must not let that reference go first.
TEST_F(SurfaceProperties, BackdropAssignedToItselfStaysAlive) {
    void *surface = SurfaceWithBuffers();
    void *picture = host->NewPicture(64, 64);
    host->PictureSurface(picture).Fill(kGreen);
    host->Set(surface, "Backdrop", picture);
    // From here the surface's reference is the only one, so releasing the old picture before
    // retaining the new one would destroy the very picture being assigned.
    host->Release(picture);
    host->Set(surface, "Backdrop", host->GetObject(surface, "Backdrop"));
    ASSERT_TRUE(host->ledger().IsLive(picture));
    // Exactly one: a second reference would mean the old one was never given back.
    EXPECT_EQ(host->ledger().Find(picture)->pluginRefs, 1);
    host->PaintControl(surface);
    EXPECT_EQ(host->WindowSurface(window).Pixel(100, 100), kGreen);
}

// --- Design time ------------------------------------------------------------

class DesignTimeSurface : public SurfaceTest {
  protected:
    emulator::HostOptions Options() override { return {.runtime = false}; }
};

// Tries each way that would build or draw in a running program. The Depth and Backdrop writes are
// still stored and read back, but Scroll leaves ScrollX at 0 and neither event is raised.
TEST_F(DesignTimeSurface, DrawsNothingAndBuildsNothing) {
    void *surface = MakeSurface();
    host->SetHandler(surface, "PaintTile", [](void *, EventArgs) { return intptr_t{0}; });
    host->SetHandler(surface, "NextFrame", [](void *, EventArgs) { return intptr_t{0}; });
    void *backdrop = SolidPicture(64, 64, kRed);
    host->Set(surface, "Backdrop", backdrop);
    host->Set(surface, "Depth", int32_t{16});
    host->PaintControl(surface);
    host->Call(surface, "Update");
    host->Call(surface, "Scroll", {int32_t{64}, int32_t{0}});
    host->Call(surface, "PaintTile", {int32_t{0}, int32_t{0}});

    const SurfaceData *data = Data(surface);
    EXPECT_EQ(data->blitter, nullptr);
    EXPECT_EQ(data->backdropBitmap, nullptr);
    ExpectNoFrameBuffers(data);
    EXPECT_EQ(host->EventRaises(surface, "PaintTile"), 0);
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), 0);
    EXPECT_EQ(host->GetInt(surface, "Depth"), 16);
    EXPECT_EQ(host->GetObject(surface, "Backdrop"), backdrop);
    EXPECT_EQ(host->GetInt(surface, "ScrollX"), 0);
    emulator::PixelSurface &pixels = host->WindowSurface(window);
    // Samples every seventh pixel in both directions, and the fatal check stops at the first one
    // that is not white instead of reporting them all.
    for (int y = 0; y < pixels.height(); y += 7) {
        for (int x = 0; x < pixels.width(); x += 7) {
            ASSERT_EQ(pixels.Pixel(x, y), kWhite) << "at " << x << "," << y;
        }
    }
}

// In a running program the detector depends on whether Collision is handled; at design time a
// handler must make no difference.
TEST_F(DesignTimeSurface, HasNoDetectorEvenWhenTheProgramHandlesCollision) {
    void *surface = MakeCollidingSurface();
    EXPECT_EQ(Data(surface)->collision, nullptr);
}

TEST_F(DesignTimeSurface, SpritesAttachWithoutBitmaps) {
    void *surface = MakeSurface();
    void *sprite = NewSprite(surface, SolidPicture(8, 8, kRed), 1, 2);
    ASSERT_NE(sprite, nullptr);
    // Attaching still links the sprite to the surface's data; only the conversion of its picture
    // is left out.
    EXPECT_EQ(SpriteOf(sprite)->surface, Data(surface));
    EXPECT_EQ(SpriteOf(sprite)->bitmap, nullptr);
}

}  // namespace
}  // namespace surface_test
