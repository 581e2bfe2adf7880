// Tiles rendered through the program's PaintTile handler: the handler is
// handed the tile as the bitmap holds it and its drawing goes back into the
// bitmap, through one shared picture made at the depth of the bitmap that
// renders.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "tests/bitmap/bitmap_fixture.h"

namespace bitmap_test {
namespace {

using bitmap_test::PrintTo;

constexpr Rgb kBackdropColours[] = {kBlack, kRed, kGreen, kBlue, kYellow, kMagenta, kCyan};
constexpr int kTile = 64;
constexpr int kBufferWidth = 192;
constexpr int kBufferHeight = 128;

// The program's handler as the engine calls it: a plain function, which
// forwards to what the running test wants it to do.
using PaintTileBody = std::function<void(void *control, void *graphics, int32_t tx, int32_t ty)>;
PaintTileBody paintTileBody;
// The handler of a tile rendered from inside another tile's handler.
PaintTileBody innerPaintTileBody;

void PaintTile(void *control, void *graphics, int32_t tx, int32_t ty) {
    if (paintTileBody) paintTileBody(control, graphics, tx, ty);
}

void PaintInnerTile(void *control, void *graphics, int32_t tx, int32_t ty) {
    if (innerPaintTileBody) innerPaintTileBody(control, graphics, tx, ty);
}

void *Handler() {
    return reinterpret_cast<void *>(&PaintTile);
}
void *InnerHandler() {
    return reinterpret_cast<void *>(&PaintInnerTile);
}

class RenderTileTest : public BitmapTest {
  protected:
    void TearDown() override {
        paintTileBody = nullptr;
        innerPaintTileBody = nullptr;
        BitmapTest::TearDown();
    }

    emulator::PixelSurface &TilePicture(void *graphics) { return host.GraphicsSurface(graphics); }

    // Renders one tile with a handler that fills it with `colour`.
    void Paint(kestrune::OffscreenBitmap &bitmap, int x, int y, Rgb colour) {
        paintTileBody = [this, colour](void *, void *graphics, int32_t, int32_t) {
            TilePicture(graphics).Fill(colour);
        };
        bitmap.RenderTile(Handler(), nullptr, 0, 0, static_cast<int16_t>(x),
                          static_cast<int16_t>(y));
        paintTileBody = nullptr;
    }

