// The canvas of a control and the copies through it into the window: at the
// control's position when the canvas was made, clipped by the source and by
// the window alone.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "tests/bitmap/bitmap_fixture.h"

namespace bitmap_test {
namespace {

using bitmap_test::PrintTo;

// White is left out because the windows start white, so every copied pixel differs from an
// untouched one.
constexpr Rgb kSourceColours[] = {kBlack, kRed, kGreen, kBlue, kYellow, kMagenta, kCyan};
constexpr int kWindowWidth = 200;
constexpr int kWindowHeight = 150;
constexpr int kSourceWidth = 64;
constexpr int kSourceHeight = 48;

// HostRect lists top before left and holds edges, not sizes: Bounds(20, 30, 64, 48) gives top 30,
// left 20, bottom 78, right 84.
HostRect Bounds(int left, int top, int width, int height) {
    return HostRect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                    static_cast<int16_t>(top + height), static_cast<int16_t>(left + width)};
}

struct CanvasCase {
    const char *name;
    HostRect control;                // where the control is when the canvas is made
    std::optional<HostRect> moveTo;  // where it is moved before the copy
    int sx, sy, w, h, dx, dy;
};

// PastTheControlsEdge draws from (36, 42) to beyond the control's end at (52, 54).
// PastTheWindowsEdge leaves 30 by 30 pixels visible. LeftOfTheWindow starts at (-20, -10), so
// window pixel (0, 0) shows source pixel (20, 10). SourceBeforeItsStart puts source pixel (0, 0)
// at (28, 36).
const CanvasCase canvasCases[] = {
    {"AtTheControlsCorner", Bounds(20, 30, 64, 48), {}, 0, 0, 64, 48, 0, 0},
    {"PartOfSourceInsideControl", Bounds(20, 30, 64, 48), {}, 10, 5, 20, 10, 30, 20},
    {"ControlMovedAfterwards", Bounds(20, 30, 64, 48), Bounds(100, 80, 64, 48), 0, 0, 64, 48, 0, 0},
    {"ControlResizedAfterwards", Bounds(20, 30, 64, 48), Bounds(20, 30, 16, 8), 0, 0, 64, 48, 0, 0},
    // Only the window clips: the copy may reach past the control's edges.
    {"PastTheControlsEdge", Bounds(20, 30, 32, 24), {}, 0, 0, 64, 48, 16, 12},
    {"PastTheWindowsEdge", Bounds(170, 120, 64, 48), {}, 0, 0, 64, 48, 0, 0},
    {"LeftOfTheWindow", Bounds(10, 10, 64, 48), {}, 0, 0, 64, 48, -30, -20},
    {"SourceBeforeItsStart", Bounds(20, 30, 64, 48), {}, -8, -6, 64, 48, 0, 0},
    {"SourcePastItsEnd", Bounds(20, 30, 64, 48), {}, 40, 30, 64, 48, 0, 0},
    {"NegativeSize", Bounds(20, 30, 64, 48), {}, 0, 0, -64, -48, 60, 40},
};

class CanvasCopy : public BitmapTest,
                   public testing::WithParamInterface<std::tuple<int, CanvasCase>> {};

TEST_P(CanvasCopy, DrawsWhereTheControlWas) {
    const auto [depth, row] = GetParam();
    void *window = NewWindow(kWindowWidth, kWindowHeight, kWhite);
    void *control = NewControl(window, row.control);
    ASSERT_NE(control, nullptr);
    Image picture = PatternImage(kSourceWidth, kSourceHeight, kSourceColours, 23);
    BitmapPtr source = FromImage(*picture, depth, false);
    CanvasPtr canvas(blitter.MakeCanvas(control));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(canvas, nullptr);
    // The move has to come after MakeCanvas and before the copy; otherwise the rows with moveTo
    // would not show that the canvas keeps the old position.
    if (row.moveTo) host.MoveControl(control, *row.moveTo);

    blitter.BlitToCanvas(source.get(), static_cast<int16_t>(row.sx), static_cast<int16_t>(row.sy),
                         static_cast<int16_t>(row.w), static_cast<int16_t>(row.h), canvas.get(),
                         static_cast<int16_t>(row.dx), static_cast<int16_t>(row.dy));

    Image expected = NewImage(kWindowWidth, kWindowHeight, kWhite);
    // The origin uses the control's first bounds even when it has moved: in ControlMovedAfterwards
    // the picture is still expected at (20, 30), not at (100, 80).
    const int originX = row.control.left + row.dx;
    const int originY = row.control.top + row.dy;
    // This model walks the block rather than the window, so a negative size runs no iteration and
    // expects an untouched window.
    for (int y = 0; y < row.h; ++y) {
        for (int x = 0; x < row.w; ++x) {
            const int sx = row.sx + x;
            const int sy = row.sy + y;
            if (sx < 0 || sy < 0 || sx >= kSourceWidth || sy >= kSourceHeight) continue;
            // Positions outside the window come here too, such as column -20 in LeftOfTheWindow;
            // the loop itself checks only the source's edges.
            expected->SetPixel(originX + x, originY + y, picture->Pixel(sx, sy));
        }
    }
    EXPECT_TRUE(
        SameImage(host.WindowSurface(window), *expected,
                  std::string("canvas ") + row.name + " at depth " + std::to_string(depth)));
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasCopy,
                         testing::Combine(testing::ValuesIn(kDepths),
                                          testing::ValuesIn(canvasCases)),
                         DepthCaseName<CanvasCase>);

using Canvas = BitmapTest;

TEST_F(Canvas, RecordsTheControlsBoundsWhenMade) {
    void *window = NewWindow(kWindowWidth, kWindowHeight, kWhite);
    void *control = NewControl(window, Bounds(20, 30, 64, 48));
    CanvasPtr canvas(blitter.MakeCanvas(control));
    ASSERT_NE(canvas, nullptr);
    // The new bounds differ from the old in all four values, so a canvas that looked at the
    // control again would fail each check below.
    host.MoveControl(control, Bounds(1, 2, 3, 4));
    EXPECT_EQ(canvas->left, 20);
    EXPECT_EQ(canvas->top, 30);
    EXPECT_EQ(canvas->width, 64);
    EXPECT_EQ(canvas->height, 48);
    // The canvas draws on the window, not on a surface of the control's own, which is why copies
    // can reach past the control.
    EXPECT_EQ(host.GraphicsTarget(canvas->graphics), window);
}

// Each canvas holds a reference of its own, which the fixture's ledger check
// finds still held if a destroyed canvas did not give it back.
TEST_F(Canvas, GivesItsGraphicsBack) {
    void *window = NewWindow(kWindowWidth, kWindowHeight, kWhite);
    void *control = NewControl(window, Bounds(0, 0, 10, 10));
    CanvasPtr first(blitter.MakeCanvas(control));
    CanvasPtr second(blitter.MakeCanvas(control));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->graphics, second->graphics);
    // Destroying both here lets TearDown's LeftOver find a graphics reference that was not
    // returned.
    second.reset();
    first.reset();
}

