// PNG files of 8-bit RGB pixels, through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, row by row
};

// Writes to a temporary file beside `path` and renames it, so that a failed
// write leaves nothing half-written behind.
bool WritePngRgb(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb);
// Any PNG colour type; alpha is dropped (composited over nothing).
bool ReadPngRgb(const std::string &path, RgbImage *image);

}  // namespace emulator