    int dummyControl = 0;
};

bool InsideBuffer(int x, int y) {
    return x >= 0 && y >= 0 && x < kBufferWidth && y < kBufferHeight;
}

// What the handler of the round trip draws over the tile it is handed.
void DrawMarks(emulator::PixelSurface &tile) {
    tile.FillRect(8, 8, 20, 30, kBlue);
    tile.SetPixel(0, 0, kRed);
    tile.SetPixel(kTile - 1, kTile - 1, kYellow);
}

struct TileCase {
    const char *name;
    int x, y;
};

const TileCase tileCases[] = {
    {"AtTheCorner", 0, 0},
    {"SecondColumn", 64, 0},
    {"OffTheGrid", 37, 21},
    {"HangsOverLeft", -32, 16},
    {"HangsOverBottomRight", 160, 100},
    {"WhollyOutside", 300, 0},
};

class TileRoundTrip : public RenderTileTest,
                      public testing::WithParamInterface<std::tuple<int, TileCase>> {};

TEST_P(TileRoundTrip, HandlerGetsTheTileAndItsDrawingGoesBack) {
    const auto [depth, row] = GetParam();
    Image backdrop = PatternImage(kBufferWidth, kBufferHeight, kBackdropColours, 29);
    BitmapPtr buffer = FromImage(*backdrop, depth, false);
    ASSERT_NE(buffer, nullptr);

    int calls = 0;
    Image seen;
    paintTileBody = [&](void *control, void *graphics, int32_t tx, int32_t ty) {
        ++calls;
        EXPECT_EQ(control, &dummyControl);
        EXPECT_EQ(tx, 3);
        EXPECT_EQ(ty, -2);
        seen = Crop(TilePicture(graphics), 0, 0, kTile, kTile);
        DrawMarks(TilePicture(graphics));
    };
    buffer->RenderTile(Handler(), &dummyControl, 3, -2, static_cast<int16_t>(row.x),
                       static_cast<int16_t>(row.y));
    ASSERT_EQ(calls, 1);
    ASSERT_NE(seen, nullptr);

    // The handed tile, where it lies inside the bitmap; the rest of the
    // picture is the handler's to fill and is never drawn back.
    Image expectedSeen = Crop(*seen, 0, 0, kTile, kTile);
    Image drawn = Crop(*seen, 0, 0, kTile, kTile);
    Image expectedBuffer = Crop(*backdrop, 0, 0, kBufferWidth, kBufferHeight);
    for (int j = 0; j < kTile; ++j) {
        for (int i = 0; i < kTile; ++i) {
            if (InsideBuffer(row.x + i, row.y + j)) {
                expectedSeen->SetPixel(i, j, backdrop->Pixel(row.x + i, row.y + j));
            }
        }
    }
    DrawMarks(*drawn);
    for (int j = 0; j < kTile; ++j) {
        for (int i = 0; i < kTile; ++i) {
            expectedBuffer->SetPixel(row.x + i, row.y + j, drawn->Pixel(i, j));
        }
    }
    const std::string step = std::string(row.name) + " at depth " + std::to_string(depth) + ": ";
    EXPECT_TRUE(SameImage(*seen, *expectedSeen, step + "tile handed to PaintTile"));
    EXPECT_TRUE(SameImage(*ReadPixels(*buffer), *expectedBuffer, step + "drawing taken back"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TileRoundTrip,
                         testing::Combine(testing::ValuesIn(kDepths), testing::ValuesIn(tileCases)),
                         DepthCaseName<TileCase>);

TEST_F(RenderTileTest, WithoutHandlerNothingIsMadeOrDrawn) {
    BitmapPtr other = Blank(kTile, kTile, 16);
    Paint(*other, 0, 0, kRed);
    const std::vector<PluginPicture> before = PluginPictures();
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(before[0].depth, 16);

    Image backdrop = PatternImage(kBufferWidth, kBufferHeight, kBackdropColours, 31);
    BitmapPtr buffer = FromImage(*backdrop, 8, false);
    buffer->RenderTile(nullptr, &dummyControl, 0, 0, 0, 0);

    const std::vector<PluginPicture> after = PluginPictures();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].name, before[0].name) << "the shared picture was remade";
    EXPECT_EQ(after[0].depth, 16);
    EXPECT_TRUE(SameImage(*ReadPixels(*buffer), *backdrop, "tile without a handler"));
}

// Surfaces of different depths rendering in turn: every change of depth
// remakes the shared picture and gives the old one back; the same depth
// keeps it.
TEST_F(RenderTileTest, SharedPictureFollowsTheDepth) {
    BitmapPtr eight = Blank(kTile, kTile, 8);
    BitmapPtr sixteen = Blank(kTile, kTile, 16);
    ASSERT_NE(eight, nullptr);
    ASSERT_NE(sixteen, nullptr);
    struct Step {
        const char *name;
        kestrune::OffscreenBitmap *bitmap;
    };
    const Step steps[] = {{"depth 8", eight.get()},          {"depth 16", sixteen.get()},
                          {"depth 8 again", eight.get()},    {"depth 8 once more", eight.get()},
                          {"depth 16 again", sixteen.get()}, {"depth 8 last", eight.get()}};
    std::vector<PluginPicture> previous = PluginPictures();
    for (const Step &step : steps) {
        Paint(*step.bitmap, 0, 0, kGreen);
        const std::vector<PluginPicture> now = PluginPictures();
        ASSERT_EQ(now.size(), 1u) << step.name;
        EXPECT_EQ(now[0].depth, step.bitmap->depth) << step.name;
        const bool depthChanged = previous.empty() || previous[0].depth != now[0].depth;
        EXPECT_EQ(previous.empty() || previous[0].name != now[0].name, depthChanged)
            << step.name << ": " << (previous.empty() ? "" : previous[0].name) << " then "
            << now[0].name;
        EXPECT_EQ(ReferencesLeftOver(), "") << step.name;
        EXPECT_TRUE(SameImage(*ReadPixels(*step.bitmap), *NewImage(kTile, kTile, kGreen),
                              std::string("shared picture, ") + step.name));
        previous = now;
    }
}

// Program code in PaintTile may render tiles itself, of another bitmap or of
// the same one; the outer tile's picture must survive it.
struct NestingCase {
    const char *name;
    int outerDepth;
    int innerDepth;  // 0: the inner tile is another tile of the same bitmap
};

const NestingCase nestingCases[] = {
    {"OtherBitmapOtherDepth", 16, 8},
    {"OtherBitmapSameDepth", 16, 16},
    {"SameBitmap", 24, 0},
};

class NestedTile : public RenderTileTest, public testing::WithParamInterface<NestingCase> {};

TEST_P(NestedTile, InnerTileLeavesTheOuterOneAlone) {
    const NestingCase &row = GetParam();
    BitmapPtr outer = Blank(2 * kTile, kTile, row.outerDepth);
    BitmapPtr separate = row.innerDepth != 0 ? Blank(2 * kTile, kTile, row.innerDepth) : nullptr;
    kestrune::OffscreenBitmap *inner = separate ? separate.get() : outer.get();
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);

