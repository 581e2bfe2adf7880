// Making, selecting and deleting bitmaps and memory device contexts, and the
// handling of null, stale and wrong-kind handles: the same cases against the
// stand-in on Linux and the system's GDI on Windows.  On Linux every case
// also checks that it left no object alive (the stand-in counts them).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/gdi/gdi_fixtures.h"

#if !defined(_WIN32)
#include "platform/stand_in_control.h"
#endif

namespace gdi_test {
namespace {

// Live objects are counted before and after each test and the counts compared, so objects that
// were alive beforehand do not matter. Locals of the test body are destroyed before TearDown runs,
// but raw handles have to be deleted by the test itself or it fails here. On Windows the fixture
// is empty.
class GdiObjects : public ::testing::Test {
#if !defined(_WIN32)
  protected:
    void SetUp() override {
        bitmapsBefore_ = StandInLiveBitmaps();
        dcsBefore_ = StandInLiveDeviceContexts();
    }
    void TearDown() override {
        EXPECT_EQ(StandInLiveBitmaps(), bitmapsBefore_) << "a bitmap leaked";
        EXPECT_EQ(StandInLiveDeviceContexts(), dcsBefore_) << "a device context leaked";
    }

    int bitmapsBefore_ = 0;
    int dcsBefore_ = 0;
#endif
};

TEST_F(GdiObjects, DibSectionWithoutInfoIsRefused) {
    // A non-null start value shows that the failed call itself clears the pointer; the address is
    // never read.
    void *bits = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
}

// ---------------------------------------------------------------------------
// CreateDIBSection layouts

struct DibLayout {
    const char *name;
    int bitsPerPixel;
    bool topDown;
    // Bytes are in memory order, lowest first: 0x1F, 0x7C is the word 0x7C1F, and 24-bit pixels
    // run blue, green, red.
    std::vector<uint8_t> firstPixelBytes;  // what the first pixel of a row becomes
    COLORREF expected;                     // what GetPixel then reads
};

// The fixture adds the leak check to the parameterised cases. WithParamInterface is used because
// TestWithParam would bring in a second Test base.
class DibSectionLayout : public GdiObjects, public ::testing::WithParamInterface<DibLayout> {};

// In the 5-5-5 rows each five-bit part widens to eight bits by repeating its top bits: green 24
// becomes 192 + 6 = 198. The 0xAA in the 32-bit rows is the unused fourth byte and must not affect
// the colour read.
const DibLayout kDibLayouts[] = {
    {"Mono_TopDown", 1, true, {0x80}, RGB(255, 255, 255)},
    {"Mono_BottomUp", 1, false, {0x80}, RGB(255, 255, 255)},
    {"Indexed_TopDown", 8, true, {51}, RGB(51, 102, 153)},
    {"Indexed_BottomUp", 8, false, {51}, RGB(51, 102, 153)},
    {"Rgb555_TopDown", 16, true, {0x1F, 0x7C}, RGB(255, 0, 255)},  // 0x7C1F
    {"Rgb555_BottomUp", 16, false, {0x00, 0x03}, RGB(0, 198, 0)},  // green 24
    {"Rgb24_TopDown", 24, true, {0x30, 0x20, 0x10}, RGB(0x10, 0x20, 0x30)},
    {"Rgb24_BottomUp", 24, false, {0x30, 0x20, 0x10}, RGB(0x10, 0x20, 0x30)},
    {"Rgb32_TopDown", 32, true, {0x30, 0x20, 0x10, 0xAA}, RGB(0x10, 0x20, 0x30)},
    {"Rgb32_BottomUp", 32, false, {0x30, 0x20, 0x10, 0xAA}, RGB(0x10, 0x20, 0x30)},
};

TEST_P(DibSectionLayout, RowsArePaddedZeroedAndOrderedByHeightSign) {
    const DibLayout &layout = GetParam();
    const int width = 5, height = 3;
    Bitmap bitmap = MakeDib(width, layout.topDown ? -height : height, layout.bitsPerPixel);
    ASSERT_NE(bitmap.get(), nullptr);
    ASSERT_NE(bitmap.bits(), nullptr);
    // Five pixels need 1, 5, 10, 15 or 20 bytes at the five depths, which pad to 4, 8, 12, 16 and
    // 20.
    const size_t rowBytes = RowBytes(width, layout.bitsPerPixel);
    EXPECT_EQ(rowBytes % 4, 0u);
    // The black readings further down depend on this memory starting as zeros.
    for (size_t i = 0; i < rowBytes * height; ++i) ASSERT_EQ(bitmap.bits()[i], 0) << i;

    // The first stored row is the top one when top-down, the bottom one when
    // bottom-up.
    std::memcpy(bitmap.bits(), layout.firstPixelBytes.data(), layout.firstPixelBytes.size());
    SelectedDc dc(bitmap.get());
    // With three rows, the start of the memory is y = 0 when top-down and y = 2 when bottom-up.
    const int storedFirst = layout.topDown ? 0 : height - 1;
    const int storedLast = layout.topDown ? height - 1 : 0;
    EXPECT_EQ(GetPixel(dc.get(), 0, storedFirst), layout.expected);
    // The row at the other end and the neighbouring pixel stay black, so the bytes written touched
    // one pixel and the height's sign was not ignored. At one bit, 0x80 is the leftmost pixel
    // alone.
    EXPECT_EQ(GetPixel(dc.get(), 0, storedLast), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc.get(), 1, storedFirst), RGB(0, 0, 0));
    // The first coordinate past each edge is already outside, and reads as CLR_INVALID rather than
    // as a colour.
    EXPECT_EQ(GetPixel(dc.get(), width, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc.get(), 0, height), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc.get(), -1, 0), CLR_INVALID);
}

