/*
 * Turns 32-bit pixels and their opacity rows into one heap block holding, for each row, three
 * colour bytes and then three keep bytes per pixel. Take frees the earlier block first and fills a
 * local one, so a failed call leaves the object empty.
 */
#include "sprite/packed_pixels.h"

#include <cstdint>
#include <cstdlib>

namespace kestrune {

PackedPixels::~PackedPixels() {
    Clear();
}

void PackedPixels::Clear() {
    std::free(rows_);
    rows_ = nullptr;
    rowStride_ = 0;
    width_ = height_ = 0;
}

bool PackedPixels::Take(const uint8_t *bits, int32_t rowBytes, int32_t width, int32_t height,
                        const OpacityRows &opacity) {
    Clear();
    // WordAt checks no bounds, so opacity rows of a smaller size would be read past their end.
    if (bits == nullptr || width <= 0 || height <= 0 || opacity.empty() ||
        opacity.width() != width || opacity.height() != height) {
        return false;
    }
    // 64-bit arithmetic: on a 32-bit machine six bytes a pixel of the
    // largest bitmap do not fit in a size_t.
    const uint64_t total =
        uint64_t{static_cast<uint32_t>(width)} * 6 * static_cast<uint32_t>(height);
    if (total > SIZE_MAX) return false;
    const size_t stride = static_cast<size_t>(width) * 3;
    auto *rows = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(total)));
    if (rows == nullptr) return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *pixel = bits + static_cast<ptrdiff_t>(y) * rowBytes;
        // For width 10 the stride is 30: row 2 has its colour bytes at 120 and its keep bytes at
        // 150.
        uint8_t *colour = rows + static_cast<size_t>(y) * 2 * stride;
        uint8_t *keep = colour + stride;
        for (int32_t x = 0; x < width; ++x, pixel += 4, colour += 3, keep += 3) {
            // Bit 0 of the word is pixel x itself.
            const bool opaque = ((opacity.WordAt(x, y) & 1u) != 0);
            const uint8_t keepByte = opaque ? 0x00 : 0xFF;
            for (int c = 0; c < 3; ++c) {
                colour[c] = pixel[c];
                keep[c] = keepByte;
            }
        }
    }
    rows_ = rows;
    rowStride_ = stride;
    width_ = width;
    height_ = height;
    return true;
}

}  // namespace kestrune
