/*
 * Holds an image that GDI and plain C++ code can both draw on: GDI through a memory device
 * context, the members here through a pointer to the same 32-bit words. The constructor makes
 * both, and every later access finds a pixel at y * width_ + x. GDI may batch its drawing, so the
 * members that touch pixels call Flush first; Row does not, which leaves that to its caller.
 */
#include "emulator/pixel_surface.h"

#include <algorithm>
#include <cstdio>

#include "emulator/png_io.h"

namespace emulator {

std::string ToString(Rgb colour) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", colour.r, colour.g, colour.b);
    return text;
}

namespace {

uint32_t Pack(Rgb colour) {
    // Red 18, green 52, blue 86 gives 0x123456.
    return (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
}

Rgb Unpack(uint32_t word) {
    // The casts keep the low eight bits, so whatever stands in the top byte of the word is
    // ignored.
    return Rgb{static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
               static_cast<uint8_t>(word)};
}

}  // namespace

PixelSurface::PixelSurface(int width, int height, Rgb fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // A DIB section cannot have a zero side, so an empty surface still gets one pixel there, while
    // width_ and height_ stay 0 and keep it out of reach.
    info.bmiHeader.biWidth = std::max(width_, 1);
    // A negative height stores the top row first, which Row relies on.
    info.bmiHeader.biHeight = -std::max(height_, 1);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    if (bitmap_ == nullptr || dc_ == nullptr || bits == nullptr) {
        // With both sizes 0 the bounds checks turn every access away from the null bits_. The
        // destructor still frees whichever handle was made.
        width_ = height_ = 0;
        return;
    }
    bits_ = static_cast<uint32_t *>(bits);
    previous_ = SelectObject(dc_, bitmap_);
    Fill(fill);
}

PixelSurface::~PixelSurface() {
    if (dc_ != nullptr) {
        // A bitmap should not be deleted while a device context holds it, so the original one goes
        // back in first.
        if (previous_ != nullptr) SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

void PixelSurface::Flush() const {
#if defined(_WIN32)
    GdiFlush();
#endif
}

Rgb PixelSurface::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Rgb{};
    Flush();
    return Unpack(bits_[static_cast<size_t>(y) * width_ + x]);
}

void PixelSurface::SetPixel(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Flush();
    bits_[static_cast<size_t>(y) * width_ + x] = Pack(colour);
}

void PixelSurface::FillRect(int x, int y, int width, int height, Rgb colour) {
    int left = std::max(x, 0), top = std::max(y, 0);
    // On a surface 10 wide, x = -3 and width = 5 give left 0 and right 2, so columns 0 and 1 are
    // filled.
    int right = std::min(x + width, width_), bottom = std::min(y + height, height_);
    if (left >= right || top >= bottom) return;
    Flush();
    uint32_t word = Pack(colour);
    for (int row = top; row < bottom; ++row) {
        uint32_t *line = Row(row);
        std::fill(line + left, line + right, word);
    }
}

void PixelSurface::CopyFrom(const PixelSurface &source, int x, int y) {
    int left = std::max(x, 0), top = std::max(y, 0);
    int right = std::min(x + source.width(), width_);
    int bottom = std::min(y + source.height(), height_);
    if (left >= right || top >= bottom) return;
    // One call serves both surfaces, as GdiFlush empties the calling thread's whole batch.
    Flush();
    for (int row = top; row < bottom; ++row) {
        // Clipping on the left or top skips as much of the source: with x = -3, column 0 here
        // takes source column 3.
        const uint32_t *from = source.Row(row - y) + (left - x);
        std::copy(from, from + (right - left), Row(row) + left);
    }
}

bool PixelSurface::SamePixels(const PixelSurface &other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    Flush();
    for (int row = 0; row < height_; ++row) {
        if (!std::equal(Row(row), Row(row) + width_, other.Row(row))) return false;
    }
    return true;
}

const uint32_t *PixelSurface::Row(int y) const {
    return bits_ + static_cast<size_t>(y) * width_;
}

uint32_t *PixelSurface::Row(int y) {
    return bits_ + static_cast<size_t>(y) * width_;
}

bool PixelSurface::SavePng(const std::string &path) const {
    if (!valid()) return false;
    Flush();
    std::vector<uint8_t> rgb(static_cast<size_t>(width_) * height_ * 3);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Rgb colour = Unpack(Row(y)[x]);
            // Three bytes per pixel without row padding: on a surface 10 wide, pixel (2, 1) starts
            // at byte 36.
            uint8_t *out = &rgb[(static_cast<size_t>(y) * width_ + x) * 3];
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
        }
    }
    return WritePngRgb(path, width_, height_, rgb);
}

}  // namespace emulator
