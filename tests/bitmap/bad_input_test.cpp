// Bitmaps without pixel storage (depth 0, which a surface allows, a depth
// the layer has no layout for, no size) and none objects, in every role of
// every operation: each runs, draws nothing, reads nothing it should not,
// and keeps its references and GDI objects balanced.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "tests/bitmap/bitmap_fixture.h"

namespace bitmap_test {
namespace {

using bitmap_test::PrintTo;

// The side of the sprite, and the one asked for in the cases of Kind whose size is valid. A masked
// copy this large fits inside the 100 by 80 red bitmap, so wrongly drawn pixels would land where
// the test looks.
constexpr int kSize = 64;

// Three ways to end up without pixels: a depth of 0, a depth of 99, and a size that is zero or
// negative.
enum class Kind { BlankDepth0, MaskedPictureDepth0, PictureDepth99, BlankZeroWidth, BlankNegative };

struct KindCase {
    const char *name;
    Kind kind;
};

const KindCase kindCases[] = {
    {"BlankDepth0", Kind::BlankDepth0},         {"MaskedPictureDepth0", Kind::MaskedPictureDepth0},
    {"PictureDepth99", Kind::PictureDepth99},   {"BlankZeroWidth", Kind::BlankZeroWidth},
    {"BlankNegativeSize", Kind::BlankNegative},
};

// Global because the handler is handed over as a bare pointer, with no capture to carry a counter.
// Each parameterized test resets it before its operation.
int paintTileCalls = 0;
void CountPaintTile(void *, void *, int32_t, int32_t) {
    ++paintTileCalls;
}

// Everything an operation may be pointed at besides the bitmap under test:
// a red bitmap, a masked sprite, and a window reached through a canvas.
struct Scene {
    // Borrowed pointers: the smart pointers and the fixture of the running test own the objects
    // and outlive the operation.
    kestrune::Blitter *blitter;
    kestrune::OffscreenBitmap *bad;
    kestrune::OffscreenBitmap *red;
    kestrune::OffscreenBitmap *sprite;
    kestrune::ControlCanvas *canvas;
};

struct OperationCase {
    const char *name;
    std::function<void(const Scene &)> run;
};

// The tiled copies start at a negative source offset and ask for 150 pixels across, more than the
// 100 of the red bitmap, so both repeat and clipping are exercised along with the absent storage.
const OperationCase operationCases[] = {
    {"MaskedBlitFrom",
     [](const Scene &s) { s.blitter->MaskedBlit(s.bad, 0, 0, kSize, kSize, s.red, 0, 0); }},
    {"MaskedBlitInto",
     [](const Scene &s) { s.blitter->MaskedBlit(s.sprite, 0, 0, kSize, kSize, s.bad, 0, 0); }},
    {"MaskedBlitOntoItself",
     [](const Scene &s) { s.blitter->MaskedBlit(s.bad, 0, 0, kSize, kSize, s.bad, 5, 5); }},
    {"TiledBlitFrom",
     [](const Scene &s) { s.blitter->TiledBlit(s.bad, -10, -10, 150, 70, s.red, 0, 0); }},
    {"TiledBlitInto",
     [](const Scene &s) { s.blitter->TiledBlit(s.sprite, -10, -10, 150, 70, s.bad, 0, 0); }},
    {"BlitToCanvas",
     [](const Scene &s) { s.blitter->BlitToCanvas(s.bad, 0, 0, kSize, kSize, s.canvas, 0, 0); }},
    {"RenderTile",
     [](const Scene &s) {
         s.bad->RenderTile(reinterpret_cast<void *>(&CountPaintTile), nullptr, 0, 0, 0, 0);
     }},
    {"ScrollInPlace",
     [](const Scene &s) {
         // A shift by the full side of 64 would leave no overlap, while (-5, 3) would leave 59 by
         // 61 pixels to move, in opposite directions along the two axes.
         s.bad->ScrollInPlace(64, 0);
         s.bad->ScrollInPlace(-5, 3);
     }},
    {"IsOpaque",
     [](const Scene &s) {
         // Without a mask every position asked about counts as opaque, even (10, 10) in a bitmap
         // of width 0.
         EXPECT_TRUE(s.bad->IsOpaque(0, 0));
         EXPECT_TRUE(s.bad->IsOpaque(10, 10));
     }},
};

// Runs each kind against each operation, 5 times 9 or 45 tests, so a new entry in either table is
// combined with the whole of the other.
class WithoutStorage : public BitmapTest,
                       public testing::WithParamInterface<std::tuple<KindCase, OperationCase>> {
  protected:
    BitmapPtr Make(Kind kind) {
        switch (kind) {
            case Kind::BlankDepth0:
                return Blank(kSize, kSize, 0);
            case Kind::MaskedPictureDepth0:
                return FromPicture(SolidPicture(kSize, kSize, kWhite), 0, true);
            case Kind::PictureDepth99:
                return FromPicture(SolidPicture(kSize, kSize, kBlue), 99, true);
            case Kind::BlankZeroWidth:
                return Blank(0, kSize, 16);
            case Kind::BlankNegative:
                return Blank(-kSize, -kSize, 16);
        }
        // Reached only by a value outside the enumeration; the test's first assertion then stops
        // it.
        return nullptr;
    }
};

TEST_P(WithoutStorage, OperationDrawsNothing) {
    const auto [kind, operation] = GetParam();
    void *window = NewWindow(100, 80, kWhite);
    void *control = NewControl(window, HostRect{0, 0, 80, 100});
    CanvasPtr canvas(blitter.MakeCanvas(control));
    BitmapPtr bad = Make(kind.kind);
    BitmapPtr red = Solid(100, 80, 16, kRed);
    BitmapPtr sprite = FromImage(*NewImage(kSize, kSize, kGreen), 16, true);
    // The object must exist yet hold no pixels. These two are assertions that end the test, since
    // an operation on a bitmap with storage would prove nothing here.
    ASSERT_NE(bad, nullptr);
    ASSERT_EQ(bad->pixels, nullptr);
    EXPECT_EQ(bad->mask, nullptr);
    paintTileCalls = 0;

    operation.run(Scene{&blitter, bad.get(), red.get(), sprite.get(), canvas.get()});

    const std::string step = std::string(kind.name) + " " + operation.name;
    EXPECT_EQ(paintTileCalls, 0) << step;
    // Checked after every operation, also those that never name the red bitmap, so stray drawing
    // shows up too.
    EXPECT_TRUE(SameImage(*ReadPixels(*red), *NewImage(100, 80, kRed), step + ": red bitmap"));
    EXPECT_TRUE(
        SameImage(host.WindowSurface(window), *NewImage(100, 80, kWhite), step + ": window"));
}

// The two names joined give the test's suffix, such as BlankDepth0_RenderTile. GoogleTest accepts
// only letters, digits and underscores there and needs each suffix to be unique.
INSTANTIATE_TEST_SUITE_P(Cases, WithoutStorage,
                         testing::Combine(testing::ValuesIn(kindCases),
                                          testing::ValuesIn(operationCases)),
                         [](const auto &entry) {
                             return std::string(std::get<0>(entry.param).name) + "_" +
                                    std::get<1>(entry.param).name;
                         });

using NoneObjects = BitmapTest;

TEST_F(NoneObjects, CopiesWithNoneBitmapsDoNothing) {
    BitmapPtr red = Solid(40, 30, 8, kRed);
    blitter.MaskedBlit(nullptr, 0, 0, 10, 10, red.get(), 0, 0);
    blitter.MaskedBlit(red.get(), 0, 0, 10, 10, nullptr, 0, 0);
    blitter.TiledBlit(nullptr, 0, 0, 40, 30, red.get(), 0, 0);
    blitter.TiledBlit(red.get(), 0, 0, 40, 30, nullptr, 0, 0);
    blitter.BlitToCanvas(red.get(), 0, 0, 10, 10, nullptr, 0, 0);
    // Only the two copies from a null source could have changed the red bitmap; for the other
    // three, returning normally is the check.
    EXPECT_TRUE(SameImage(*ReadPixels(*red), *NewImage(40, 30, kRed), "after copies with none"));
}

}  // namespace
}  // namespace bitmap_test
