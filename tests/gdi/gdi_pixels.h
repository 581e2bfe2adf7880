// Test-side access to the pixel memory of a DIB section, written from the
// documented layouts and independent of the stand-in's own pixel code, and
// a plain model of the colour rules the transfers follow.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/gdi/gdi_fixtures.h"

namespace gdi_test {

constexpr uint32_t kWhite = 0xFFFFFF;  // colours here are 0xRRGGBB

// A DIB section whose pixels the test reads and writes as stored values:
// 1 bpp 0/1; 8 bpp index; 16 bpp the 5-5-5 word; 24/32 bpp 0x(XX)RRGGBB.
class TestDib {
  public:
    TestDib(int width, int height, int bitsPerPixel, bool topDown = true,
            const std::vector<RGBQUAD> &table = {})
        : width_(width),
          height_(height),
          bitsPerPixel_(bitsPerPixel),
          topDown_(topDown),
          table_(table.empty() && bitsPerPixel == 8 ? EnginePalette() : table),
          bitmap_(MakeDib(width, topDown ? -height : height, bitsPerPixel, table_)) {}

    bool valid() const { return bitmap_.get() != nullptr && bitmap_.bits() != nullptr; }
    HBITMAP handle() const { return bitmap_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }
    int bitsPerPixel() const { return bitsPerPixel_; }
    size_t bytes() const { return RowBytes(width_, bitsPerPixel_) * height_; }
    std::vector<uint8_t> Snapshot() const {
        return std::vector<uint8_t>(bitmap_.bits(), bitmap_.bits() + bytes());
    }

    uint32_t Load(int x, int y) const {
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
        uint8_t *row = RowOf(y);
        switch (bitsPerPixel_) {
            case 1:
                if (value & 1) {
                    row[x / 8] |= 0x80 >> (x % 8);
                } else {
                    row[x / 8] &= ~(0x80 >> (x % 8));
                }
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
        switch (bitsPerPixel_) {
            case 1:
                return value ? kWhite : 0;
            case 8: {
                if (value >= table_.size()) return 0;
                const RGBQUAD &entry = table_[value];
                return (entry.rgbRed << 16) | (entry.rgbGreen << 8) | entry.rgbBlue;
            }
            case 16: {
                auto widen = [](uint32_t c) { return (c << 3) | (c >> 2); };
                return (widen((value >> 10) & 31) << 16) | (widen((value >> 5) & 31) << 8) |
                       widen(value & 31);
            }
            default:
                return value & 0xFFFFFF;
        }
    }

    // The stored value nearest to a colour: at 8 bpp the lowest palette index
    // at the least squared distance from the colour taken to the middle of its
    // 5-bit steps.
    uint32_t ValueOf(uint32_t colour) const {
        const int r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
        const int r8 = (r & 0xF8) + 4, g8 = (g & 0xF8) + 4, b8 = (b & 0xF8) + 4;
        switch (bitsPerPixel_) {
            case 1:
                return colour == kWhite ? 1 : 0;
            case 8: {
                uint32_t best = 0;
                long bestDistance = -1;
                for (size_t i = 0; i < table_.size(); ++i) {
                    const long dr = r8 - table_[i].rgbRed, dg = g8 - table_[i].rgbGreen,
                               db = b8 - table_[i].rgbBlue;
                    const long distance = dr * dr + dg * dg + db * db;
                    if (bestDistance < 0 || distance < bestDistance) {
                        bestDistance = distance;
                        best = static_cast<uint32_t>(i);
                    }
                }
                return best;
            }
            case 16:
                return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            default:
                return colour;
        }
    }

    uint32_t AllColourBits() const {
        switch (bitsPerPixel_) {
            case 1:
                return 1;
            case 8:
                return 0xFF;
            case 16:
                return 0x7FFF;
            default:
                return 0xFFFFFF;
        }
    }

    const std::vector<RGBQUAD> &table() const { return table_; }

  private:
    uint8_t *RowOf(int y) const {
        const int stored = topDown_ ? y : height_ - 1 - y;
        return bitmap_.bits() + RowBytes(width_, bitsPerPixel_) * stored;
    }

    int width_;
    int height_;
    int bitsPerPixel_;
    bool topDown_;
    std::vector<RGBQUAD> table_;
    Bitmap bitmap_;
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

// The transfer rule, plainly: the source value in the destination's format,
// then the bitwise operation on stored values.
inline uint32_t SourceInDestinationFormat(const TestDib &source, uint32_t value,
                                          const TestDib &destination,
                                          uint32_t background = kWhite) {
    const int from = source.bitsPerPixel(), to = destination.bitsPerPixel();
    if (to == 1) return from == 1 ? value : (source.ColourOf(value) == background ? 1 : 0);
    if (from == 1) return value ? destination.AllColourBits() : 0;
    if (from == to && (from != 8 || SameColourTable(source, destination))) return value;
    return destination.ValueOf(source.ColourOf(value));
}

inline uint32_t ExpectedAfter(DWORD rop, uint32_t source, uint32_t destination,
                              uint32_t allColourBits) {
    switch (rop) {
        case SRCCOPY:
            return source;
        case NOTSRCCOPY:
            return source ^ allColourBits;
        case SRCAND:
            return source & destination;
        default:
            return source | destination;
    }
}

}  // namespace gdi_test
