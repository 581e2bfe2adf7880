// Making bitmaps: device-independent sections from a BITMAPINFO, and one-bit
// monochrome bitmaps.  Their pixels start all zero (black at every depth but
// in a one-bit or 8-bit section whose table begins with another colour).
//
// What is accepted, and why the rest is refused rather than guessed at:
// - a 40-byte header, one plane, BI_RGB, DIB_RGB_COLORS, no file mapping;
// - 1, 8, 16 (5-5-5), 24 or 32 bits per pixel;
// - width above 0, height not 0 (negative: rows top-down), and at most
//   2^31 - 1 bytes of pixels, so that no byte count overflows 32 bits;
// - at 8 bpp a colour table of biClrUsed entries (256 when 0, at most 256);
// - at 1 bpp a colour table of biClrUsed entries (2 when 0, at most 2).  A
//   one-bit section is a bitmap with a colour table like an 8-bit one: GDI
//   maps colours into it by the nearest entry and reads its pixels through
//   the table, and only a monochrome bitmap (CreateBitmap) goes through the
//   device contexts' text and background colours.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/gdi_internal.h"

namespace torv::platform {

namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint64_t kLargestPixelStorage = 0x7FFFFFFF;

struct BitmapLayout {
    int width;
    int height;
    int bitsPerPixel;
    bool topDown;
    uint64_t rowBytes;
};

bool IsSupportedDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
        case 8:
        case 16:
        case 24:
        case 32:
            return true;
        default:
            return false;
    }
}

std::optional<BitmapLayout> LayoutOf(int64_t width, int64_t signedHeight, int bitsPerPixel) {
    const int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
    if (width <= 0 || height <= 0 || !IsSupportedDepth(bitsPerPixel)) return std::nullopt;
    const uint64_t rowBytes = PaddedRowBytes(static_cast<uint64_t>(width), bitsPerPixel);
    if (rowBytes > kLargestPixelStorage / static_cast<uint64_t>(height)) return std::nullopt;
    return BitmapLayout{static_cast<int>(width), static_cast<int>(height), bitsPerPixel,
                        signedHeight < 0, rowBytes};
}

Rgb EntryOfColourTable(const BITMAPINFO &info, uint32_t index) {
    // The table runs on past the one entry that the declaration shows.
    const auto *table = reinterpret_cast<const uint8_t *>(&info) + info.bmiHeader.biSize;
    const uint8_t *entry = table + sizeof(RGBQUAD) * index;
    return (uint32_t{entry[2]} << 16) | (uint32_t{entry[1]} << 8) | entry[0];
}

std::optional<Palette> ColourTableOf(const BITMAPINFO &info, int bitsPerPixel) {
    const uint32_t declared = info.bmiHeader.biClrUsed;
    const uint32_t entries = 1u << bitsPerPixel;
    Palette palette;
    if (declared > entries) return std::nullopt;
    palette.count = static_cast<int>(declared == 0 ? entries : declared);
    for (int index = 0; index < palette.count; ++index) {
        palette.colours[index] = EntryOfColourTable(info, index);
    }
    return palette;
}

// The bitmap, or null when its pixel memory cannot be had.
HBITMAP MakeBitmap(const BitmapLayout &layout, const Palette *colourTable) {
    const size_t bytes = static_cast<size_t>(layout.rowBytes) * layout.height;
    // Rows start on cache lines, as Windows' sections start on pages: a
    // window's rows then take the row loops' 64-byte stores whole, one line
    // each, where calloc's 16-byte alignment made every store straddle two
    // (a tenth of the frame of ten sprites).
    constexpr size_t kLine = 64;
    auto *storage =
        static_cast<uint8_t *>(std::aligned_alloc(kLine, (bytes + kLine - 1) / kLine * kLine));
    if (storage == nullptr) return nullptr;
    std::memset(storage, 0, bytes);
    Palette *palette = colourTable ? new Palette(*colourTable) : nullptr;
    const auto rowBytes = static_cast<ptrdiff_t>(layout.rowBytes);
    PixelSurface surface;
    surface.topRow = layout.topDown ? storage : storage + rowBytes * (layout.height - 1);
    surface.rowStep = layout.topDown ? rowBytes : -rowBytes;
    surface.width = layout.width;
    surface.height = layout.height;
    surface.bitsPerPixel = layout.bitsPerPixel;
    surface.palette = palette;
    return AdoptBitmap(surface, storage, palette);
}

bool IsAcceptedHeader(const BITMAPINFOHEADER &header) {
    return header.biSize == kInfoHeaderSize && header.biPlanes == 1 &&
           header.biCompression == BI_RGB;
}

// Copies monochrome rows given with 16-bit alignment, as CreateBitmap takes
// them, into the bitmap's 32-bit-aligned rows.
void CopyWordAlignedRows(HBITMAP bitmap, const void *bits) {
    const PixelSurface &surface = bitmap->surface;
    const auto *source = static_cast<const uint8_t *>(bits);
    const size_t sourceRowBytes = (static_cast<size_t>(surface.width) + 15) / 16 * 2;
    const size_t usedBytes = (static_cast<size_t>(surface.width) + 7) / 8;
    for (int y = 0; y < surface.height; ++y) {
        std::memcpy(surface.Row(y), source + sourceRowBytes * y, usedBytes);
    }
}

}  // namespace

}  // namespace torv::platform

using namespace torv::platform;

extern "C" {

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO *info, UINT usage, void **bits,
                                HANDLE section, DWORD) {
    if (bits != nullptr) *bits = nullptr;
    if (ShouldRefuse(StandInCall_CreateDIBSection)) return nullptr;
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
    const BITMAPINFOHEADER &header = info->bmiHeader;
    if (!IsAcceptedHeader(header)) return nullptr;
    const auto layout = LayoutOf(header.biWidth, header.biHeight, header.biBitCount);
    if (!layout) return nullptr;
    const bool hasTable = layout->bitsPerPixel <= 8;
    const auto colourTable =
        hasTable ? ColourTableOf(*info, layout->bitsPerPixel) : std::optional<Palette>(Palette{});
    if (!colourTable) return nullptr;
    HBITMAP bitmap = MakeBitmap(*layout, hasTable ? &*colourTable : nullptr);
    if (bitmap != nullptr && bits != nullptr) {
        // The lowest address holds the first stored row, whichever way up.
        *bits = layout->topDown ? bitmap->surface.topRow : bitmap->surface.Row(layout->height - 1);
    }
    return bitmap;
}

// Only monochrome bitmaps (one plane, one bit): the engine makes no others,
// and a colour one would depend on a display that the stand-in lacks.
HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void *bits) {
    if (ShouldRefuse(StandInCall_CreateBitmap)) return nullptr;
    if (planes != 1 || bitCount != 1) return nullptr;
    const auto layout = LayoutOf(width, -static_cast<int64_t>(height), 1);
    if (!layout || height <= 0) return nullptr;
    HBITMAP bitmap = MakeBitmap(*layout, nullptr);
    if (bitmap != nullptr && bits != nullptr) CopyWordAlignedRows(bitmap, bits);
    return bitmap;
}

}  // extern "C"
