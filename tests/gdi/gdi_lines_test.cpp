// Lines with the default pen: one black pixel, the end point left out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "tests/gdi/gdi_fixtures.h"

namespace gdi_test {
namespace {

using Point = std::pair<int, int>;

// The pixels of a horizontal, vertical or 45-degree segment without its end.
void AddStraightSegment(std::set<Point> &points, Point from, Point to) {
    // Each step is -1, 0 or 1: from {209, 20} to {10, 219} it is -1 across and 1 down, which
    // reaches the end after 199 steps.
    const int stepX = (to.first > from.first) - (to.first < from.first);
    const int stepY = (to.second > from.second) - (to.second < from.second);
    // The loop stops on meeting the end exactly, so unequal non-zero distances, such as {0, 0} to
    // {4, 2}, would step past it and run on. Equal ends add nothing.
    for (Point p = from; p != to; p = {p.first + stepX, p.second + stepY}) points.insert(p);
}

// A white 24-bit bitmap with its device context.
struct WhiteCanvas {
    // The height is negated to make the bitmap top-down, while the positive value is kept for the
    // loops and the fill.
    WhiteCanvas(int canvasWidth, int canvasHeight, int bitsPerPixel = 24)
        : bitmap(MakeDib(canvasWidth, -canvasHeight, bitsPerPixel)),
          dc(bitmap.get()),
          width(canvasWidth),
          height(canvasHeight) {
        // The fill covers row padding too. All ones is white at 24 bits, but at 8 bits it is an
        // index into the colour table.
        std::memset(bitmap.bits(), 0xFF, RowBytes(width, bitsPerPixel) * height);
    }

    std::set<Point> BlackPixels() const {
        std::set<Point> points;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Reading through the device context gives a colour at any depth, so the same scan
                // serves indexed and direct formats.
                if (GetPixel(dc.get(), x, y) == RGB(0, 0, 0)) points.insert({x, y});
            }
        }
        return points;
    }

    // The bitmap must be declared before the device context: members are initialised in this
    // order, and the context is built from the bitmap's handle. Destruction runs in reverse, so
    // the context goes first.
    Bitmap bitmap;
    SelectedDc dc;
    int width;
    int height;
};

// Seven segments from eight points: top, right, bottom and left sides, one diagonal, the right
// side again, then the other diagonal. The square spans 199 pixels both ways, so the diagonals are
// exactly 45 degrees and AddStraightSegment can model them.
TEST(GdiLines, PlaceholderOutlineWithBothDiagonals) {
    WhiteCanvas canvas(240, 240);
    const Point path[] = {{10, 20}, {209, 20},  {209, 219}, {10, 219},
                          {10, 20}, {209, 219}, {209, 20},  {10, 219}};
    ASSERT_TRUE(MoveToEx(canvas.dc.get(), path[0].first, path[0].second, nullptr));
    std::set<Point> expected;
    // Only the first point needs a move, as each LineTo starts where the one before it ended.
    for (size_t i = 1; i < std::size(path); ++i) {
        ASSERT_TRUE(LineTo(canvas.dc.get(), path[i].first, path[i].second));
        AddStraightSegment(expected, path[i - 1], path[i]);
    }
    EXPECT_EQ(canvas.BlackPixels(), expected);
    EXPECT_EQ(expected.count({10, 219}), 1u) << "the last end point is drawn by the segment before";
    // The current position is the end point even though the last segment leaves that pixel out;
    // MoveToEx hands it back as the previous position.
    POINT last{};
    MoveToEx(canvas.dc.get(), 0, 0, &last);
    EXPECT_EQ(last.x, 10);
    EXPECT_EQ(last.y, 219);
}

struct LineCase {
    const char *name;
    Point from;
    Point to;
    std::set<Point> expected;
};

class GdiLine : public ::testing::TestWithParam<LineCase> {};

