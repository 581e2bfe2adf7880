// Bitmaps and device contexts owned the way the engine owns them: made,
// selected, restored and deleted in scope.  The GDI and bitmap suites and the
// raster-operation benchmarks share them.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "tests/support/engine_palette.h"

namespace testing_support {

// A BITMAPINFO with room for a full colour table.
struct BitmapInfo {
    BITMAPINFOHEADER header{};
    RGBQUAD colours[256]{};

    const BITMAPINFO *get() const { return reinterpret_cast<const BITMAPINFO *>(this); }
};

inline BitmapInfo DibInfo(int width, int height, int bitsPerPixel,
                          const std::vector<RGBQUAD> &table = {}) {
    BitmapInfo info;
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bitsPerPixel);
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = static_cast<DWORD>(table.size() == 256 ? 0 : table.size());
    for (size_t i = 0; i < table.size() && i < 256; ++i) info.colours[i] = table[i];
    if (bitsPerPixel == 1 && table.empty()) {
        info.colours[0] = RGBQUAD{0, 0, 0, 0};
        info.colours[1] = RGBQUAD{255, 255, 255, 0};
    }
    if (bitsPerPixel == 8 && table.empty()) {
        const std::vector<RGBQUAD> engine = EngineColourTable();
        for (int i = 0; i < 256; ++i) info.colours[i] = engine[i];
    }
    return info;
}

inline size_t RowBytes(int width, int bitsPerPixel) {
    return (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// A bitmap deleted at the end of its scope.
class Bitmap {
  public:
    Bitmap() = default;
    explicit Bitmap(HBITMAP handle, void *bits = nullptr) : handle_(handle), bits_(bits) {}
    Bitmap(Bitmap &&other) noexcept : handle_(other.handle_), bits_(other.bits_) {
        other.handle_ = nullptr;
    }
    Bitmap &operator=(Bitmap &&other) noexcept {
        std::swap(handle_, other.handle_);
        std::swap(bits_, other.bits_);
        return *this;
    }
    ~Bitmap() {
        if (handle_ != nullptr) DeleteObject(handle_);
    }

    HBITMAP get() const { return handle_; }
    uint8_t *bits() const { return static_cast<uint8_t *>(bits_); }

  private:
    HBITMAP handle_ = nullptr;
    void *bits_ = nullptr;
};

// A DIB section; height negative for top-down rows.
inline Bitmap MakeDib(int width, int height, int bitsPerPixel,
                      const std::vector<RGBQUAD> &table = {}) {
    const BitmapInfo info = DibInfo(width, height, bitsPerPixel, table);
    void *bits = nullptr;
    HBITMAP handle = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    return Bitmap(handle, bits);
}

// A fresh memory device context with `bitmap` selected, put back and deleted
// at the end of its scope.
class SelectedDc {
  public:
    explicit SelectedDc(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)) {
        if (dc_ != nullptr && bitmap != nullptr) previous_ = SelectObject(dc_, bitmap);
    }
    ~SelectedDc() {
        if (dc_ == nullptr) return;
        if (previous_ != nullptr) SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    SelectedDc(const SelectedDc &) = delete;
    SelectedDc &operator=(const SelectedDc &) = delete;

    HDC get() const { return dc_; }
    // Whether the bitmap went in: false for a null bitmap or a refused selection.
    bool selected() const { return previous_ != nullptr; }

  private:
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace testing_support
