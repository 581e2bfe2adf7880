// A 32-bit, top-down pixel surface on a platform DIB section with its own
// memory device context: the storage of the host's windows and pictures.
// The host reads and writes it directly; the plug-in reaches it through the
// device context.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace emulator {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &) const = default;
};

std::string ToString(Rgb colour);

class PixelSurface {
  public:
    PixelSurface(int width, int height, Rgb fill = {0, 0, 0});
    ~PixelSurface();
    PixelSurface(const PixelSurface &) = delete;
    PixelSurface &operator=(const PixelSurface &) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool valid() const { return bits_ != nullptr; }
    HDC dc() const { return dc_; }

    // Out-of-range reads answer black; out-of-range writes are dropped.
    Rgb Pixel(int x, int y) const;
    void SetPixel(int x, int y, Rgb colour);
    void FillRect(int x, int y, int width, int height, Rgb colour);
    void Fill(Rgb colour) { FillRect(0, 0, width_, height_, colour); }
    // Copies all of `source` with its top-left corner at (x, y), clipped.
    void CopyFrom(const PixelSurface &source, int x, int y);
    bool SamePixels(const PixelSurface &other) const;

    // Pixels as 0x00RRGGBB words, row by row.
    const uint32_t *Row(int y) const;
    uint32_t *Row(int y);

    bool SavePng(const std::string &path) const;

  private:
    void Flush() const;

    int width_;
    int height_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    HDC dc_ = nullptr;
    uint32_t *bits_ = nullptr;
};

}  // namespace emulator
