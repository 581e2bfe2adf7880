// Bitmaps made from pictures and blank: white keyed out into a mask, the
// 8-bit colour table, the depths kept and changed, and what is refused.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "tests/bitmap/bitmap_fixture.h"
#include "tests/support/engine_palette.h"

namespace bitmap_test {
namespace {

using bitmap_test::PrintTo;

constexpr Rgb kOpaqueColours[] = {kBlack, kRed, kGreen, kBlue, kYellow, kCyan, kMagenta};

// A picture with a pure white frame around an opaque pattern.
constexpr int kFramedWidth = 24;
constexpr int kFramedHeight = 18;
constexpr int kFrame = 3;

bool OnFrame(int x, int y) {
    return x < kFrame || y < kFrame || x >= kFramedWidth - kFrame || y >= kFramedHeight - kFrame;
}

Image FramedImage() {
    Image image = PatternImage(kFramedWidth, kFramedHeight, kOpaqueColours, 11);
    for (int y = 0; y < kFramedHeight; ++y) {
        for (int x = 0; x < kFramedWidth; ++x) {
            if (OnFrame(x, y)) image->SetPixel(x, y, kWhite);
        }
    }
    return image;
}

// White where the frame is: how the mask and the transparency read back.
Image FrameMap() {
    Image map = NewImage(kFramedWidth, kFramedHeight, kBlack);
    for (int y = 0; y < kFramedHeight; ++y) {
        for (int x = 0; x < kFramedWidth; ++x) {
            if (OnFrame(x, y)) map->SetPixel(x, y, kWhite);
        }
    }
    return map;
}

std::string Step(int depth, const char *what) {
    return "framed picture at depth " + std::to_string(depth) + ": " + what;
}

class WhiteFrame : public BitmapTest, public testing::WithParamInterface<int> {};

TEST_P(WhiteFrame, BecomesTransparentAndBlack) {
    const int depth = GetParam();
    Image picture = FramedImage();
    BitmapPtr bitmap = FromImage(*picture, depth, true);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bitmap->pixels, nullptr);
    EXPECT_TRUE(bitmap->hasMask);

    Image expectedPixels = Crop(*picture, 0, 0, kFramedWidth, kFramedHeight);
    for (int y = 0; y < kFramedHeight; ++y) {
        for (int x = 0; x < kFramedWidth; ++x) {
            if (OnFrame(x, y)) expectedPixels->SetPixel(x, y, kBlack);
        }
    }
    EXPECT_TRUE(SameImage(*ReadPixels(*bitmap), *expectedPixels, Step(depth, "pixels")));
    EXPECT_TRUE(SameImage(*ReadMask(*bitmap), *FrameMap(), Step(depth, "mask")));

    Image transparency = NewImage(kFramedWidth, kFramedHeight, kBlack);
    for (int y = 0; y < kFramedHeight; ++y) {
        for (int x = 0; x < kFramedWidth; ++x) {
            if (!bitmap->IsOpaque(static_cast<int16_t>(x), static_cast<int16_t>(y))) {
                transparency->SetPixel(x, y, kWhite);
            }
        }
    }
    EXPECT_TRUE(SameImage(*transparency, *FrameMap(), Step(depth, "IsOpaque false on the frame")));
}

// At depth 32 the fourth byte of a pixel holds no colour, whatever drew the
// picture left there: white with it set is keyed out like any white, in the
// mask that the platform makes as in the pixels, on every platform.
TEST_F(BitmapTest, WhiteWithTheUnusedByteSetBecomesTransparent) {
    void *picture = PictureOf(*FramedImage());
    emulator::PixelSurface &surface = host.PictureSurface(picture);
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            if (OnFrame(x, y)) surface.Row(y)[x] |= 0x80000000u;
        }
    }
    BitmapPtr bitmap = FromPicture(picture, 32, true);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(SameImage(*ReadMask(*bitmap), *FrameMap(), "mask of white with the byte set"));
    for (int y = 0; y < kFramedHeight; ++y) {
        for (int x = 0; x < kFramedWidth; ++x) {
            ASSERT_EQ(bitmap->IsOpaque(static_cast<int16_t>(x), static_cast<int16_t>(y)),
                      !OnFrame(x, y))
                << "(" << x << ", " << y << ")";
        }
    }
}

TEST_P(WhiteFrame, PixelsOutsideTheMaskReadOpaque) {
    BitmapPtr bitmap = FromImage(*FramedImage(), GetParam(), true);
    ASSERT_NE(bitmap, nullptr);
    for (auto [x, y] :
         {std::pair{-1, 0}, {0, -1}, {kFramedWidth, 0}, {0, kFramedHeight}, {-32768, 32767}}) {
        EXPECT_TRUE(bitmap->IsOpaque(static_cast<int16_t>(x), static_cast<int16_t>(y)))
            << "(" << x << ", " << y << ")";
    }
}

