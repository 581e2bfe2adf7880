// A transparency mask is a one-bit bitmap, and the bitmap layer ANDs it onto
// colour bitmaps of every surface depth: where the mask is 1 the destination
// must survive untouched, where it is 0 it must become black.  At 8 bits per
// pixel that holds only with the mend (platform/mono_expansion_win32.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>

#include "platform/mono_expansion_win32.h"
#include "tests/support/case_name.h"
#include "tests/support/engine_palette.h"

namespace {

// The surface palette of 8-bit bitmaps: entry 36r + 6g + b is
// (51r, 51g, 51b), entries 216 to 255 black.
struct PaletteInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

class SurfaceDib {
  public:
    SurfaceDib(int width, int depth) : width_(width), depth_(depth) {
        PaletteInfo info{};
        info.header.biSize = sizeof info.header;
        info.header.biWidth = width;
        info.header.biHeight = -1;
        info.header.biPlanes = 1;
        info.header.biBitCount = static_cast<WORD>(depth);
        info.header.biCompression = BI_RGB;
        for (int entry = 0; depth == 8 && entry < testing_support::kEngineColours; ++entry) {
            info.colours[entry] = testing_support::EnginePaletteQuad(entry);
        }
        void *bits = nullptr;
        bitmap_ = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
        bits_ = static_cast<uint8_t *>(bits);
    }
    ~SurfaceDib() { DeleteObject(bitmap_); }
    SurfaceDib(const SurfaceDib &) = delete;
    SurfaceDib &operator=(const SurfaceDib &) = delete;

    HBITMAP handle() const { return bitmap_; }
    int depth() const { return depth_; }

    // The pixel's stored value: a palette entry at 8 bits, the packed colour
    // (blue in the low bits) elsewhere.
    uint32_t Read(int x) const {
        GdiFlush();
        uint32_t value = 0;
        std::memcpy(&value, bits_ + x * BytesPerPixel(), BytesPerPixel());
        return value;
    }
    void Write(int x, uint32_t value) {
        GdiFlush();
        std::memcpy(bits_ + x * BytesPerPixel(), &value, BytesPerPixel());
    }
    void Fill(uint32_t value) {
        for (int x = 0; x < width_; ++x) Write(x, value);
    }

  private:
    size_t BytesPerPixel() const { return static_cast<size_t>(depth_) / 8; }

    int width_;
    int depth_;
    HBITMAP bitmap_ = nullptr;
    uint8_t *bits_ = nullptr;
};

// Two pixels: 1 (transparent) at x = 0, 0 (opaque) at x = 1.
HBITMAP MakeMaskOneThenZero() {
    const BYTE row[2] = {0x80, 0x00};  // rows of one-bit bitmaps are whole 16-bit words
    return CreateBitmap(2, 1, 1, 1, row);
}

// As the bitmap layer transfers: two fresh memory device contexts, deleted
// after the one transfer.
void Transfer(HBITMAP source, bool sourceIsMono, const SurfaceDib &destination, DWORD rop) {
    HDC sourceDC = CreateCompatibleDC(nullptr);
    HDC destDC = CreateCompatibleDC(nullptr);
    HGDIOBJ previousSource = SelectObject(sourceDC, source);
    HGDIOBJ previousDest = SelectObject(destDC, destination.handle());
    if (sourceIsMono) torv::platform::PrepareDestinationForMonoSource(destDC, destination.depth());
    BitBlt(destDC, 0, 0, 2, 1, sourceDC, 0, 0, rop);
    SelectObject(sourceDC, previousSource);
    SelectObject(destDC, previousDest);
    DeleteDC(sourceDC);
    DeleteDC(destDC);
}

struct MonoCase {
    const char *name;
    int depth;
    DWORD rop;
    uint32_t destination;
    uint32_t whereOne;   // the pixel under a 1 bit afterwards
    uint32_t whereZero;  // under a 0 bit
};

// Failures name the case, not its bytes.
using testing_support::PrintTo;

const MonoCase kMonoCases[] = {
    // Entry 51 is (51, 102, 153); unmended, a 1 bit is entry 215 and 51 & 215 = 19.
    {"AndAt8KeepsEntry51", 8, SRCAND, 51, 51, 0},
    {"AndAt8KeepsBlackEntry240", 8, SRCAND, 240, 240, 0},
    {"CopyAt8SetsEveryBit", 8, SRCCOPY, 51, 255, 0},
    {"PaintAt8SetsEveryBit", 8, SRCPAINT, 51, 255, 51},
    {"NotCopyAt8ClearsUnderOnes", 8, NOTSRCCOPY, 51, 0, 255},
    // White at the other depths already has every colour bit set.
    {"AndAt16KeepsPixel", 16, SRCAND, 0x1234, 0x1234, 0},
    {"CopyAt16GivesWhite", 16, SRCCOPY, 0x1234, 0x7FFF, 0},
    {"AndAt24KeepsPixel", 24, SRCAND, 0x336699, 0x336699, 0},
    {"PaintAt24GivesWhite", 24, SRCPAINT, 0x336699, 0xFFFFFF, 0x336699},
    {"AndAt32KeepsPixel", 32, SRCAND, 0x336699, 0x336699, 0},
};

class MonoExpansion_WindowsOnly : public testing::TestWithParam<MonoCase> {};

TEST_P(MonoExpansion_WindowsOnly, OneBitsActAsAllSetAndZeroBitsAsAllClear) {
    const MonoCase &c = GetParam();
    SurfaceDib destination(2, c.depth);
    ASSERT_NE(destination.handle(), nullptr);
    destination.Fill(c.destination);
    HBITMAP mask = MakeMaskOneThenZero();
    Transfer(mask, true, destination, c.rop);
    DeleteObject(mask);
    EXPECT_EQ(destination.Read(0), c.whereOne) << "under the 1 bit";
    EXPECT_EQ(destination.Read(1), c.whereZero) << "under the 0 bit";
}

INSTANTIATE_TEST_SUITE_P(Depths, MonoExpansion_WindowsOnly, testing::ValuesIn(kMonoCases),
                         [](const auto &test) { return std::string(test.param.name); });

// The whole masked copy at 8 bits: the mask clears the opaque places, then
// the sprite, black where transparent, is ORed in.  The transparent pixel
// must leave the backdrop's entry 180 (pure red) as it was.
TEST(MaskedCopy_WindowsOnly, At8KeepsBackdropUnderTransparentPixel) {
    SurfaceDib backdrop(2, 8);
    backdrop.Fill(180);
    SurfaceDib sprite(2, 8);
    sprite.Write(0, 0);
    sprite.Write(1, 51);
    HBITMAP mask = MakeMaskOneThenZero();
    Transfer(mask, true, backdrop, SRCAND);
    Transfer(sprite.handle(), false, backdrop, SRCPAINT);
    DeleteObject(mask);
    EXPECT_EQ(backdrop.Read(0), 180u) << "under the transparent pixel";
    EXPECT_EQ(backdrop.Read(1), 51u) << "under the opaque pixel";
}

}  // namespace
