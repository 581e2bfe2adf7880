// Copies between bitmaps: plain and masked copies clipped to both bitmaps,
// tiled fills, and moves of a bitmap's content in place, each held against
// a per-pixel model of what it should leave.
#include <gtest/gtest.h>

#include <tuple>

#include "tests/bitmap/bitmap_fixture.h"

namespace bitmap_test {
namespace {

using bitmap_test::PrintTo;

// White is among them: transparent in a masked source, copied in a plain one.
constexpr Rgb kSourceColours[] = {kBlack, kRed, kGreen, kBlue, kYellow, kMagenta, kWhite};
// What the destinations start as; no source pixel has it.
constexpr Rgb kBackground = kCyan;

// The source pixel (sx, sy) as a copy leaves it: a masked source lets the
// destination show through its white.
Rgb Copied(const emulator::PixelSurface &source, int sx, int sy, bool masked, Rgb underneath) {
    const Rgb colour = source.Pixel(sx, sy);
    // White from a masked source over cyan stays cyan; from a plain source it is copied as white.
    // Other colours are copied either way.
    return masked && colour == kWhite ? underneath : colour;
}

// --- MaskedBlit ---------------------------------------------------------------

constexpr int kSpriteWidth = 20;
constexpr int kSpriteHeight = 16;
// The target is larger than the sprite, so an unclipped copy leaves a cyan border in which stray
// pixels show up.
constexpr int kTargetWidth = 40;
constexpr int kTargetHeight = 30;

// The numbers stand in the order MaskedBlit takes them: source point, size, destination point.
// They are cast to int16_t for the call, so a row must stay within -32768 to 32767, while the
// model computes with the uncast ints.
struct CopyCase {
    const char *name;
    int sx, sy, w, h, dx, dy;
    bool masked;
};

// OverTopLeft at (-6, -4) leaves source columns 6 to 19 and rows 4 to 15 visible, 14 by 12 pixels
// from the target's corner. OverBottomRight at (30, 22) leaves 10 by 8. SourceBeforeItsStart puts
// source pixel (0, 0) at (15, 13), since the missing columns and rows still take up their room. In
// FarCoordinates 32767 + 20 no longer fits 16 bits, and LargestBlockFromFarLeft ends at column -2;
// neither may touch the target.
const CopyCase copyCases[] = {
    {"Inside", 0, 0, 20, 16, 5, 6, false},
    {"InsideMasked", 0, 0, 20, 16, 5, 6, true},
    {"PartOfSource", 4, 3, 10, 8, 1, 2, false},
    {"PartOfSourceMasked", 4, 3, 10, 8, 1, 2, true},
    {"OverTopLeft", 0, 0, 20, 16, -6, -4, false},
    {"OverTopLeftMasked", 0, 0, 20, 16, -6, -4, true},
    {"OverBottomRight", 0, 0, 20, 16, 30, 22, false},
    {"OverBottomRightMasked", 0, 0, 20, 16, 30, 22, true},
    {"SourceBeforeItsStart", -5, -3, 20, 16, 10, 10, false},
    {"SourcePastItsEnd", 10, 8, 20, 16, 0, 0, true},
    {"WhollyRightOfTarget", 0, 0, 20, 16, 40, 0, false},
    {"WhollyAboveTarget", 0, 0, 20, 16, 0, -16, true},
    {"FarCoordinates", 0, 0, 20, 16, 32767, -32768, false},
    {"LargestBlockFromFarLeft", -32768, 0, 32767, 16, -32768, 0, false},
    {"NegativeSize", 0, 0, -20, -16, 25, 20, false},
    {"ZeroSize", 0, 0, 0, 0, 5, 5, true},
};

class Copy : public BitmapTest, public testing::WithParamInterface<std::tuple<int, CopyCase>> {};

// The expected image is built from the destination backwards: each target pixel works out which
// source pixel would land on it, and keeps the background if there is none.
TEST_P(Copy, ClippedToBothBitmaps) {
    const auto [depth, row] = GetParam();
    Image sprite = PatternImage(kSpriteWidth, kSpriteHeight, kSourceColours, 3);
    // The bitmap gets a mask only in the masked rows; the target never has one.
    BitmapPtr source = FromImage(*sprite, depth, row.masked);
    BitmapPtr target = Solid(kTargetWidth, kTargetHeight, depth, kBackground);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);