TEST_F(Canvas, NoneControlGivesNoCanvas) {
    // With no control there is nothing to own, so the raw result is compared without a CanvasPtr.
    EXPECT_EQ(blitter.MakeCanvas(nullptr), nullptr);
}

TEST_F(Canvas, NothingToCopyToOrFrom) {
    void *window = NewWindow(kWindowWidth, kWindowHeight, kWhite);
    void *control = NewControl(window, Bounds(20, 30, 64, 48));
    CanvasPtr canvas(blitter.MakeCanvas(control));
    BitmapPtr source = Solid(64, 48, 16, kRed);
    BitmapPtr noStorage = Blank(64, 48, 0);
    // Each call lacks one thing: the source, the canvas, or a source made with a usable depth. All
    // three must return without drawing, so the single comparison with a white window covers them
    // together.
    blitter.BlitToCanvas(nullptr, 0, 0, 64, 48, canvas.get(), 0, 0);
    blitter.BlitToCanvas(source.get(), 0, 0, 64, 48, nullptr, 0, 0);
    blitter.BlitToCanvas(noStorage.get(), 0, 0, 64, 48, canvas.get(), 0, 0);
    EXPECT_TRUE(SameImage(host.WindowSurface(window),
                          *NewImage(kWindowWidth, kWindowHeight, kWhite), "nothing copied"));
}

}  // namespace
}  // namespace bitmap_test
