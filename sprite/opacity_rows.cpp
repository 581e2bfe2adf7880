#include "sprite/opacity_rows.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace kestrune {

namespace {

constexpr int32_t kWordBits = 64;
// The surface palette's white, 36 * 5 + 6 * 5 + 5; the 40 entries after it
// are black.
constexpr uint8_t kWhiteIndex = 215;

bool IsWhite(const uint8_t *pixel, int32_t depth) {
    switch (depth) {
        case 8:
            return pixel[0] == kWhiteIndex;
        case 16:
            return pixel[0] == 0xFF && (pixel[1] & 0x7F) == 0x7F;
        default:  // 24 and 32: blue, green, red; the unused byte does not count
            return pixel[0] == 0xFF && pixel[1] == 0xFF && pixel[2] == 0xFF;
    }
}

bool HasWhiteRule(int32_t depth) {
    return depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

}  // namespace

OpacityRows::~OpacityRows() {
    Clear();
}

void OpacityRows::Clear() {
    std::free(words_);
    words_ = nullptr;
    wordsPerRow_ = width_ = height_ = 0;
}

bool OpacityRows::Take(const uint8_t *bits, int32_t rowBytes, int32_t width, int32_t height,
                       int32_t depth) {
    Clear();
    if (bits == nullptr || width <= 0 || height <= 0 || !HasWhiteRule(depth)) return false;
    const int32_t wordsPerRow = (width + kWordBits - 1) / kWordBits + 1;
    const size_t count = static_cast<size_t>(wordsPerRow) * static_cast<size_t>(height);
    auto *words = static_cast<uint64_t *>(std::calloc(count, sizeof(uint64_t)));
    if (words == nullptr) return false;
    const int32_t pixelBytes = depth / 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *pixel = bits + static_cast<ptrdiff_t>(y) * rowBytes;
        uint64_t *row = words + static_cast<size_t>(y) * wordsPerRow;
        for (int32_t x = 0; x < width; ++x, pixel += pixelBytes) {
            if (!IsWhite(pixel, depth)) row[x / kWordBits] |= uint64_t{1} << (x % kWordBits);
        }
    }
    words_ = words;
    wordsPerRow_ = wordsPerRow;
    width_ = width;
    height_ = height;
    return true;
}

namespace {

// The bits of a bitmap without rows: every pixel opaque.
struct AllOpaque {
    uint64_t BitsAt(ptrdiff_t, ptrdiff_t) const { return ~uint64_t{0}; }
};

template <typename ColumnA, typename ColumnB>
bool ColumnsMeet(const ColumnA &columnA, const ColumnB &columnB, int32_t w, int32_t h) {
    auto rowsMeet = [&](int32_t chunk, uint64_t inBlock, int32_t from, int32_t to) {
        for (int32_t row = from; row < to; ++row) {
            if ((columnA.BitsAt(row, chunk) & columnB.BitsAt(row, chunk) & inBlock) != 0) {
                return true;
            }
        }
        return false;
    };
    // The answer does not depend on the order the rows are read in.  The
    // middle row first: two sprites that meet are usually widest there,
    // so a test that answers yes mostly ends on its first row.
    const int32_t middle = h / 2;
    for (int32_t column = 0; column < w; column += kWordBits) {
        const int32_t span = w - column < kWordBits ? w - column : kWordBits;
        const uint64_t inBlock = span == kWordBits ? ~uint64_t{0} : (uint64_t{1} << span) - 1;
        const int32_t chunk = column / kWordBits;
        if (rowsMeet(chunk, inBlock, middle, h) || rowsMeet(chunk, inBlock, 0, middle)) return true;
    }
    return false;
}

}  // namespace

bool OpaqueBlocksMeet(const OpacityRows *a, int32_t ax, int32_t ay, const OpacityRows *b,
                      int32_t bx, int32_t by, int32_t w, int32_t h) {
    // Without rows, every pixel is opaque.
    if (a != nullptr && b != nullptr) {
        return ColumnsMeet(OpacityColumn(*a, ax, ay), OpacityColumn(*b, bx, by), w, h);
    }
    if (a != nullptr) return ColumnsMeet(OpacityColumn(*a, ax, ay), AllOpaque{}, w, h);
    if (b != nullptr) return ColumnsMeet(AllOpaque{}, OpacityColumn(*b, bx, by), w, h);
    return ColumnsMeet(AllOpaque{}, AllOpaque{}, w, h);
}

}  // namespace kestrune