INSTANTIATE_TEST_SUITE_P(Depths, DibSectionLayout, ::testing::ValuesIn(kDibLayouts),
                         [](const auto &test) { return std::string(test.param.name); });

TEST_F(GdiObjects, ShortColourTableLeavesLaterIndicesBlack) {
    // Two entries are given for a depth that can index 256. Index 1 is the last one defined, and
    // index 2 is the first beyond the table.
    Bitmap bitmap = MakeDib(4, -1, 8, {RGBQUAD{1, 2, 3, 0}, RGBQUAD{255, 255, 255, 0}});
    ASSERT_NE(bitmap.get(), nullptr);
    bitmap.bits()[0] = 1;
    bitmap.bits()[1] = 2;
    SelectedDc dc(bitmap.get());
    EXPECT_EQ(GetPixel(dc.get(), 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc.get(), 1, 0), RGB(0, 0, 0));
    // This byte was never written, so it is index 0. RGBQUAD lists blue first, which turns {1, 2,
    // 3} into red 3, green 2, blue 1.
    EXPECT_EQ(GetPixel(dc.get(), 2, 0), RGB(3, 2, 1));
}

TEST_F(GdiObjects, EnginePaletteFacts) {
    // One row of 256 pixels holds each index once, so x is the index being looked up. Other tests
    // rely on some of these values: the line tests use 215 as white and 255 as black.
    Bitmap bitmap = MakeDib(256, -1, 8);
    ASSERT_NE(bitmap.get(), nullptr);
    for (int i = 0; i < 256; ++i) bitmap.bits()[i] = static_cast<uint8_t>(i);
    SelectedDc dc(bitmap.get());
    EXPECT_EQ(GetPixel(dc.get(), 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc.get(), 51, 0), RGB(51, 102, 153));
    EXPECT_EQ(GetPixel(dc.get(), 215, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc.get(), 216, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc.get(), 240, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc.get(), 255, 0), RGB(0, 0, 0));
}

// ---------------------------------------------------------------------------
// CreateBitmap

