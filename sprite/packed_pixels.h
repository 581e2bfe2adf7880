// A 32-bit sprite bitmap's pixels as a 24-bit buffer takes them.
//
// Drawing a sprite of a 32-bit surface onto its 24-bit back buffer packs
// every 4-byte pixel to 3 bytes and widens the mask's bits to bytes, row by
// row, frame after frame, for pixels that never change once the bitmap is
// made.  These rows hold both, taken once when the mask is made: each
// pixel's three colour bytes, and beside them a byte per colour byte that
// keeps the destination (0xFF where the pixel is transparent, 0 where it is
// opaque), so that a masked draw is an AND and an OR of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sprite/opacity_rows.h"

namespace kestrune {

class PackedPixels {
  public:
    PackedPixels() = default;
    ~PackedPixels();
    PackedPixels(const PackedPixels &) = delete;
    PackedPixels &operator=(const PackedPixels &) = delete;

    // Takes width x height pixels of 32 bits stored top-down, rowBytes
    // apart, and the opacity rows of their mask, which must be as large.
    // False, and empty, otherwise or without memory.
    bool Take(const uint8_t *bits, int32_t rowBytes, int32_t width, int32_t height,
              const OpacityRows &opacity);
    void Clear();

    bool empty() const { return rows_ == nullptr; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // The 3 * width colour bytes of row y, and the as many keep bytes.
    const uint8_t *ColourRow(int32_t y) const { return Row(y); }
    const uint8_t *KeepRow(int32_t y) const { return Row(y) + rowStride_; }
    // From one row's colour bytes to the next row's (and keep to keep).
    size_t RowStep() const { return 2 * rowStride_; }

  private:
    const uint8_t *Row(int32_t y) const {
        return rows_ + static_cast<size_t>(static_cast<uint32_t>(y)) * 2 * rowStride_;
    }

    // Row y's colour bytes, then its keep bytes, each rowStride_ long.
    uint8_t *rows_ = nullptr;
    size_t rowStride_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace kestrune
