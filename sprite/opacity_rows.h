// A mask's opaque pixels as rows of bits, read a word at a time.
//
// The platform's mask of a sprite bitmap is a monochrome bitmap that only a
// device context can read, one pixel per context (IsOpaque); a collision
// test of two 32 x 32 sprites asks up to 2,048 of them.  These rows hold the
// same answer per pixel, taken once from the drawn picture while its mask is
// made, so that a test reads 64 pixels of each sprite with one AND.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrune {

class OpacityRows {
  public:
    OpacityRows() = default;
    ~OpacityRows();
    OpacityRows(const OpacityRows &) = delete;
    OpacityRows &operator=(const OpacityRows &) = delete;

    // Takes the opaque pixels of width x height pixels stored top-down at
    // `depth` bits, rowBytes apart: every pixel that is not pure white as
    // stored at that depth (at 8 bits the table entry 215, at 16 bits
    // 5-5-5 with all three fields 31).  False, and empty, for a depth
    // without a rule or when there is no memory for the rows.
    bool Take(const uint8_t *bits, int32_t rowBytes, int32_t width, int32_t height, int32_t depth);
    void Clear();

    bool empty() const { return words_ == nullptr; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // 64 pixels of row y from column x on, bit c for column x + c (1:
    // opaque); columns past the right edge read 0.  0 <= x < width.
    // Unsigned arithmetic, as x and y are never negative: a signed division
    // and remainder cost a sprite row's copy a third again.
    uint64_t WordAt(int32_t x, int32_t y) const {
        const auto column = static_cast<uint32_t>(x);
        const uint64_t *row =
            words_ +
            static_cast<size_t>(static_cast<uint32_t>(y)) * static_cast<uint32_t>(wordsPerRow_) +
            column / 64;
        const uint32_t shift = column % 64;
        if (shift == 0) return row[0];
        return (row[0] >> shift) | (row[1] << (64 - shift));
    }

    // The words of row y, and how far apart rows' words lie, for a loop
    // that walks down a column of rows reading WordAt's answer itself.
    const uint64_t *RowWords(int32_t y) const {
        return words_ +
               static_cast<size_t>(static_cast<uint32_t>(y)) * static_cast<uint32_t>(wordsPerRow_);
    }
    int32_t wordsPerRow() const { return wordsPerRow_; }

  private:
    // Each row has one word more than its pixels need, always 0, so that a
    // word read across the last boundary needs no test.
    uint64_t *words_ = nullptr;
    int32_t wordsPerRow_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// The 64 opacity bits of a block's rows from one column on: WordAt's
// answers, with the column's word and shift found once for all the rows of
// the block, for the loops that walk down it.
struct OpacityColumn {
    const uint64_t *word;  // the column's word in the block's first row
    ptrdiff_t rowStep;     // words from one row to the next
    uint32_t shift;

    OpacityColumn(const OpacityRows &rows, int32_t x, int32_t y)
        : word(rows.RowWords(y) + static_cast<uint32_t>(x) / 64),
          rowStep(rows.wordsPerRow()),
          shift(static_cast<uint32_t>(x) % 64) {}

    // WordAt(x + 64 * chunk, y + row); the word after supplies what the
    // shift brings in (0 for no shift).
    uint64_t BitsAt(ptrdiff_t row, ptrdiff_t chunk) const {
        const uint64_t *at = word + row * rowStep + chunk;
        return (at[0] >> shift) | ((at[1] << 1) << (63 - shift));
    }
};

// Whether some pixel of a w x h block is opaque in both: the block starts at
// (ax, ay) of `a` and at (bx, by) of `b`, and lies inside both.  A bitmap
// without rows (`a` or `b` null) counts as opaque everywhere, as a bitmap
// without a mask does.
bool OpaqueBlocksMeet(const OpacityRows *a, int32_t ax, int32_t ay, const OpacityRows *b,
                      int32_t bx, int32_t by, int32_t w, int32_t h);

}  // namespace kestrune
