/*
 * Checks how many cells CellChangeCounter reports after a surface is altered. Each case starts
 * from a one-colour window, hands it to Reset as the picture to compare with, applies its change
 * and calls Count twice: the first call must give the expected number, the second zero. The cases
 * sit on both sides of a cell border, in the cut-off corner cell and outside the view.
 */
#include <gtest/gtest.h>

#include <functional>

#include "player/frame_stats.h"
#include "tests/player/case_name.h"

namespace player {
namespace {

// A 400 x 300 window with a 300 x 200 view at (40, 30): three columns of
// cells (the last one 44 pixels wide) and two rows (the last one 72 high).
constexpr int kViewLeft = 40, kViewTop = 30, kViewWidth = 300, kViewHeight = 200;

struct CellCase {
    const char *name;
    std::function<void(emulator::PixelSurface &)> change;
    int expected;
};

class CellChanges : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellChanges, CountsTheCellsThatLookDifferent) {
    // The changes paint colours other than this one, so a painted pixel really differs from the
    // starting picture.
    emulator::PixelSurface window(400, 300, {10, 20, 30});
    CellChangeCounter counter(kViewLeft, kViewTop, kViewWidth, kViewHeight);
    EXPECT_EQ(counter.columns() * counter.rows(), 6);
    counter.Reset(window);
    GetParam().change(window);
    EXPECT_EQ(counter.Count(window), GetParam().expected);
    EXPECT_EQ(counter.Count(window), 0) << "the second look counts from the first";
}

// Takes view coordinates, so a case can speak of cells without the offset: (128, 0) becomes window
// pixel (168, 30).
void At(emulator::PixelSurface &window, int viewX, int viewY) {
    window.SetPixel(kViewLeft + viewX, kViewTop + viewY, {200, 0, 0});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CellChanges,
    ::testing::Values(
        CellCase{"nothing", [](emulator::PixelSurface &) {}, 0},
        CellCase{"first_pixel", [](emulator::PixelSurface &w) { At(w, 0, 0); }, 1},
        CellCase{"last_pixel_of_the_first_cell", [](emulator::PixelSurface &w) { At(w, 127, 127); },
                 1},
        CellCase{"first_pixel_of_the_next_cell", [](emulator::PixelSurface &w) { At(w, 128, 0); },
                 1},
        CellCase{"two_pixels_in_one_cell",
                 [](emulator::PixelSurface &w) {
                     // Both points lie below 128 in x and y, so a counter of pixels instead of
                     // cells would give 2.
                     At(w, 3, 3);
                     At(w, 100, 90);
                 },
                 1},
        CellCase{"a_line_across_two_cells",
                 [](emulator::PixelSurface &w) {
                     // View columns 120 to 139 straddle the border at 128: eight pixels fall in
                     // the first cell, twelve in the second.
                     w.FillRect(kViewLeft + 120, kViewTop + 10, 20, 1, {0, 0, 0});
                 },
                 2},
        CellCase{"corner_of_the_narrow_last_cell",
                 [](emulator::PixelSurface &w) { At(w, kViewWidth - 1, kViewHeight - 1); }, 1},
        CellCase{"the_whole_view",
                 [](emulator::PixelSurface &w) {
                     w.Fill({1, 2, 3});
                 },
                 6},
        CellCase{"outside_the_view_only",
                 [](emulator::PixelSurface &w) {
                     // The strips end right at the view's edges: columns 0 to 39, columns 340 to
                     // 399 and rows 230 to 299.
                     w.FillRect(0, 0, kViewLeft, 300, {0, 0, 0});
                     w.FillRect(kViewLeft + kViewWidth, 0, 60, 300, {0, 0, 0});
                     w.FillRect(0, kViewTop + kViewHeight, 400, 70, {0, 0, 0});
                 },
                 0}),
    player_testing::CaseName());

}  // namespace
}  // namespace player