    blitter.MaskedBlit(source.get(), static_cast<int16_t>(row.sx), static_cast<int16_t>(row.sy),
                       static_cast<int16_t>(row.w), static_cast<int16_t>(row.h), target.get(),
                       static_cast<int16_t>(row.dx), static_cast<int16_t>(row.dy));

    Image expected = NewImage(kTargetWidth, kTargetHeight, kBackground);
    for (int y = 0; y < kTargetHeight; ++y) {
        for (int x = 0; x < kTargetWidth; ++x) {
            // Inverse of the copy: in PartOfSource, with sx 4 and dx 1, target column 1 reads
            // source column 4 and column 10 reads column 13.
            const int sx = row.sx + x - row.dx;
            const int sy = row.sy + y - row.dy;
            // With a width or height of zero or less no offset can be both at least 0 and below
            // it, so those rows expect an untouched target.
            const bool inBlock =
                x - row.dx >= 0 && x - row.dx < row.w && y - row.dy >= 0 && y - row.dy < row.h;
            const bool inSource = sx >= 0 && sx < kSpriteWidth && sy >= 0 && sy < kSpriteHeight;
            if (inBlock && inSource) {
                expected->SetPixel(x, y, Copied(*sprite, sx, sy, row.masked, kBackground));
            }
        }
    }
    EXPECT_TRUE(SameImage(*ReadPixels(*target), *expected,
                          std::string("copy ") + row.name + " at depth " + std::to_string(depth)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Copy,
                         testing::Combine(testing::ValuesIn(kDepths), testing::ValuesIn(copyCases)),
                         DepthCaseName<CopyCase>);

class CopyWithin : public BitmapTest, public testing::WithParamInterface<int> {};

// A bitmap cannot be selected into two device contexts at once; a copy from
// a bitmap onto itself still moves the block, reading it before writing.
TEST_P(CopyWithin, OneBitmapAsSourceAndDestination) {
    const int depth = GetParam();
    Image picture = PatternImage(30, 20, kSourceColours, 5);
    BitmapPtr bitmap = FromImage(*picture, depth, false);
    ASSERT_NE(bitmap, nullptr);

    // Source and destination overlap in columns 4 to 19 and rows 3 to 11. Pixel (4, 3) receives
    // (0, 0) but is itself the source of (8, 6), so writing before everything is read would smear
    // the block.
    blitter.MaskedBlit(bitmap.get(), 0, 0, 20, 12, bitmap.get(), 4, 3);

    // Cropping the full size makes a second copy, so the loop below reads original pixels from
    // picture while it writes to expected.
    Image expected = Crop(*picture, 0, 0, 30, 20);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) expected->SetPixel(x + 4, y + 3, picture->Pixel(x, y));
    }
    EXPECT_TRUE(SameImage(*ReadPixels(*bitmap), *expected,
                          "copy within one bitmap at depth " + std::to_string(depth)));
}

INSTANTIATE_TEST_SUITE_P(Depths, CopyWithin, testing::ValuesIn(kDepths), DepthName);

// --- TiledBlit ----------------------------------------------------------------

constexpr int kTile = 64;
// A fill of 150 by 70 from the corner leaves 10 columns and 10 rows of background, where an
// overrun would show.
constexpr int kFillWidth = 160;
constexpr int kFillHeight = 80;

// The % operator keeps the sign of its left operand, so one remainder is not enough: -10 % 64 is
// -10, and adding 64 gives 54. For 130 the second remainder brings 2 + 64 back to 2. The size must
// be above 0.
int Wrapped(int value, int size) {
    return ((value % size) + size) % size;
}

struct TileCase {
    const char *name;
    int sx, sy, w, h, dx, dy;
    bool masked;
    // Rows that leave these out use a 64 by 64 source; the small-source rows at the end of the
    // table set their own.
    int tileWidth = kTile, tileHeight = kTile;  // the source's size
};

// Source offsets count modulo the tile's size: NegativeBoth starts at source pixel (53, 62), as
// -75 wraps to 53 and -130 to 62, and SourceOffsetsBeyondSize starts at (2, 8).
// EndsJustBeforeTheBitmap has its last column at -2. FromFarLeftAcross ends at column 66, and its
// column 0 shows source column 63, because 3 + 32700 leaves 63 when divided by 64.
const TileCase tileCases[] = {
    // Pieces 64, 64, 22 wide in a row 64 high, then the same in a row 6 high.
    {"SixPieces", 0, 0, 150, 70, 0, 0, false},
    {"SixPiecesMasked", 0, 0, 150, 70, 0, 0, true},
    // The first piece 10 wide, from source column 54.
    {"NegativeSourceX", -10, 0, 150, 70, 0, 0, false},
    {"NegativeSourceY", 0, -10, 150, 70, 0, 0, true},
    {"NegativeBoth", -75, -130, 150, 70, 3, 2, false},
    {"SourceOffsetsBeyondSize", 130, 200, 100, 50, 5, 5, false},
    {"IntoTheMiddle", 7, 9, 100, 50, 20, 15, true},
    {"HangsOverTopLeft", 0, 0, 150, 70, -40, -30, false},
    {"HangsOverTopLeftMasked", 5, 6, 150, 70, -40, -30, true},
    {"HangsOverBottomRight", 7, 9, 150, 70, 100, 50, false},
    {"WhollyOutside", 0, 0, 64, 64, 200, 0, false},
    {"ZeroWidth", 0, 0, 0, 70, 0, 0, false},
    {"NegativeHeight", 0, 0, 150, -70, 0, 0, false},
    // A running position past 32767 must end the fill, not wrap onto the bitmap.
    {"RunsPast32767", 0, 0, 32767, 32767, 32000, 32000, false},
    {"EndsJustBeforeTheBitmap", 0, 0, 32767, 70, -32768, 0, false},
    {"FromFarLeftAcross", 3, 0, 32767, 70, -32700, 0, true},
    // Sources so small that the fill has thousands of repetitions.
    {"OnePixelSource", 0, 0, 150, 70, 0, 0, false, 1, 1},
    {"TwoByTwoFromOffsets", 1, -1, 150, 70, 3, 2, false, 2, 2},
    {"ThreeByFiveHangingOver", -7, 11, 157, 79, -2, 1, false, 3, 5},
    {"TwoByTwoMasked", 0, 0, 150, 70, 0, 0, true, 2, 2},
    {"OnePixelFromFarLeft", 0, 0, 32767, 70, -32700, 0, false, 1, 1},
    {"SevenByThreeIntoTheMiddle", 5, 2, 131, 61, 13, 9, false, 7, 3},
};

class Tiled : public BitmapTest, public testing::WithParamInterface<std::tuple<int, TileCase>> {};

TEST_P(Tiled, SourceRepeatsFromItsOffsets) {
    const auto [depth, row] = GetParam();
    Image tile = PatternImage(row.tileWidth, row.tileHeight, kSourceColours, 9);
    BitmapPtr source = FromImage(*tile, depth, row.masked);
    BitmapPtr target = Solid(kFillWidth, kFillHeight, depth, kBackground);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);