TEST_P(WhiteFrame, BitmapWithoutMaskIsOpaqueEverywhere) {
    BitmapPtr bitmap = FromImage(*FramedImage(), GetParam(), false);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(bitmap->hasMask);
    EXPECT_EQ(bitmap->mask, nullptr);
    EXPECT_TRUE(bitmap->IsOpaque(0, 0));
    EXPECT_TRUE(SameImage(*ReadPixels(*bitmap), *FramedImage(), "unmasked framed picture"));
}

INSTANTIATE_TEST_SUITE_P(Depths, WhiteFrame, testing::ValuesIn(kDepths), DepthName);

// The framed sprite copied onto red through MaskedBlit.
struct OverRedCase {
    const char *name;
    bool withMask;
    bool maskIgnored;  // hasMask cleared after making: the keyed pixels copied plainly
    Rgb frame;         // what the frame leaves on the red
};

const OverRedCase overRedCases[] = {
    {"Masked", true, false, kRed},
    {"MaskIgnored", true, true, kBlack},
    {"MadeWithoutMask", false, false, kWhite},
};

class FramedOverRed : public BitmapTest,
                      public testing::WithParamInterface<std::tuple<int, OverRedCase>> {};

TEST_P(FramedOverRed, FrameShows) {
    const auto [depth, row] = GetParam();
    constexpr int kAtX = 5;
    constexpr int kAtY = 4;
    Image picture = FramedImage();
    BitmapPtr sprite = FromImage(*picture, depth, row.withMask);
    BitmapPtr red = Solid(40, 30, depth, kRed);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(red, nullptr);
    if (row.maskIgnored) sprite->hasMask = 0;

    blitter.MaskedBlit(sprite.get(), 0, 0, kFramedWidth, kFramedHeight, red.get(), kAtX, kAtY);

    Image expected = NewImage(40, 30, kRed);
    for (int y = 0; y < kFramedHeight; ++y) {
        for (int x = 0; x < kFramedWidth; ++x) {
            expected->SetPixel(kAtX + x, kAtY + y,
                               OnFrame(x, y) ? row.frame : picture->Pixel(x, y));
        }
    }
    EXPECT_TRUE(SameImage(*ReadPixels(*red), *expected,
                          "framed over red at depth " + std::to_string(depth) + ", " + row.name));
}

INSTANTIATE_TEST_SUITE_P(Cases, FramedOverRed,
                         testing::Combine(testing::ValuesIn(kDepths),
                                          testing::ValuesIn(overRedCases)),
                         DepthCaseName<OverRedCase>);

// White is keyed after the picture is drawn at the bitmap's depth: at 8 bits
// whatever lands on entry 215, at 16 bits whatever has all three 5-bit
// components at 31.
struct KeyingCase {
    const char *name;
    Rgb colour;
    int depth;
    bool transparent;
};

const KeyingCase keyingCases[] = {
    {"Grey248At8", {248, 248, 248}, 8, true},
    {"Grey248At16", {248, 248, 248}, 16, true},
    {"Grey248At24", {248, 248, 248}, 24, false},
    {"Grey248At32", {248, 248, 248}, 32, false},
    {"Grey240At8", {240, 240, 240}, 8, true},
    {"Grey240At16", {240, 240, 240}, 16, false},
    {"Grey204At8", {204, 204, 204}, 8, false},
    {"BlueShortOfWhiteAt16", {255, 255, 247}, 16, false},
    {"BlueShortOfWhiteAt8", {255, 255, 247}, 8, true},
    {"WhiteAt8", {255, 255, 255}, 8, true},
    {"WhiteAt32", {255, 255, 255}, 32, true},
    {"OneShortAt32", {255, 254, 255}, 32, false},
};

class WhiteKeying : public BitmapTest, public testing::WithParamInterface<KeyingCase> {};

TEST_P(WhiteKeying, AtTheBitmapsDepth) {
    const KeyingCase &row = GetParam();
    BitmapPtr bitmap = FromImage(*NewImage(4, 3, row.colour), row.depth, true);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bitmap->pixels, nullptr);
    EXPECT_EQ(!bitmap->IsOpaque(2, 1), row.transparent);
    if (row.transparent) {
        EXPECT_TRUE(SameImage(*ReadPixels(*bitmap), *NewImage(4, 3, kBlack), row.name));
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, WhiteKeying, testing::ValuesIn(keyingCases), CaseName());

// --- The 8-bit colour table -------------------------------------------------

