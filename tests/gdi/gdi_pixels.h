// Test-side access to the pixels of a bitmap, written from the documented
// layouts and independent of the stand-in's own pixel code, and a plain
// model of the colour rules the transfers follow (as the system's GDI
// follows them; the suite runs against both).
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gdi/gdi_fixtures.h"

namespace gdi_test {

constexpr uint32_t kWhite = 0xFFFFFF;  // colours here are 0xRRGGBB

// The depth of a monochrome bitmap (CreateBitmap) in the tables below; 1 is
// a one-bit DIB section, which has a colour table (black and white unless
// given one).
constexpr int kMono = -1;

// A colour as a device context takes it (0x00BBGGRR) from 0xRRGGBB.
constexpr COLORREF ColorRefOf(uint32_t colour) {
    return RGB(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF);
}

// A colour that names an entry of the bitmap's colour table (DIBINDEX).
constexpr COLORREF TableEntry(unsigned entry) {
    return 0x10FF0000u | entry;
}

// A bitmap whose pixels the test reads and writes as stored values:
// 1 bpp 0/1; 8 bpp index; 16 bpp the 5-5-5 word; 24/32 bpp 0x(XX)RRGGBB.
// A DIB section's memory is read directly; a monochrome bitmap is made from
// the values stored before its handle is first asked for, and read through
// GetPixel (it must then be selected into no device context).
class TestDib {
  public:
    TestDib(int width, int height, int depth, bool topDown = true,
            const std::vector<RGBQUAD> &table = {})
        : width_(width),
          height_(height),
          bitsPerPixel_(depth == kMono ? 1 : depth),
          monochrome_(depth == kMono),
          topDown_(topDown),
          table_(DefaultTable(depth, table)) {
        if (monochrome_) {
            shadow_.assign(MonochromeRowBytes() * height, 0);
        } else {
            bitmap_ = MakeDib(width, topDown ? -height : height, bitsPerPixel_, table_);
        }
    }

    bool valid() const {
        return monochrome_ || (bitmap_.get() != nullptr && bitmap_.bits() != nullptr);
    }
    HBITMAP handle() const {
        if (monochrome_ && bitmap_.get() == nullptr) {
            bitmap_ = Bitmap(CreateBitmap(width_, height_, 1, 1, shadow_.data()));
        }
        return bitmap_.get();
    }
    int width() const { return width_; }
    int height() const { return height_; }
    int bitsPerPixel() const { return bitsPerPixel_; }
    bool monochrome() const { return monochrome_; }
    bool hasTable() const { return !table_.empty(); }

    uint32_t Load(int x, int y) const {
        if (monochrome_) {
            if (bitmap_.get() == nullptr) return ShadowBit(x, y);
            SelectedDc dc(bitmap_.get());
            return GetPixel(dc.get(), x, y) == RGB(255, 255, 255) ? 1 : 0;
        }
        // Batched drawing reaches the bits only after GdiFlush on Windows.
        GdiFlush();
        const uint8_t *row = RowOf(y);
        switch (bitsPerPixel_) {
            case 1:
                return (row[x / 8] >> (7 - x % 8)) & 1;
            case 8:
                return row[x];
            case 16:
                return row[2 * x] | (row[2 * x + 1] << 8);
            case 24:
                return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
            default:
                return row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16) |
                       (uint32_t{row[4 * x + 3]} << 24);
        }
    }

    void Store(int x, int y, uint32_t value) {
        if (monochrome_) {
            EXPECT_EQ(bitmap_.get(), nullptr) << "a monochrome bitmap is stored before it is made";
            SetBit(shadow_.data() + MonochromeRowBytes() * y, x, value);
            return;
        }
        GdiFlush();
        uint8_t *row = RowOf(y);
        switch (bitsPerPixel_) {
            case 1:
                SetBit(row, x, value);
                return;
            case 8:
                row[x] = static_cast<uint8_t>(value);
                return;
            default:
                for (int i = 0; i < bitsPerPixel_ / 8; ++i) {
                    row[x * (bitsPerPixel_ / 8) + i] = static_cast<uint8_t>(value >> (8 * i));
                }
        }
    }

    // The colour a stored value stands for, 0xRRGGBB.
    uint32_t ColourOf(uint32_t value) const {
        if (hasTable()) {
            if (value >= table_.size()) return 0;
            const RGBQUAD &entry = table_[value];
            return (entry.rgbRed << 16) | (entry.rgbGreen << 8) | entry.rgbBlue;
        }
        switch (bitsPerPixel_) {
            case 1:
                return value ? kWhite : 0;
            case 16: {
                auto widen = [](uint32_t c) { return (c << 3) | (c >> 2); };
                return (widen((value >> 10) & 31) << 16) | (widen((value >> 5) & 31) << 8) |
                       widen(value & 31);
            }
            default:
                return value & 0xFFFFFF;
        }
    }