TEST_F(GdiObjects, MonochromeBitmapStartsBlackAndTakesWordAlignedRows) {
    // With no initial bits given, the pixels are expected to read as black.
    Bitmap blank(CreateBitmap(10, 2, 1, 1, nullptr));
    ASSERT_NE(blank.get(), nullptr);
    {
        SelectedDc dc(blank.get());
        for (int x = 0; x < 10; ++x) EXPECT_EQ(GetPixel(dc.get(), x, 1), RGB(0, 0, 0));
    }
    // Rows of 10 bits padded to 16: row 0 = 1010000001, row 1 = 0100000010.
    const uint8_t rows[] = {0xA0, 0x40, 0x40, 0x80};
    Bitmap given(CreateBitmap(10, 2, 1, 1, rows));
    ASSERT_NE(given.get(), nullptr);
    SelectedDc dc(given.get());
    // One character for each pixel, leftmost first. The six padding bits that end each row are
    // left out.
    const char *expected[] = {"1010000001", "0100000010"};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 10; ++x) {
            const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
            EXPECT_EQ(GetPixel(dc.get(), x, y), expected[y][x] == '1' ? white : black)
                << x << "," << y;
        }
    }
}

// ---------------------------------------------------------------------------
// Memory device contexts

TEST_F(GdiObjects, FreshDeviceContextHoldsTheDefaults) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));  // its 1 x 1 monochrome bitmap
    EXPECT_EQ(GetPixel(dc, 1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 0, 1), CLR_INVALID);
    // Each setter returns the colour it replaces, so the first call reveals the default and the
    // second proves that the first took effect.
    EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkColor(dc, RGB(4, 5, 6)), RGB(1, 2, 3));
    EXPECT_EQ(SetTextColor(dc, RGB(7, 8, 9)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(dc, RGB(0, 0, 0)), RGB(7, 8, 9));
    // The start values differ from the expected 0, 0, so the origin must have been written by the
    // call.
    POINT previous{-1, -1};
    EXPECT_TRUE(MoveToEx(dc, 5, 6, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    // The old position may be declined with null, and the move still happens: the next call
    // reports 7, 8.
    EXPECT_TRUE(MoveToEx(dc, 7, 8, nullptr));
    EXPECT_TRUE(MoveToEx(dc, 0, 0, &previous));
    EXPECT_EQ(previous.x, 7);
    EXPECT_EQ(previous.y, 8);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiObjects, DibSectionWithoutABitsPointer) {
    // The caller may decline the address of the pixels; the bitmap is made all the same.
    const BitmapInfo info = DibInfo(3, 3, 24);
    Bitmap bitmap(CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, nullptr, nullptr, 0));
    EXPECT_NE(bitmap.get(), nullptr);
}

TEST_F(GdiObjects, CompatibleWithAnotherMemoryDc) {
    HDC reference = CreateCompatibleDC(nullptr);
    HDC dc = CreateCompatibleDC(reference);
    EXPECT_NE(dc, nullptr);
    DeleteDC(dc);
    DeleteDC(reference);
    // The handle value is still held after deletion but no longer names a device context. The call
    // returns null, so there is nothing more to delete.
    EXPECT_EQ(CreateCompatibleDC(reference), nullptr) << "a deleted reference device";
}

// ---------------------------------------------------------------------------
// Selection and deletion

TEST_F(GdiObjects, SelectReturnsThePreviousBitmapAndRestoresTheDefault) {
    Bitmap first = MakeDib(2, -2, 24);
    Bitmap second = MakeDib(3, -3, 24);
    HDC dc = CreateCompatibleDC(nullptr);
    // The context's own bitmap is kept by handle, as it has to be selected again later.
    HGDIOBJ defaultBitmap = SelectObject(dc, first.get());
    ASSERT_NE(defaultBitmap, nullptr);
    EXPECT_EQ(SelectObject(dc, second.get()), first.get());
    // Pixel (2, 2) exists in the 3 by 3 bitmap but not in the 2 by 2 one, so a valid colour shows
    // which is selected.
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(SelectObject(dc, second.get()), second.get()) << "selecting again changes nothing";
    EXPECT_EQ(SelectObject(dc, defaultBitmap), second.get());
    // Back on the 1 by 1 default, x = 1 is outside again.
    EXPECT_EQ(GetPixel(dc, 1, 0), CLR_INVALID);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiObjects, BitmapIsSelectedIntoOneDeviceContextAtATime) {
    Bitmap bitmap = MakeDib(4, -4, 32);
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HGDIOBJ defaultA = SelectObject(a, bitmap.get());
    // The bitmap is still held by the first context, so the second one is refused it and gets null
    // instead of a previous object.
    EXPECT_EQ(SelectObject(b, bitmap.get()), nullptr);
    EXPECT_EQ(GetPixel(b, 1, 0), CLR_INVALID) << "b keeps its default bitmap";
    // Putting the default back frees the bitmap for the other context, and the same call that
    // failed before now succeeds.
    SelectObject(a, defaultA);
    EXPECT_NE(SelectObject(b, bitmap.get()), nullptr);
    DeleteDC(a);
    DeleteDC(b);  // releases the bitmap
    HDC c = CreateCompatibleDC(nullptr);
    EXPECT_NE(SelectObject(c, bitmap.get()), nullptr);
    DeleteDC(c);
}

// The context is deleted while the bitmap is still selected. Deleting the bitmap afterwards must
// succeed, so DeleteDC neither destroys it nor leaves it tied to the dead context.
TEST_F(GdiObjects, DeleteDcReleasesTheSelectedBitmap) {
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(bitmap));
}