// Written out from the table's definition, not taken from the engine.
Rgb SurfaceEntry(int index) {
    const testing_support::PaletteEntry entry = testing_support::EnginePaletteEntry(index);
    return Rgb{entry.r, entry.g, entry.b};
}

// An 8-bit section of the test's own with the same table, whose indices the
// test reads and writes directly.
class IndexedProbe {
  public:
    explicit IndexedProbe(int width) {
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[256];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = width;
        info.header.biHeight = -1;
        info.header.biPlanes = 1;
        info.header.biBitCount = 8;
        info.header.biCompression = BI_RGB;
        for (int i = 0; i < 256; ++i) {
            const Rgb c = SurfaceEntry(i);
            info.colours[i] = RGBQUAD{c.b, c.g, c.r, 0};
        }
        void *bits = nullptr;
        handle_ = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(&info),
                                   DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint8_t *>(bits);
    }
    ~IndexedProbe() {
        if (handle_ != nullptr) DeleteObject(handle_);
    }
    IndexedProbe(const IndexedProbe &) = delete;
    IndexedProbe &operator=(const IndexedProbe &) = delete;

    HBITMAP handle() const { return handle_; }
    uint8_t *indices() const { return bits_; }

  private:
    HBITMAP handle_ = nullptr;
    uint8_t *bits_ = nullptr;
};

// Transfers between two bitmaps through fresh device contexts of the test.
void Transfer(HBITMAP source, HBITMAP destination, int width, int height, uint32_t rop) {
    HDC sourceDc = CreateCompatibleDC(nullptr);
    HDC destinationDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(sourceDc, source);
    HGDIOBJ oldDestination = SelectObject(destinationDc, destination);
    GdiFlush();
    BitBlt(destinationDc, 0, 0, width, height, sourceDc, 0, 0, rop);
    GdiFlush();
    SelectObject(sourceDc, oldSource);
    SelectObject(destinationDc, oldDestination);
    DeleteDC(sourceDc);
    DeleteDC(destinationDc);
}

using SurfacePalette = BitmapTest;

TEST_F(SurfacePalette, ColourOnTheGridIsItsEntry) {
    BitmapPtr bitmap = FromImage(*NewImage(1, 1, {51, 102, 153}), 8, false);
    ASSERT_NE(bitmap, nullptr);
    IndexedProbe probe(1);
    ASSERT_NE(probe.handle(), nullptr);
    Transfer(bitmap->pixels, probe.handle(), 1, 1, SRCCOPY);
    EXPECT_EQ(probe.indices()[0], 51);
    EXPECT_EQ(ReadPixels(*bitmap)->Pixel(0, 0), (Rgb{51, 102, 153}));
}

// The entries past 215 cannot be reached by drawing a colour, so each pixel
// i gets its low six index bits from the picture (entries below 64 are all
// grid colours) and its top two by an OR from the probe, which leaves index
// i in the bitmap however the platform matches the two tables.
TEST_F(SurfacePalette, EveryEntry) {
    Image lowBits = NewImage(256, 1, kBlack);
    for (int i = 0; i < 256; ++i) lowBits->SetPixel(i, 0, SurfaceEntry(i & 0x3F));
    BitmapPtr bitmap = FromImage(*lowBits, 8, false);
    ASSERT_NE(bitmap, nullptr);
    IndexedProbe probe(256);
    ASSERT_NE(probe.handle(), nullptr);
    GdiFlush();
    for (int i = 0; i < 256; ++i) probe.indices()[i] = static_cast<uint8_t>(i & 0xC0);
    Transfer(probe.handle(), bitmap->pixels, 256, 1, SRCPAINT);

    Image expected = NewImage(256, 1, kBlack);
    for (int i = 0; i < 256; ++i) expected->SetPixel(i, 0, SurfaceEntry(i));
    Image actual = ReadPixels(*bitmap);
    EXPECT_TRUE(SameImage(*actual, *expected, "every entry of the 8-bit table"));
    EXPECT_EQ(actual->Pixel(240, 0), kBlack);
    EXPECT_EQ(actual->Pixel(215, 0), kWhite);
}

// --- Depths, sizes and refusals ----------------------------------------------

enum class Maker { Blank, Picture };

struct MakingCase {
    const char *name;
    Maker maker;
    int width, height, depth;
    int expectedDepth;
    bool storage;  // pixel storage made
};