    innerPaintTileBody = [this](void *, void *innerGraphics, int32_t, int32_t) {
        TilePicture(innerGraphics).Fill(kBlue);
    };
    paintTileBody = [&](void *, void *outerGraphics, int32_t, int32_t) {
        TilePicture(outerGraphics).Fill(kYellow);
        inner->RenderTile(InnerHandler(), nullptr, 1, 0, kTile, 0);
        TilePicture(outerGraphics).FillRect(0, 0, 8, 8, kRed);
    };
    outer->RenderTile(Handler(), nullptr, 0, 0, 0, 0);

    Image expectedOuter = NewImage(2 * kTile, kTile, kBlack);
    expectedOuter->FillRect(0, 0, kTile, kTile, kYellow);
    expectedOuter->FillRect(0, 0, 8, 8, kRed);
    Image expectedInner = NewImage(2 * kTile, kTile, kBlack);
    expectedInner->FillRect(kTile, 0, kTile, kTile, kBlue);
    if (!separate) expectedOuter->FillRect(kTile, 0, kTile, kTile, kBlue);
    EXPECT_TRUE(SameImage(*ReadPixels(*outer), *expectedOuter, std::string(row.name) + ": outer"));
    if (separate) {
        EXPECT_TRUE(
            SameImage(*ReadPixels(*inner), *expectedInner, std::string(row.name) + ": inner"));
    }
    const std::vector<PluginPicture> pictures = PluginPictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].depth, row.outerDepth);
}

INSTANTIATE_TEST_SUITE_P(Cases, NestedTile, testing::ValuesIn(nestingCases), CaseName());

TEST_F(RenderTileTest, NoDeviceContextIsOpenWhileTheHandlerRuns) {
    BitmapPtr buffer = Blank(kTile, kTile, 16);
    Paint(*buffer, 0, 0, kRed);  // the shared picture at this depth exists from here
    const std::optional<GdiCounts> before = LiveGdiObjects();
    if (!before) GTEST_SKIP() << "the platform's own objects are not counted here";
    std::optional<GdiCounts> during;
    paintTileBody = [&](void *, void *, int32_t, int32_t) { during = LiveGdiObjects(); };
    buffer->RenderTile(Handler(), nullptr, 0, 0, 0, 0);
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(during->deviceContexts, before->deviceContexts);
    EXPECT_EQ(LiveGdiObjects(), before);
}

}  // namespace
}  // namespace bitmap_test