// ---------------------------------------------------------------------------
// Null, stale and wrong-kind handles

// Every call that draws with `dc` or reads it fails, a transfer to or from
// the `live` one included: `dc` is null or deleted.
void ExpectEveryCallOnItFails(HDC dc, HDC live) {
    // Colour calls report failure as CLR_INVALID, because 0 is a real colour, black.
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_FALSE(MoveToEx(dc, 1, 1, nullptr));
    EXPECT_FALSE(LineTo(dc, 2, 2));
    // The transfer is tried in both directions with a working partner, so each failure comes from
    // the bad handle, whether it is destination or source.
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, live, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(live, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
}

TEST_F(GdiObjects, NullHandlesFail) {
    EXPECT_FALSE(DeleteDC(nullptr));
    EXPECT_FALSE(DeleteObject(nullptr));
    // Null fails on both sides: first with no context at all, then with a working context and no
    // object.
    EXPECT_EQ(SelectObject(nullptr, nullptr), nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
    ExpectEveryCallOnItFails(nullptr, dc);
    // Flushing takes no handle and still succeeds after the failed calls above.
    EXPECT_TRUE(GdiFlush());
    DeleteDC(dc);
}

TEST_F(GdiObjects, StaleHandlesFail) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC live = CreateCompatibleDC(nullptr);
    // The new bitmap's handle is not stored here. Selecting the default back on the next line
    // returns it, and also leaves it unselected, ready for deletion.
    HGDIOBJ defaultBitmap = SelectObject(dc, CreateBitmap(1, 1, 1, 1, nullptr));
    HGDIOBJ bitmap = SelectObject(dc, defaultBitmap);
    ASSERT_TRUE(DeleteObject(bitmap));
    ASSERT_TRUE(DeleteDC(dc));

    EXPECT_FALSE(DeleteObject(bitmap));
    // The context is a working one, so the null result is due to the deleted bitmap.
    EXPECT_EQ(SelectObject(live, bitmap), nullptr);
    EXPECT_FALSE(DeleteDC(dc));
    // Here the context is the deleted one, so no object can be selected into it.
    EXPECT_EQ(SelectObject(dc, defaultBitmap), nullptr);
    ExpectEveryCallOnItFails(dc, live);
    DeleteDC(live);
}

TEST_F(GdiObjects, HandlesOfTheWrongKindFail) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(1, 1, 1, 1, nullptr);
    // A device context is itself a GDI object handle, so this compiles and has to be refused at
    // run time.
    EXPECT_EQ(SelectObject(dc, other), nullptr);
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(bitmap)));
    EXPECT_EQ(GetPixel(reinterpret_cast<HDC>(bitmap), 0, 0), CLR_INVALID);
    // Each object can still be deleted through its proper call, which shows that the refused calls
    // above did not destroy it.
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteDC(other));
}

}  // namespace
}  // namespace gdi_test