const MakingCase makingCases[] = {
    {"Blank8", Maker::Blank, 9, 7, 8, 8, true},
    {"Blank16", Maker::Blank, 9, 7, 16, 16, true},
    {"Blank24", Maker::Blank, 9, 7, 24, 24, true},
    {"Blank32Is24", Maker::Blank, 9, 7, 32, 24, true},
    {"Blank99Is24", Maker::Blank, 9, 7, 99, 24, true},
    {"Picture8", Maker::Picture, 9, 7, 8, 8, true},
    {"Picture16", Maker::Picture, 9, 7, 16, 16, true},
    {"Picture24", Maker::Picture, 9, 7, 24, 24, true},
    {"Picture32Keeps32", Maker::Picture, 9, 7, 32, 32, true},
    {"Picture99Refused", Maker::Picture, 9, 7, 99, 99, false},
    {"BlankDepth0Refused", Maker::Blank, 9, 7, 0, 0, false},
    {"PictureDepth0Refused", Maker::Picture, 9, 7, 0, 0, false},
    {"BlankDepth1Refused", Maker::Blank, 9, 7, 1, 1, false},
    {"PictureDepth4Refused", Maker::Picture, 9, 7, 4, 4, false},
    {"BlankNegativeDepthRefused", Maker::Blank, 9, 7, -8, -8, false},
    {"BlankZeroWidth", Maker::Blank, 0, 7, 16, 16, false},
    {"BlankZeroHeight", Maker::Blank, 9, 0, 16, 16, false},
    // Not a bottom-up bitmap of 5 rows that the layer would read as -5.
    {"BlankNegativeHeight", Maker::Blank, 9, -5, 16, 16, false},
    {"BlankNegativeWidth", Maker::Blank, -9, 7, 16, 16, false},
};

class Making : public BitmapTest, public testing::WithParamInterface<MakingCase> {};

TEST_P(Making, DepthAndStorage) {
    const MakingCase &row = GetParam();
    BitmapPtr bitmap =
        row.maker == Maker::Blank
            ? Blank(row.width, row.height, row.depth)
            : FromPicture(SolidPicture(row.width, row.height, kBlue), row.depth, true);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, row.width);
    EXPECT_EQ(bitmap->height, row.height);
    EXPECT_EQ(bitmap->depth, row.expectedDepth);
    EXPECT_EQ(bitmap->pixels != nullptr, row.storage);
    if (row.maker == Maker::Picture) {
        EXPECT_EQ(bitmap->hasMask != 0, row.storage);
        EXPECT_EQ(bitmap->mask != nullptr, row.storage);
    } else {
        EXPECT_FALSE(bitmap->hasMask);
        EXPECT_EQ(bitmap->mask, nullptr);
    }
    if (row.storage) {
        const Rgb fill = row.maker == Maker::Blank ? kBlack : kBlue;
        EXPECT_TRUE(SameImage(*ReadPixels(*bitmap), *NewImage(row.width, row.height, fill),
                              std::string(row.name) + ": first content"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Making, testing::ValuesIn(makingCases), CaseName());

using MakingFromNothing = BitmapTest;

TEST_F(MakingFromNothing, NonePictureGivesNoBitmap) {
    EXPECT_EQ(FromPicture(nullptr, 16, true), nullptr);
    EXPECT_EQ(FromPicture(nullptr, 16, false), nullptr);
}

TEST_F(MakingFromNothing, LockedDescriptionIsUnlockedAgain) {
    // The ledger counts locks of the description; the fixture's check fails
    // on one left locked, for storage made and for storage refused alike.
    BitmapPtr made = FromPicture(SolidPicture(3, 3, kRed), 16, true);
    BitmapPtr refused = FromPicture(SolidPicture(3, 3, kRed), 0, true);
    EXPECT_NE(made->pixels, nullptr);
    EXPECT_EQ(refused->pixels, nullptr);
}

// A bitmap holds its pixels and, when masked, its mask; the temporary of
// the keying is gone once it is made, and destroying it gives back both.
using GdiObjects = BitmapTest;

TEST_F(GdiObjects, BitmapsHoldOnlyTheirOwn) {
    void *picture = PictureOf(*FramedImage());
    const std::optional<GdiCounts> start = LiveGdiObjects();
    if (!start) GTEST_SKIP() << "the platform's own objects are not counted here";
    struct Made {
        const char *name;
        BitmapPtr bitmap;
        int bitmaps;
    };
    Made made[] = {
        {"masked", FromPicture(picture, 16, true), 2},
        {"unmasked", FromPicture(picture, 8, false), 1},
        {"blank", Blank(30, 20, 32), 1},
        {"without storage", FromPicture(picture, 0, true), 0},
    };
    int expected = start->bitmaps;
    for (const Made &m : made) expected += m.bitmaps;
    EXPECT_EQ(LiveGdiObjects(), (GdiCounts{expected, start->deviceContexts}));
    for (Made &m : made) {
        m.bitmap.reset();
        expected -= m.bitmaps;
        EXPECT_EQ(LiveGdiObjects(), (GdiCounts{expected, start->deviceContexts})) << m.name;
    }
}

}  // namespace
}  // namespace bitmap_test