    // The stored value that a blit gives a colour: at 8 bpp the lowest
    // palette index at the least squared distance from the colour taken to
    // the middle of its 5-bit steps (the platform's inverse colour table); in
    // a one-bit section the exactly nearest entry.
    uint32_t ValueOf(uint32_t colour) const {
        if (bitsPerPixel_ == 8) return NearestEntry(StepMiddle(colour));
        return SolidValueOf(colour);
    }

    // The stored value that a solid colour (a device context's text or
    // background colour) becomes: the exactly nearest entry where there is a
    // table.
    uint32_t SolidValueOf(uint32_t colour) const {
        if (hasTable()) return NearestEntry(colour);
        switch (bitsPerPixel_) {
            case 1:
                return colour == kWhite ? 1 : 0;
            case 16:
                return ((colour >> 19 & 31) << 10) | ((colour >> 11 & 31) << 5) |
                       (colour >> 3 & 31);
            default:
                return colour;
        }
    }

    // Every bit of a stored value, on which raster operations work.
    uint32_t PixelBits() const {
        return bitsPerPixel_ == 32 ? 0xFFFFFFFFu : (1u << bitsPerPixel_) - 1;
    }

    const std::vector<RGBQUAD> &table() const { return table_; }

  private:
    static std::vector<RGBQUAD> DefaultTable(int depth, const std::vector<RGBQUAD> &table) {
        if (!table.empty() || depth == kMono || depth > 8) return table;
        if (depth == 8) return EngineColourTable();
        return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    }

    static uint32_t StepMiddle(uint32_t colour) {
        return ((colour & 0xF8F8F8) + 0x040404) & 0xFFFFFF;
    }

    uint32_t NearestEntry(uint32_t colour) const {
        const int r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
        uint32_t best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < table_.size(); ++i) {
            const long dr = r - table_[i].rgbRed, dg = g - table_[i].rgbGreen,
                       db = b - table_[i].rgbBlue;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<uint32_t>(i);
            }
        }
        return best;
    }

    // CreateBitmap takes rows padded to 16 bits.
    size_t MonochromeRowBytes() const { return (static_cast<size_t>(width_) + 15) / 16 * 2; }
    uint32_t ShadowBit(int x, int y) const {
        return (shadow_[MonochromeRowBytes() * y + x / 8] >> (7 - x % 8)) & 1;
    }
    static void SetBit(uint8_t *row, int x, uint32_t value) {
        if (value & 1) {
            row[x / 8] |= 0x80 >> (x % 8);
        } else {
            row[x / 8] &= ~(0x80 >> (x % 8));
        }
    }

    uint8_t *RowOf(int y) const {
        const int stored = topDown_ ? y : height_ - 1 - y;
        return bitmap_.bits() + RowBytes(width_, bitsPerPixel_) * stored;
    }

    int width_;
    int height_;
    int bitsPerPixel_;
    bool monochrome_;
    bool topDown_;
    std::vector<RGBQUAD> table_;
    std::vector<uint8_t> shadow_;
    mutable Bitmap bitmap_;
};

inline bool SameColourTable(const TestDib &a, const TestDib &b) {
    if (a.table().size() != b.table().size()) return false;
    for (size_t i = 0; i < a.table().size(); ++i) {
        const RGBQUAD &x = a.table()[i], &y = b.table()[i];
        if (x.rgbRed != y.rgbRed || x.rgbGreen != y.rgbGreen || x.rgbBlue != y.rgbBlue) {
            return false;
        }
    }
    return true;
}

// The colours of the two device contexts of a transfer, 0xRRGGBB; the
// defaults are a fresh memory device context's.
struct DcColours {
    uint32_t sourceBackground = kWhite;
    uint32_t destinationBackground = kWhite;
    uint32_t destinationText = 0;
};

// The transfer rule, plainly: the source value in the destination's format,
// then the bitwise operation on stored values.
inline uint32_t SourceInDestinationFormat(const TestDib &source, uint32_t value,
                                          const TestDib &destination,
                                          const DcColours &colours = {}) {
    if (destination.monochrome()) {
        if (source.monochrome()) return value;
        return value == source.SolidValueOf(colours.sourceBackground) ? 1 : 0;
    }
    if (source.monochrome()) {
        return destination.SolidValueOf(value ? colours.destinationBackground
                                              : colours.destinationText);
    }
    if (source.bitsPerPixel() == destination.bitsPerPixel() &&
        SameColourTable(source, destination)) {
        return value;
    }
    return destination.ValueOf(source.ColourOf(value));
}

inline uint32_t ExpectedAfter(DWORD rop, uint32_t source, uint32_t destination,
                              uint32_t pixelBits) {
    switch (rop) {
        case SRCCOPY:
            return source;
        case NOTSRCCOPY:
            return ~source & pixelBits;
        case SRCAND:
            return source & destination;
        default:
            return source | destination;
    }
}

}  // namespace gdi_test