// Pixels are those of an 8 by 8 canvas. In FiveToTwo, y is 0, 0.4, 0.8, 1.2 and 1.6, which rounds
// to 0, 0, 1, 1 and 2. The ends of FarOffEnds lie 4000000000 apart, more than a signed 32-bit
// difference can hold.
const LineCase kLines[] = {
    {"EndPointLeftOut", {2, 3}, {5, 3}, {{2, 3}, {3, 3}, {4, 3}}},
    {"Leftwards", {5, 3}, {2, 3}, {{5, 3}, {4, 3}, {3, 3}}},
    {"Upwards", {1, 4}, {1, 1}, {{1, 4}, {1, 3}, {1, 2}}},
    {"DiagonalUpLeft", {4, 4}, {1, 1}, {{4, 4}, {3, 3}, {2, 2}}},
    {"ZeroLength", {3, 3}, {3, 3}, {}},
    {"OneStep", {3, 3}, {4, 3}, {{3, 3}}},
    // Two to one: the minor coordinate is exactly halfway at odd steps, and
    // goes to the lower value whichever way the line runs (as Windows draws).
    {"ShallowSlope", {0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
    {"ShallowSlopeUpwards", {0, 3}, {4, 1}, {{0, 3}, {1, 2}, {2, 2}, {3, 1}}},
    {"ShallowSlopeLeftwards", {4, 0}, {0, 2}, {{4, 0}, {3, 0}, {2, 1}, {1, 1}}},
    {"SteepSlope", {0, 0}, {2, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
    {"SteepSlopeLeftwards", {2, 0}, {0, 4}, {{2, 0}, {1, 1}, {1, 2}, {0, 3}}},
    {"FiveToTwo", {0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
    {"ClippedAtTheLeft", {-3, 2}, {2, 2}, {{0, 2}, {1, 2}}},
    {"ClippedDiagonal", {-2, -2}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
    {"WhollyOutside", {-5, 2}, {-1, 2}, {}},
    {"FarOffEnds",
     {-2000000000, 5},
     {2000000000, 5},
     {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
};

TEST_P(GdiLine, DrawsTheExpectedPixels) {
    WhiteCanvas canvas(8, 8);
    const LineCase &line = GetParam();
    MoveToEx(canvas.dc.get(), line.from.first, line.from.second, nullptr);
    // Success is expected even when no pixel is drawn, as for ZeroLength and WhollyOutside.
    EXPECT_TRUE(LineTo(canvas.dc.get(), line.to.first, line.to.second));
    EXPECT_EQ(canvas.BlackPixels(), line.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiLine, ::testing::ValuesIn(kLines),
                         [](const auto &test) { return std::string(test.param.name); });

struct PenDepth {
    const char *name;
    int bitsPerPixel;
};

class GdiPenAtDepth : public ::testing::TestWithParam<PenDepth> {};

TEST_P(GdiPenAtDepth, DrawsBlack) {
    WhiteCanvas canvas(16, 4, GetParam().bitsPerPixel);
    ASSERT_EQ(GetPixel(canvas.dc.get(), 0, 1),
              GetParam().bitsPerPixel == 8 ? RGB(0, 0, 0) : RGB(255, 255, 255))
        << "0xFF is index 255 of the engine table, which is black";
    // Index 215 is white in the engine table. Without this refill all 64 pixels would already be
    // black and the 13 of the line could not be told apart.
    if (GetParam().bitsPerPixel == 8) {
        std::memset(canvas.bitmap.bits(), 215, RowBytes(16, 8) * 4);
    }
    MoveToEx(canvas.dc.get(), 1, 1, nullptr);
    LineTo(canvas.dc.get(), 14, 1);
    std::set<Point> expected;
    AddStraightSegment(expected, {1, 1}, {14, 1});
    EXPECT_EQ(canvas.BlackPixels(), expected);
}

INSTANTIATE_TEST_SUITE_P(Depths, GdiPenAtDepth,
                         ::testing::Values(PenDepth{"Mono", 1}, PenDepth{"Indexed", 8},
                                           PenDepth{"Rgb555", 16}, PenDepth{"Rgb24", 24},
                                           PenDepth{"Rgb32", 32}),
                         [](const auto &test) { return std::string(test.param.name); });

// The context still holds its own 1 by 1 bitmap, so of the pixels from x = -1 to 4 just x = 0
// falls inside, and LineTo must still succeed.
TEST(GdiLines, DefaultBitmapTakesTheLine) {
    HDC dc = CreateCompatibleDC(nullptr);
    MoveToEx(dc, -1, 0, nullptr);
    EXPECT_TRUE(LineTo(dc, 5, 0));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    DeleteDC(dc);
}

}  // namespace
}  // namespace gdi_test