    blitter.TiledBlit(source.get(), static_cast<int16_t>(row.sx), static_cast<int16_t>(row.sy),
                      static_cast<int16_t>(row.w), static_cast<int16_t>(row.h), target.get(),
                      static_cast<int16_t>(row.dx), static_cast<int16_t>(row.dy));

    Image expected = NewImage(kFillWidth, kFillHeight, kBackground);
    for (int y = 0; y < kFillHeight; ++y) {
        for (int x = 0; x < kFillWidth; ++x) {
            // Offsets into the fill are taken in 64 bits, so the model itself cannot wrap where
            // the rows probe the edges of 16-bit coordinates.
            const int64_t ox = int64_t{x} - row.dx;
            const int64_t oy = int64_t{y} - row.dy;
            // A zero width or a negative height fails this test for every pixel, which leaves the
            // background as the expected result.
            if (ox < 0 || ox >= row.w || oy < 0 || oy >= row.h) continue;
            const int sx = Wrapped(static_cast<int>(row.sx + ox), row.tileWidth);
            const int sy = Wrapped(static_cast<int>(row.sy + oy), row.tileHeight);
            // Underneath is always the background, because no target pixel is filled twice.
            expected->SetPixel(x, y, Copied(*tile, sx, sy, row.masked, kBackground));
        }
    }
    EXPECT_TRUE(SameImage(*ReadPixels(*target), *expected,
                          std::string("tiled ") + row.name + " at depth " + std::to_string(depth)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Tiled,
                         testing::Combine(testing::ValuesIn(kDepths), testing::ValuesIn(tileCases)),
                         DepthCaseName<TileCase>);

class TiledPieces : public BitmapTest, public testing::WithParamInterface<int> {};

// Compares whole pieces with crops of the tile instead of using Wrapped, so a mistake in that
// model would not hide here.
TEST_P(TiledPieces, NegativeOffsetStartsWithTheSourcesLastColumns) {
    const int depth = GetParam();
    Image tile = PatternImage(kTile, kTile, kSourceColours, 21);
    BitmapPtr source = FromImage(*tile, depth, false);
    BitmapPtr target = Solid(kFillWidth, kFillHeight, depth, kBackground);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    // Starting at -10, the columns split into 10, 64, 64 and 12, which add up to 150; the rows
    // split into 64 and 6.
    blitter.TiledBlit(source.get(), -10, 0, 150, 70, target.get(), 0, 0);
    Image actual = ReadPixels(*target);
    EXPECT_TRUE(SameImage(*Crop(*actual, 0, 0, 10, 64), *Crop(*tile, 54, 0, 10, 64),
                          "first piece: 10 wide from column 54"));
    // Column 10 is where the source offset reaches 0, so the tile starts afresh there.
    EXPECT_TRUE(SameImage(*Crop(*actual, 10, 0, 64, 64), *Crop(*tile, 0, 0, 64, 64),
                          "second piece: the whole source"));
    EXPECT_TRUE(SameImage(*Crop(*actual, 0, 64, 10, 6), *Crop(*tile, 54, 0, 10, 6),
                          "second row: 6 high from row 0"));
}

TEST_P(TiledPieces, SourceOfZeroSizeFillsNothing) {
    const int depth = GetParam();
    BitmapPtr target = Solid(kFillWidth, kFillHeight, depth, kBackground);
    // The first element names its type so that the braced pairs after it can convert to it. Width
    // and height are each zero once alone and once together.
    for (auto [width, height] : {std::pair{0, 64}, {64, 0}, {0, 0}}) {
        BitmapPtr empty = Blank(width, height, depth);
        ASSERT_NE(empty, nullptr);
        // A tile of zero size has no remainder to wrap by, and stepping by its width would never
        // advance. The one target takes all three calls, so a single comparison afterwards covers
        // them.
        blitter.TiledBlit(empty.get(), -10, -10, 150, 70, target.get(), 0, 0);
    }
    EXPECT_TRUE(SameImage(*ReadPixels(*target), *NewImage(kFillWidth, kFillHeight, kBackground),
                          "tiled from empty sources"));
}

INSTANTIATE_TEST_SUITE_P(Depths, TiledPieces, testing::ValuesIn(kDepths), DepthName);

// --- ScrollInPlace --------------------------------------------------------------

struct ScrollCase {
    const char *name;
    int width, height, dx, dy;
};

// ByTheWholeWidth and the rows with larger distances move everything out, so the bitmap must stay
// as it was. MostNegative matters because -32768 has no positive counterpart in 16 bits, so a
// distance negated in that type would go wrong.
const ScrollCase scrollCases[] = {
    {"Right64On384", 384, 40, 64, 0},
    {"Left64On384", 384, 40, -64, 0},
    {"Down64", 90, 150, 0, 64},
    {"Up64", 90, 150, 0, -64},
    {"Diagonal", 70, 50, 10, -7},
    {"OnePixelEachWay", 70, 50, 1, 1},
    {"ByTheWholeWidth", 100, 30, 100, 0},
    {"PastTheHeight", 100, 30, 0, -31},
    {"MostNegative", 100, 30, -32768, 0},
    {"Largest", 100, 30, 0, 32767},
    {"Nowhere", 60, 30, 0, 0},
};

class Scroll : public BitmapTest,
               public testing::WithParamInterface<std::tuple<int, ScrollCase>> {};

TEST_P(Scroll, ContentMovesUncoveredStripKeepsItsPixels) {
    const auto [depth, row] = GetParam();
    Image before = PatternImage(row.width, row.height, kSourceColours, 17);
    BitmapPtr bitmap = FromImage(*before, depth, false);
    ASSERT_NE(bitmap, nullptr);

    bitmap->ScrollInPlace(static_cast<int16_t>(row.dx), static_cast<int16_t>(row.dy));

    // Starts as a full copy, because pixels that nothing moves onto keep their old colour instead
    // of being cleared.
    Image expected = Crop(*before, 0, 0, row.width, row.height);
    for (int y = 0; y < row.height; ++y) {
        for (int x = 0; x < row.width; ++x) {
            const int64_t fromX = int64_t{x} - row.dx;
            const int64_t fromY = int64_t{y} - row.dy;
            // In Diagonal, 70 by 50 moved by (10, -7), only columns 10 to 69 and rows 0 to 42 get
            // past this line; they take columns 0 to 59 and rows 7 to 49.
            if (fromX < 0 || fromX >= row.width || fromY < 0 || fromY >= row.height) continue;
            expected->SetPixel(x, y,
                               before->Pixel(static_cast<int>(fromX), static_cast<int>(fromY)));
        }
    }
    EXPECT_TRUE(
        SameImage(*ReadPixels(*bitmap), *expected,
                  std::string("scroll ") + row.name + " at depth " + std::to_string(depth)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Scroll,
                         testing::Combine(testing::ValuesIn(kDepths),
                                          testing::ValuesIn(scrollCases)),
                         DepthCaseName<ScrollCase>);

class ScrollRight64 : public BitmapTest, public testing::WithParamInterface<int> {};

// Checks one scroll by fixed column ranges, without the per-pixel model: 384 - 64 leaves 320
// columns that move.
TEST_P(ScrollRight64, ColumnsMoveAndTheFirst64Stay) {
    const int depth = GetParam();
    Image before = PatternImage(384, 40, kSourceColours, 19);
    BitmapPtr bitmap = FromImage(*before, depth, false);
    ASSERT_NE(bitmap, nullptr);
    bitmap->ScrollInPlace(64, 0);
    Image after = ReadPixels(*bitmap);
    EXPECT_TRUE(SameImage(*Crop(*after, 64, 0, 320, 40), *Crop(*before, 0, 0, 320, 40),
                          "columns 0 to 319 now at 64 to 383"));
    // These columns were also the source for columns 64 to 127, so they must be read but not
    // erased.
    EXPECT_TRUE(SameImage(*Crop(*after, 0, 0, 64, 40), *Crop(*before, 0, 0, 64, 40),
                          "columns 0 to 63 keep what they held"));
}

INSTANTIATE_TEST_SUITE_P(Depths, ScrollRight64, testing::ValuesIn(kDepths), DepthName);

}  // namespace
}  // namespace bitmap_test
