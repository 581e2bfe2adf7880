// BitBlt through the API: every raster operation between every pair of
// formats checked pixel by pixel against the rule, facts worked out by hand
// (and measured under Wine), clipping, transfers within one bitmap, and the
// engine's mask pipeline.  The same cases run against the stand-in on Linux
// and against the system's GDI on Windows; a case that holds on one platform
// only says why in its name (_LinuxOnly, _WindowsOnly) and its comment.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/mono_expansion_win32.h"
#include "tests/gdi/gdi_pixels.h"
#include "tests/support/case_name.h"

namespace gdi_test {
namespace {

// The colours a transfer's device contexts are given before it; those left
// out stay as a fresh device context has them.
struct DcColours {
    std::optional<COLORREF> sourceBackground;
    std::optional<COLORREF> destinationText;
    std::optional<COLORREF> destinationBackground;
};

// BitBlt of the `width` x `height` block at the corner of `source` to
// (toX, toY) of `destination`, each selected into a fresh device context.
bool Blit(const TestDib &destination, const TestDib &source, int width, int height, DWORD rop,
          const DcColours &colours = {}, int toX = 0, int toY = 0) {
    SelectedDc sourceDc(source.handle());
    SelectedDc destinationDc(destination.handle());
    if (colours.sourceBackground) SetBkColor(sourceDc.get(), *colours.sourceBackground);
    if (colours.destinationText) SetTextColor(destinationDc.get(), *colours.destinationText);
    if (colours.destinationBackground) {
        SetBkColor(destinationDc.get(), *colours.destinationBackground);
    }
    return BitBlt(destinationDc.get(), toX, toY, width, height, sourceDc.get(), 0, 0, rop) != 0;
}

// The stored values of row `y`, left to right.
std::vector<uint32_t> LoadRow(const TestDib &dib, int y = 0) {
    std::vector<uint32_t> row;
    for (int x = 0; x < dib.width(); ++x) row.push_back(dib.Load(x, y));
    return row;
}

using Row = std::vector<uint32_t>;

struct NamedRop {
    const char *name;
    DWORD code;
};

const NamedRop kRops[] = {
    {"SRCCOPY", SRCCOPY}, {"NOTSRCCOPY", NOTSRCCOPY}, {"SRCAND", SRCAND}, {"SRCPAINT", SRCPAINT}};

// A monochrome bitmap, a one-bit DIB section and the colour depths.
const int kDepths[] = {kMono, 1, 8, 16, 24, 32};

std::string DepthName(int depth) {
    return depth == kMono ? "mono" : std::to_string(depth);
}

// Stored values worth crossing: black, white, the unused bits set, colours
// that the engine's palette holds exactly and some it does not.
std::vector<uint32_t> SampleValues(int depth) {
    switch (depth) {
        case kMono:
        case 1:
            return {0, 1};
        case 8:
            return {0, 51, 215, 216, 255, 100, 43, 180};
        case 16:
            return {0x0000, 0x7FFF, 0xFFFF, 0x8000, 0x1234, 0x7C00, 0x03E0, 0x001F, 0x4210};
        case 24:
            return {0x000000, 0xFFFFFF, 0x336699, 0xFAFAFA, 0x010203,
                    0xFF0000, 0x80FF7F, 0x7F7F7F, 0x808080};
        default:
            return {0x00000000, 0x00FFFFFF, 0xFFFFFFFF, 0xAA336699,
                    0x01FAFAFA, 0x00010203, 0x80FF0000};
    }
}

// Every source sample meets every destination sample: source column i holds
// sample i, destination row j sample j; the destination has a one-pixel
// border that the transfer must leave alone.  The source is stored
// bottom-up and the destination top-down, so that both orders are crossed.
class RasterOpBetweenDepths : public ::testing::TestWithParam<std::tuple<NamedRop, int, int>> {};

TEST_P(RasterOpBetweenDepths, EveryPixelFollowsTheRule) {
    const auto [rop, sourceDepth, destinationDepth] = GetParam();
    const std::vector<uint32_t> sourceValues = SampleValues(sourceDepth);
    const std::vector<uint32_t> destinationValues = SampleValues(destinationDepth);
    const int width = static_cast<int>(sourceValues.size());
    const int height = static_cast<int>(destinationValues.size());
    TestDib source(width, height, sourceDepth, false);
    TestDib destination(width + 2, height + 2, destinationDepth, true);
    ASSERT_TRUE(source.valid() && destination.valid());
    const uint32_t border = destinationValues.back();
    for (int y = 0; y < height + 2; ++y) {
        for (int x = 0; x < width + 2; ++x) destination.Store(x, y, border);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            source.Store(x, y, sourceValues[x]);
            destination.Store(x + 1, y + 1, destinationValues[y]);
        }
    }
    ASSERT_TRUE(Blit(destination, source, width, height, rop.code, {}, 1, 1));
    for (int y = 0; y < height + 2; ++y) {
        for (int x = 0; x < width + 2; ++x) {
            const bool inside = x >= 1 && y >= 1 && x <= width && y <= height;
            uint32_t expected = border;
            if (inside) {
                const uint32_t converted =
                    SourceInDestinationFormat(source, sourceValues[x - 1], destination);
                expected = ExpectedAfter(rop.code, converted, destinationValues[y - 1],
                                         destination.PixelBits());
            }
            ASSERT_EQ(destination.Load(x, y), expected)
                << "at (" << x << ", " << y << ")"
                << (inside ? " source value " + std::to_string(sourceValues[x - 1]) + " onto " +
                                 std::to_string(destinationValues[y - 1])
                           : std::string(" on the border"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RasterOpBetweenDepths,
                         ::testing::Combine(::testing::ValuesIn(kRops),
                                            ::testing::ValuesIn(kDepths),
                                            ::testing::ValuesIn(kDepths)),
                         [](const auto &test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    DepthName(std::get<1>(test.param)) + "_onto_" +
                                    DepthName(std::get<2>(test.param));
                         });

// ---------------------------------------------------------------------------
// Facts worked out by hand, one pixel each.

struct PixelFact {
    const char *name;
    DWORD rop;
    int sourceDepth;
    uint32_t source;
    int destinationDepth;
    uint32_t destination;
    uint32_t expected;
};

class PixelFacts : public ::testing::TestWithParam<PixelFact> {};

const PixelFact kPixelFacts[] = {
    // Colour into a monochrome bitmap: 1 exactly where the whole stored
    // source value is white, the unused bit or byte included.
    {"PaletteWhiteIsMaskBit", SRCCOPY, 8, 215, kMono, 0, 1},
    {"PaletteNearWhiteIsNot", SRCCOPY, 8, 214, kMono, 1, 0},
    {"PaletteBlackTailIsNot", SRCCOPY, 8, 216, kMono, 1, 0},
    {"InvertedPaletteWhite", NOTSRCCOPY, 8, 215, kMono, 1, 0},
    {"InvertedPaletteColour", NOTSRCCOPY, 8, 51, kMono, 0, 1},
    {"Rgb555White", SRCCOPY, 16, 0x7FFF, kMono, 0, 1},
    {"Rgb555WhiteWithUnusedBitIsNot", SRCCOPY, 16, 0xFFFF, kMono, 1, 0},
    {"Rgb555AlmostWhite", SRCCOPY, 16, 0x7FFE, kMono, 1, 0},
    {"Rgb24White", SRCCOPY, 24, 0xFFFFFF, kMono, 0, 1},
    {"Rgb24AlmostWhite", SRCCOPY, 24, 0xFFFFFE, kMono, 1, 0},
    {"Rgb32WhiteWithUnusedByteIsNot", SRCCOPY, 32, 0xFFFFFFFF, kMono, 1, 0},
    {"Rgb32WhiteWithoutUnusedByte", SRCCOPY, 32, 0x00FFFFFF, kMono, 0, 1},
    // Colour into a one-bit DIB section: the nearest entry of its table.
    {"NearWhiteIntoOneBitSection", SRCCOPY, 24, 0xFFFFFE, 1, 0, 1},
    {"LightGreyIntoOneBitSection", SRCCOPY, 24, 0x808080, 1, 0, 1},
    {"DarkGreyIntoOneBitSection", SRCCOPY, 24, 0x7F7F7F, 1, 1, 0},
    {"PaletteNearWhiteIntoOneBitSection", SRCCOPY, 8, 214, 1, 0, 1},
    {"Rgb32WhiteWithUnusedByteIntoOneBitSection", SRCCOPY, 32, 0xFFFFFFFF, 1, 0, 1},
    // A monochrome bitmap onto colour: 1 is the background colour (white),
    // 0 the text colour (black), as the destination stores them.  At 8 bits
    // white is entry 215, so a mask ANDed there does not keep the pixel.
    {"MaskOneOnto8IsPaletteWhite", SRCCOPY, kMono, 1, 8, 0, 215},
    {"MaskOneOnto16", SRCCOPY, kMono, 1, 16, 0, 0x7FFF},
    {"MaskOneOnto32", SRCCOPY, kMono, 1, 32, 0xAA000000, 0xFFFFFF},
    {"MaskOneAndedOnto8", SRCAND, kMono, 1, 8, 51, 19},
    {"MaskZeroClears24", SRCAND, kMono, 0, 24, 0x123456, 0},
    {"MaskOneKeeps16ButItsUnusedBit", SRCAND, kMono, 1, 16, 0xFFFF, 0x7FFF},
    {"MaskOneKeeps32ButItsUnusedByte", SRCAND, kMono, 1, 32, 0xAA123456, 0x123456},
    {"BlackOrKeeps8", SRCPAINT, kMono, 0, 8, 0x33, 0x33},
    {"InvertedMaskOnto24", NOTSRCCOPY, kMono, 1, 24, 0x123456, 0},
    {"InvertedMaskOnto8", NOTSRCCOPY, kMono, 1, 8, 0, 40},
    // A one-bit DIB section onto colour: the colours of its table.
    {"OneBitSectionWhiteOnto8", SRCCOPY, 1, 1, 8, 0, 215},
    {"OneBitSectionBlackOnto24", SRCCOPY, 1, 0, 24, 0x123456, 0},
    // Between colour depths the colour converts.
    {"Rgb24ToPaletteExact", SRCCOPY, 24, 0x336699, 8, 0, 51},
    {"Rgb24NearWhiteToPaletteWhite", SRCCOPY, 24, 0xFAFAFA, 8, 0, 215},
    // Channels go to the middle of their 5-bit step first: 24..31 become 28,
    // nearer 51 than 0; 16..23 become 20, nearer 0.
    {"Rgb24ToPaletteNearestAbove", SRCCOPY, 24, 0x180000, 8, 0, 36},
    {"Rgb24ToPaletteNearestBelow", SRCCOPY, 24, 0x170000, 8, 0, 0},
    {"PaletteToRgb24", SRCCOPY, 8, 51, 24, 0, 0x336699},
    {"PaletteTailToRgb24", SRCCOPY, 8, 240, 24, 0xFFFFFF, 0},
    {"Rgb555WhiteWidens", SRCCOPY, 16, 0x7FFF, 24, 0, 0xFFFFFF},
    {"Rgb555OnesWiden", SRCCOPY, 16, 0x0421, 24, 0, 0x080808},
    {"Rgb555HalvesWiden", SRCCOPY, 16, 0x4210, 32, 0xFF000000, 0x848484},
    {"Rgb24Narrows", SRCCOPY, 24, 0x336699, 16, 0x8000, 0x1993},
    {"Rgb32DropsUnusedByte", SRCCOPY, 32, 0xAA336699, 24, 0, 0x336699},
    {"Rgb24ClearsUnusedByte", SRCCOPY, 24, 0x336699, 32, 0xFF000000, 0x336699},
    {"Rgb32ToPalette", SRCCOPY, 32, 0xFFFFFFFF, 8, 0, 215},
    {"PaletteTo555", SRCCOPY, 8, 215, 16, 0, 0x7FFF},
    // Equal formats: bitwise on the whole stored values.
    {"Rgb32CopyKeepsUnusedByte", SRCCOPY, 32, 0xAA336699, 32, 0, 0xAA336699},
    {"Rgb32InversionFlipsUnusedByte", NOTSRCCOPY, 32, 0xAA336699, 32, 0, 0x55CC9966},
    {"Rgb32InversionOfBothEnds", NOTSRCCOPY, 32, 0x80000001, 32, 0, 0x7FFFFFFE},
    {"Rgb555InversionFlipsUnusedBit", NOTSRCCOPY, 16, 0x8000, 16, 0, 0x7FFF},
    {"Rgb24InversionInto555SetsUnusedBit", NOTSRCCOPY, 24, 0x000000, 16, 0x8000, 0xFFFF},
    {"Rgb555InversionInto32SetsUnusedByte", NOTSRCCOPY, 16, 0x8001, 32, 0, 0xFFFFFFF7},
    {"PaletteInversionOfIndices", NOTSRCCOPY, 8, 51, 8, 0, 204},
    {"PaletteOrOfIndices", SRCPAINT, 8, 36, 8, 1, 37},
    {"MonoInversion", NOTSRCCOPY, kMono, 1, kMono, 1, 0},
};

TEST_P(PixelFacts, Hold) {
    const PixelFact &fact = GetParam();
    TestDib source(1, 1, fact.sourceDepth);
    TestDib destination(1, 1, fact.destinationDepth);
    source.Store(0, 0, fact.source);
    destination.Store(0, 0, fact.destination);
    ASSERT_TRUE(Blit(destination, source, 1, 1, fact.rop));
    EXPECT_EQ(destination.Load(0, 0), fact.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelFacts, ::testing::ValuesIn(kPixelFacts),
                         [](const auto &test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Colour tables other than the engine's

RGBQUAD Entry(int r, int g, int b) {
    return RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
}

TEST(GdiColourTables, NearestEntryTieGoesToTheLowestIndex) {
    TestDib source(2, 1, 24);
    TestDib destination(2, 1, 8, true, {Entry(8, 0, 0), Entry(0, 0, 0), Entry(16, 0, 0)});
    source.Store(0, 0, 0x050000);  // step middle 4: as far from entry 0 as from entry 1
    source.Store(1, 0, 0x0F0000);  // step middle 12: as far from entry 0 as from entry 2
    ASSERT_TRUE(Blit(destination, source, 2, 1, SRCCOPY));
    EXPECT_EQ(LoadRow(destination), (Row{0, 0}));
}

// Into a monochrome bitmap the background colour is matched to one entry of
// the source's table (the exactly nearest), and only that index is keyed;
// a one-bit DIB section takes every index by its colour's nearest entry.
TEST(GdiColourTables, OnlyTheIndexOfTheBackgroundIsKeyed) {
    TestDib source(4, 1, 8, true,
                   {Entry(0, 0, 0), Entry(255, 255, 255), Entry(9, 9, 9), Entry(255, 255, 255)});
    for (int x = 0; x < 4; ++x) source.Store(x, 0, x);
    TestDib mask(4, 1, kMono);
    TestDib section(4, 1, 1);
    for (TestDib *destination : {&mask, &section}) {
        ASSERT_TRUE(Blit(*destination, source, 4, 1, SRCCOPY));
    }
    EXPECT_EQ(LoadRow(mask), (Row{0, 1, 0, 0}))
        << "entry 3 is white too, but not the entry white is matched to";
    EXPECT_EQ(LoadRow(section), (Row{0, 1, 0, 1}));
}

TEST(GdiColourTables, DifferentTablesTranslateThroughColour) {
    TestDib source(2, 1, 8, true, {Entry(0, 0, 0), Entry(51, 102, 153)});
    TestDib destination(2, 1, 8);  // the engine's table
    source.Store(0, 0, 1);
    source.Store(1, 0, 7);  // past the table: black
    destination.Store(1, 0, 99);
    ASSERT_TRUE(Blit(destination, source, 2, 1, SRCCOPY));
    EXPECT_EQ(LoadRow(destination), (Row{51, 0}));
}

// A one-bit DIB section of its own colours: read, blitted from and blitted
// into through its table, by the exactly nearest entry (105 is as far from
// 10 as from 200 and goes to the lower index).
TEST(GdiColourTables, OneBitSectionOfOtherColours) {
    TestDib section(4, 1, 1, true, {Entry(200, 0, 0), Entry(10, 0, 0)});
    TestDib reds(4, 1, 24);
    reds.Store(0, 0, 0x680000);  // 104
    reds.Store(1, 0, 0x690000);  // 105
    reds.Store(2, 0, 0xFFFFFF);
    reds.Store(3, 0, 0x000000);
    {
        SelectedDc sourceDc(reds.handle());
        SelectedDc sectionDc(section.handle());
        ASSERT_TRUE(BitBlt(sectionDc.get(), 0, 0, 4, 1, sourceDc.get(), 0, 0, SRCCOPY));
        EXPECT_EQ(GetPixel(sectionDc.get(), 0, 0), RGB(10, 0, 0));
        EXPECT_EQ(GetPixel(sectionDc.get(), 1, 0), RGB(200, 0, 0));
    }
    EXPECT_EQ(LoadRow(section), (Row{1, 0, 0, 1}));
    TestDib back(4, 1, 24);
    // Text and background not consulted: the section has a table.
    ASSERT_TRUE(
        Blit(back, section, 4, 1, SRCCOPY,
             {.destinationText = RGB(0, 255, 0), .destinationBackground = RGB(255, 255, 0)}));
    EXPECT_EQ(back.Load(0, 0), 0x0A0000u);
    EXPECT_EQ(back.Load(1, 0), 0xC80000u);
}

// ---------------------------------------------------------------------------
// Device context colours

TEST(GdiBlitColours, SourceBackgroundColourIsTheKey) {
    TestDib source(3, 1, 24);
    TestDib mask(3, 1, kMono);
    source.Store(0, 0, 0xFF0000);
    source.Store(1, 0, 0xFFFFFF);
    source.Store(2, 0, 0x00FF00);
    // The destination's background does not count.
    ASSERT_TRUE(
        Blit(mask, source, 3, 1, SRCCOPY,
             {.sourceBackground = RGB(255, 0, 0), .destinationBackground = RGB(0, 255, 0)}));
    EXPECT_EQ(LoadRow(mask), (Row{1, 0, 0}));
}

TEST(GdiBlitColours, OneBitSectionIntoMonochromeKeysItsEntry) {
    TestDib section(2, 1, 1, true, {Entry(255, 0, 0), Entry(255, 255, 255)});
    section.Store(1, 0, 1);
    TestDib mask(2, 1, kMono);
    // Black is nearest to the red entry.
    ASSERT_TRUE(Blit(mask, section, 2, 1, SRCCOPY, {.sourceBackground = RGB(0, 0, 0)}));
    EXPECT_EQ(LoadRow(mask), (Row{1, 0}));
}

TEST(GdiBlitColours, MonochromeExpansionTakesTextAndBackground) {
    TestDib mask(2, 1, kMono);
    mask.Store(0, 0, 1);
    TestDib destination(2, 1, 24);
    // The source's background does not count.
    ASSERT_TRUE(Blit(destination, mask, 2, 1, SRCCOPY,
                     {.sourceBackground = RGB(1, 2, 3),
                      .destinationText = RGB(10, 20, 30),
                      .destinationBackground = RGB(40, 50, 60)}));
    EXPECT_EQ(LoadRow(destination), (Row{0x28323C, 0x0A141E}));
}

TEST(GdiBlitColours, MonochromeOntoMonochromeIgnoresColours) {
    TestDib source(2, 1, kMono);
    source.Store(1, 0, 1);
    TestDib destination(2, 1, kMono);
    ASSERT_TRUE(Blit(destination, source, 2, 1, SRCCOPY,
                     {.sourceBackground = RGB(0, 0, 0),
                      .destinationText = RGB(255, 255, 255),
                      .destinationBackground = RGB(0, 0, 0)}));
    EXPECT_EQ(LoadRow(destination), (Row{0, 1}));
}

// The text and background colours of a monochrome expansion as the
// destination stores them: RGB colours by the exactly nearest palette entry
// (not through the 5-bit steps of pixel conversion: (24, 0, 0) is entry 0
// here, entry 36 when a 24-bit pixel is blitted), table entries named with
// DIBINDEX as themselves at 8 bits, and as 0 where there is no table.
struct SolidColourCase {
    const char *name;
    int depth;
    COLORREF colour;
    uint32_t expected;
};

const SolidColourCase kSolidColours[] = {
    {"RgbNearestBelowAt8", 8, RGB(24, 0, 0), 0},
    {"RgbHalfwayBelowAt8", 8, RGB(25, 0, 0), 0},
    {"RgbNearestAboveAt8", 8, RGB(26, 0, 0), 36},
    {"WhiteAt8", 8, RGB(255, 255, 255), 215},
    {"TableEntryAt8", 8, TableEntry(7), 7},
    {"LastTableEntryAt8", 8, TableEntry(255), 255},
    {"TableEntryBeyondTheDepthAt8", 8, TableEntry(300), 0},
    {"PaletteRgbAt8", 8, 0x02000000u | RGB(0, 0, 255), 5},
    {"TableEntryAt16", 16, TableEntry(7), 0},
    {"TableEntryAt24", 24, TableEntry(7), 0},
    {"TableEntryAt32", 32, TableEntry(7), 0},
    {"PaletteRgbAt24", 24, 0x02000000u | RGB(0, 0, 255), 0x0000FF},
    {"WhiteAt32", 32, RGB(255, 255, 255), 0x00FFFFFF},
    {"GreyIntoOneBitSection", 1, RGB(200, 200, 200), 1},
    {"DarkGreyIntoOneBitSection", 1, RGB(100, 100, 100), 0},
};

class GdiSolidColours : public ::testing::TestWithParam<SolidColourCase> {};

TEST_P(GdiSolidColours, BackgroundColourOfAMonochromeExpansion) {
    const SolidColourCase &c = GetParam();
    TestDib mask(1, 1, kMono);
    mask.Store(0, 0, 1);
    TestDib destination(1, 1, c.depth);
    SelectedDc maskDc(mask.handle());
    SelectedDc destinationDc(destination.handle());
    ASSERT_NE(SetBkColor(destinationDc.get(), c.colour), CLR_INVALID);
    ASSERT_TRUE(BitBlt(destinationDc.get(), 0, 0, 1, 1, maskDc.get(), 0, 0, SRCCOPY));
    EXPECT_EQ(destination.Load(0, 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiSolidColours, ::testing::ValuesIn(kSolidColours),
                         [](const auto &test) { return std::string(test.param.name); });

TEST(GdiBlitColours, TableEntryBackgroundKeysThatIndex) {
    TestDib source(3, 1, 8);
    for (int x = 0; x < 3; ++x) source.Store(x, 0, x);
    TestDib mask(3, 1, kMono);
    ASSERT_TRUE(Blit(mask, source, 3, 1, SRCCOPY, {.sourceBackground = TableEntry(2)}));
    EXPECT_EQ(LoadRow(mask), (Row{0, 0, 1}));
}

// The engine's mend for masks on 8-bit bitmaps (mono_expansion_win32.h):
// with the destination's colours naming entries 255 and 0, a mask's 1 bits
// keep every bit of the pixel under them and its 0 bits clear it.
TEST(GdiBlitColours, MaskMendAt8KeepsAndClears) {
    TestDib mask(2, 1, kMono);
    mask.Store(0, 0, 1);
    TestDib destination(2, 1, 8);
    destination.Store(0, 0, 51);
    destination.Store(1, 0, 51);
    {
        SelectedDc maskDc(mask.handle());
        SelectedDc destinationDc(destination.handle());
        torv::platform::PrepareDestinationForMonoSource(destinationDc.get(), 8);
        ASSERT_TRUE(BitBlt(destinationDc.get(), 0, 0, 2, 1, maskDc.get(), 0, 0, SRCAND));
    }
    EXPECT_EQ(destination.Load(0, 0), 51u);
    EXPECT_EQ(destination.Load(1, 0), 0u);
}

#if defined(_WIN32)
// What the mend relies on, pinned on the system's GDI without the engine's
// helper: a DIBINDEX background colour of the destination makes a
// monochrome bitmap's 1 bits that very entry of an 8-bit DIB section.
TEST(GdiRealPlatform_WindowsOnly, DibIndexNamesTheEntryInMonochromeToColourBlits) {
    TestDib mask(1, 1, kMono);
    mask.Store(0, 0, 1);
    TestDib destination(1, 1, 8);
    SelectedDc maskDc(mask.handle());
    SelectedDc destinationDc(destination.handle());
    SetBkColor(destinationDc.get(), 0x10FF0000u | 255u);
    ASSERT_TRUE(BitBlt(destinationDc.get(), 0, 0, 1, 1, maskDc.get(), 0, 0, SRCCOPY));
    EXPECT_EQ(destination.Load(0, 0), 255u) << "entry 255, black, not the entry nearest black";
}

// The palette fact of the README, on the system's GDI: SetPixel matches a
// colour to the exactly nearest entry, as the colours of monochrome blits
// are matched, while a blit takes a pixel's channels to the middle of their
// 5-bit steps first.  The stand-in has no SetPixel, which neither plug-in
// nor the emulator calls.
TEST(GdiRealPlatform_WindowsOnly, SetPixelTakesTheExactlyNearestEntryAndBlitsDoNot) {
    TestDib drawn(2, 1, 8);
    TestDib blitted(2, 1, 8);
    TestDib source(2, 1, 24);
    source.Store(0, 0, 0x180000);
    source.Store(1, 0, 0x1A0000);
    {
        SelectedDc drawnDc(drawn.handle());
        EXPECT_EQ(SetPixel(drawnDc.get(), 0, 0, RGB(0x18, 0, 0)), RGB(0, 0, 0));
        EXPECT_EQ(SetPixel(drawnDc.get(), 1, 0, RGB(0x1A, 0, 0)), RGB(51, 0, 0));
        SelectedDc sourceDc(source.handle());
        SelectedDc blittedDc(blitted.handle());
        ASSERT_TRUE(BitBlt(blittedDc.get(), 0, 0, 2, 1, sourceDc.get(), 0, 0, SRCCOPY));
    }
    EXPECT_EQ(drawn.Load(0, 0), 0u);
    EXPECT_EQ(drawn.Load(1, 0), 36u);
    EXPECT_EQ(blitted.Load(0, 0), 36u);
    EXPECT_EQ(blitted.Load(1, 0), 36u);
}
#else
// The stand-in refuses what it does not model rather than guess: a colour
// kind it cannot read (a logical palette's index), and a table entry named
// for a one-bit DIB section, where Windows gives 0 for entry 1 as well as
// for entry 0 (measured under Wine).
TEST(GdiBlitColours_LinuxOnly, UnmodelledColoursAreRefused) {
    TestDib mask(1, 1, kMono);
    mask.Store(0, 0, 1);
    TestDib section(1, 1, 1);
    section.Store(0, 0, 1);
    SelectedDc maskDc(mask.handle());
    SelectedDc sectionDc(section.handle());
    EXPECT_EQ(SetBkColor(sectionDc.get(), 0x01000005u), CLR_INVALID) << "PALETTEINDEX(5)";
    EXPECT_EQ(SetTextColor(sectionDc.get(), 0x04000000u), CLR_INVALID);
    EXPECT_EQ(SetBkColor(sectionDc.get(), TableEntry(0)), RGB(255, 255, 255));
    EXPECT_FALSE(BitBlt(sectionDc.get(), 0, 0, 1, 1, maskDc.get(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(sectionDc.get(), 0, 0), RGB(255, 255, 255)) << "nothing drawn";
}
#endif

// ---------------------------------------------------------------------------
// Raster operation codes

TEST(GdiRasterOpCodes, OperationIsChosenByTheTernaryIndex) {
    TestDib source(1, 1, 24);
    TestDib destination(1, 1, 24);
    source.Store(0, 0, 0x123456);
    SelectedDc sourceDc(source.handle());
    SelectedDc destinationDc(destination.handle());
    EXPECT_TRUE(BitBlt(destinationDc.get(), 0, 0, 1, 1, sourceDc.get(), 0, 0, 0x00CC0000u));
    EXPECT_EQ(destination.Load(0, 0), 0x123456u);
    EXPECT_TRUE(
        BitBlt(destinationDc.get(), 0, 0, 1, 1, sourceDc.get(), 0, 0, SRCCOPY | 0x40000000u));
}

// Every operation of source and destination alone runs, bit by bit on the
// stored values.
struct RopCase {
    const char *name;
    DWORD code;
    uint32_t expected;  // from source 0x123456 onto 0x654321
};

const RopCase kSourceAndDestinationRops[] = {
    {"SourceInvert", 0x00660046, 0x777777},
    {"Blackness", 0x00000042, 0x000000},
    {"Whiteness", 0x00FF0062, 0xFFFFFF},
    {"NotSourceErase", 0x001100A6, 0x888888},
    {"DestinationInvert", 0x00550009, 0x9ABCDE},
    {"ZeroLowWord", 0x00660000, 0x777777},
    {"MergePaint", 0x00BB0226, 0xFFFFFF & (~0x123456u | 0x654321)},
};

class GdiSourceAndDestinationRops : public ::testing::TestWithParam<RopCase> {};

TEST_P(GdiSourceAndDestinationRops, Run) {
    TestDib source(1, 1, 24);
    TestDib destination(1, 1, 24);
    source.Store(0, 0, 0x123456);
    destination.Store(0, 0, 0x654321);
    EXPECT_TRUE(Blit(destination, source, 1, 1, GetParam().code));
    EXPECT_EQ(destination.Load(0, 0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiSourceAndDestinationRops,
                         ::testing::ValuesIn(kSourceAndDestinationRops),
                         [](const auto &test) { return std::string(test.param.name); });

#if !defined(_WIN32)
// Windows runs an operation that reads the pattern with the device
// context's brush (white by default); the stand-in has no brushes and
// refuses such operations rather than guess.
TEST(GdiRasterOpCodes_LinuxOnly, PatternOperationIsRefusedAndDrawsNothing) {
    TestDib source(1, 1, 24);
    TestDib destination(1, 1, 24);
    source.Store(0, 0, 0x123456);
    destination.Store(0, 0, 0x654321);
    SelectedDc sourceDc(source.handle());
    SelectedDc destinationDc(destination.handle());
    const DWORD kPatternCopy = 0x00F00021, kPatternInvert = 0x005A0049;
    EXPECT_FALSE(BitBlt(destinationDc.get(), 0, 0, 1, 1, sourceDc.get(), 0, 0, kPatternCopy));
    EXPECT_FALSE(BitBlt(destinationDc.get(), 0, 0, 1, 1, sourceDc.get(), 0, 0, kPatternInvert));
    EXPECT_EQ(destination.Load(0, 0), 0x654321u);
}
#endif

// ---------------------------------------------------------------------------
// Clipping: to the destination and to the source; a destination pixel whose
// source lies outside the source bitmap is not written.  A negative width or
// height names the block that ends at the given corner, in both bitmaps,
// copied in order (not mirrored).

struct ClipCase {
    const char *name;
    int x, y, width, height, sourceX, sourceY;
};

const ClipCase kClipCases[] = {
    {"Inside", 2, 1, 5, 4, 1, 2},
    {"WholeSource", 0, 0, 10, 8, 0, 0},
    {"NegativeDestinationOffset", -3, -2, 8, 6, 0, 0},
    {"NegativeSourceOffset", 1, 1, 8, 6, -4, -3},
    {"PastDestinationEdges", 7, 6, 10, 10, 0, 0},
    {"PastSourceEdges", 0, 0, 12, 9, 5, 4},
    {"LargerThanBoth", -5, -5, 40, 40, -7, -1},
    {"OddBitOffsets", 3, 1, 9, 5, 5, 2},
    {"ZeroWidth", 1, 1, 0, 4, 0, 0},
    {"ZeroHeight", 1, 1, 4, 0, 0, 0},
    {"NegativeWidth", 5, 5, -3, 2, 0, 0},
    {"NegativeHeight", 5, 5, 3, -2, 0, 0},
    {"NegativeBoth", 5, 5, -3, -2, 4, 4},
    {"NegativeWidthInside", 2, 2, -3, 2, 6, 1},
    {"MostNegativeWidth", 5, 5, INT_MIN, 2, 3, 0},
    {"WhollyOutsideDestination", 12, 0, 5, 5, 0, 0},
    {"WhollyOutsideSource", 0, 0, 5, 5, 10, 0},
    {"AboveTheSource", 0, 0, 5, 5, 0, -5},
    {"ExtremeOffsets", INT_MIN, INT_MAX, 5, 5, INT_MAX, INT_MIN},
    {"ExtremeSize", 0, 0, INT_MAX, INT_MAX, 0, 0},
    {"ExtremeSizeFromNegativeOffset", -2, -2, INT_MAX, INT_MAX, -1, 0},
};

struct DepthPair {
    const char *name;
    int source;
    int destination;
};

const DepthPair kClipDepths[] = {
    {"Rgb24", 24, 24},
    {"Mono", kMono, kMono},
    {"Rgb24IntoMono", 24, kMono},
    {"MonoOnto32", kMono, 32},
    {"Rgb32Into24", 32, 24},
    {"Palette", 8, 8},
    {"OneBitSection", 1, 1},
    {"Rgb24IntoOneBitSection", 24, 1},
};

class GdiClipping : public ::testing::TestWithParam<std::tuple<ClipCase, DepthPair>> {};

TEST_P(GdiClipping, WritesExactlyTheOverlap) {
    const auto [clip, depths] = GetParam();
    TestDib source(10, 8, depths.source);
    TestDib destination(12, 9, depths.destination);
    std::mt19937 random(7);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) source.Store(x, y, random());
    }
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) destination.Store(x, y, random());
    }
    // What each pixel held, read back through the test's own layout.
    std::vector<uint32_t> before;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) before.push_back(destination.Load(x, y));
    }
    {
        SelectedDc sourceDc(source.handle());
        SelectedDc destinationDc(destination.handle());
        EXPECT_TRUE(BitBlt(destinationDc.get(), clip.x, clip.y, clip.width, clip.height,
                           sourceDc.get(), clip.sourceX, clip.sourceY, SRCCOPY));
    }
    // A negative extent turned into the positive one of the same block.
    auto normalised = [](int64_t &start, int64_t &sourceStart, int64_t &extent) {
        if (extent >= 0) return;
        start += extent + 1;
        sourceStart += extent + 1;
        extent = -extent;
    };
    int64_t left = clip.x, top = clip.y, sourceLeft = clip.sourceX, sourceTop = clip.sourceY;
    int64_t width = clip.width, height = clip.height;
    normalised(left, sourceLeft, width);
    normalised(top, sourceTop, height);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            const int64_t offsetX = x - left, offsetY = y - top;
            const int64_t fromX = sourceLeft + offsetX, fromY = sourceTop + offsetY;
            const bool inBlock =
                offsetX >= 0 && offsetY >= 0 && offsetX < width && offsetY < height;
            const bool inSource = fromX >= 0 && fromY >= 0 && fromX < 10 && fromY < 8;
            uint32_t expected = before[y * 12 + x];
            if (inBlock && inSource) {
                expected = SourceInDestinationFormat(
                    source, source.Load(static_cast<int>(fromX), static_cast<int>(fromY)),
                    destination);
            }
            ASSERT_EQ(destination.Load(x, y), expected) << "at (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiClipping,
                         ::testing::Combine(::testing::ValuesIn(kClipCases),
                                            ::testing::ValuesIn(kClipDepths)),
                         testing_support::PairCaseName());

// ---------------------------------------------------------------------------
// Transfers within one bitmap, as scrolling in place does: every source pixel
// is read before the transfer overwrites it.

struct InPlaceMove {
    const char *name;
    int dx, dy;
    DWORD rop;
};

const InPlaceMove kInPlaceMoves[] = {
    {"Right", 8, 0, SRCCOPY},       {"Left", -8, 0, SRCCOPY},          {"Down", 0, 5, SRCCOPY},
    {"Up", 0, -5, SRCCOPY},         {"DownRight", 3, 4, SRCCOPY},      {"UpLeft", -3, -4, SRCCOPY},
    {"RightByOdd", 13, 0, SRCCOPY}, {"LeftByOne", -1, 0, SRCCOPY},     {"OrRight", 5, 0, SRCPAINT},
    {"AndDown", 0, 2, SRCAND},      {"InvertWhere", 0, 0, NOTSRCCOPY},
};

class GdiInPlace : public ::testing::TestWithParam<std::tuple<InPlaceMove, int>> {};

TEST_P(GdiInPlace, ReadsEverySourcePixelBeforeWritingIt) {
    const auto [move, depth] = GetParam();
    const int width = 40, height = 30;
    TestDib bitmap(width, height, depth, depth % 16 == 0);  // 16 and 32 bottom-up
    std::mt19937 random(11);
    std::vector<uint32_t> before;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bitmap.Store(x, y, random());
            before.push_back(bitmap.Load(x, y));
        }
    }
    // The rectangles of a move by (dx, dy) within the bitmap.
    const int toX = std::max(move.dx, 0), toY = std::max(move.dy, 0);
    const int fromX = std::max(-move.dx, 0), fromY = std::max(-move.dy, 0);
    {
        SelectedDc dc(bitmap.handle());
        ASSERT_TRUE(BitBlt(dc.get(), toX, toY, width - std::abs(move.dx),
                           height - std::abs(move.dy), dc.get(), fromX, fromY, move.rop));
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = x - move.dx, sy = y - move.dy;
            const uint32_t old = before[y * width + x];
            const bool moved = sx >= 0 && sy >= 0 && sx < width && sy < height;
            const uint32_t expected =
                moved ? ExpectedAfter(move.rop, before[sy * width + sx], old, bitmap.PixelBits())
                      : old;
            ASSERT_EQ(bitmap.Load(x, y), expected) << "at (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiInPlace,
                         ::testing::Combine(::testing::ValuesIn(kInPlaceMoves),
                                            ::testing::ValuesIn(kDepths)),
                         [](const auto &test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    DepthName(std::get<1>(test.param));
                         });

TEST(GdiInPlace, ScrollingAWideBufferKeepsTheUncoveredStrip) {
    TestDib bitmap(384, 2, 24);
    for (int x = 0; x < 384; ++x) {
        bitmap.Store(x, 0, static_cast<uint32_t>(x));
        bitmap.Store(x, 1, static_cast<uint32_t>(x) << 8);
    }
    SelectedDc dc(bitmap.handle());
    ASSERT_TRUE(BitBlt(dc.get(), 64, 0, 320, 2, dc.get(), 0, 0, SRCCOPY));
    for (int x = 0; x < 64; ++x) ASSERT_EQ(bitmap.Load(x, 0), static_cast<uint32_t>(x));
    for (int x = 64; x < 384; ++x) {
        ASSERT_EQ(bitmap.Load(x, 0), static_cast<uint32_t>(x - 64));
        ASSERT_EQ(bitmap.Load(x, 1), static_cast<uint32_t>(x - 64) << 8);
    }
}

// ---------------------------------------------------------------------------
// The engine's transparency pipeline: a picture with a white border becomes
// black there, its mask (a monochrome bitmap) marks the border, and a masked
// copy onto red leaves the border red.  As the engine does, a mask copied
// onto 8 bits goes with the destination's colours naming entries 255 and 0.

struct MaskDepth {
    const char *name;
    int pictureDepth;
    int targetDepth;
    uint32_t interior;  // a non-white stored value at the picture's depth
    uint32_t red;       // red at the target's depth
};

class GdiMaskPipeline : public ::testing::TestWithParam<MaskDepth> {};

void Transfer(const TestDib &source, const TestDib &destination, DWORD rop) {
    SelectedDc sourceDc(source.handle());
    SelectedDc destinationDc(destination.handle());
    if (source.monochrome()) {
        torv::platform::PrepareDestinationForMonoSource(destinationDc.get(),
                                                        destination.bitsPerPixel());
    }
    ASSERT_TRUE(BitBlt(destinationDc.get(), 0, 0, source.width(), source.height(), sourceDc.get(),
                       0, 0, rop));
}

TEST_P(GdiMaskPipeline, WhiteBorderBecomesTransparent) {
    const MaskDepth &depth = GetParam();
    const int size = 6;
    TestDib pixels(size, size, depth.pictureDepth);
    const uint32_t white = pixels.ValueOf(kWhite);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool border = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            pixels.Store(x, y, border ? white : depth.interior);
        }
    }
    TestDib temporary(size, size, kMono);
    TestDib mask(size, size, kMono);
    Transfer(pixels, temporary, NOTSRCCOPY);
    Transfer(pixels, mask, SRCCOPY);
    Transfer(temporary, pixels, SRCAND);

    TestDib target(size, size, depth.targetDepth);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) target.Store(x, y, depth.red);
    }
    Transfer(mask, target, SRCAND);
    Transfer(pixels, target, SRCPAINT);

    const uint32_t interiorOnTarget = target.ValueOf(pixels.ColourOf(depth.interior));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool border = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            EXPECT_EQ(mask.Load(x, y), border ? 1u : 0u) << x << "," << y;
            EXPECT_EQ(pixels.Load(x, y), border ? 0u : depth.interior) << x << "," << y;
            EXPECT_EQ(target.Load(x, y), border ? depth.red : interiorOnTarget) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, GdiMaskPipeline,
                         ::testing::Values(MaskDepth{"Palette", 8, 8, 51, 180},
                                           MaskDepth{"Rgb555", 16, 16, 0x1993, 0x7C00},
                                           MaskDepth{"Rgb24", 24, 24, 0x336699, 0xFF0000},
                                           MaskDepth{"Rgb32Into24", 32, 24, 0x336699, 0xFF0000},
                                           MaskDepth{"Rgb32", 32, 32, 0x336699, 0xFF0000}),
                         [](const auto &test) { return std::string(test.param.name); });

TEST(GdiBlit, DefaultBitmapsTakePart) {
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    EXPECT_TRUE(BitBlt(a, 0, 0, 1, 1, b, 0, 0, NOTSRCCOPY));
    EXPECT_EQ(GetPixel(a, 0, 0), RGB(255, 255, 255));
    EXPECT_TRUE(BitBlt(a, 0, 0, 5, 5, a, 0, 0, SRCCOPY)) << "clipped to the 1 x 1 bitmap";
    DeleteDC(a);
    DeleteDC(b);
}

}  // namespace
}  // namespace gdi_test
