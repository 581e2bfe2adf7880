// Making bitmaps from pictures and blank, and the copies between them: plain,
// through a transparency mask, and tiled.
#include "sprite/blitter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <utility>

#include "host/host_callbacks.h"
#include "sprite/in_place_blit.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/raster_blit.h"

namespace kestrune {

namespace {

// Coordinates of the layer are 16-bit; a bitmap whose edge could not be
// written as one would be unreachable by half of its own operations.
constexpr int32_t kLargestSide = 32767;
// Blank bitmaps (the buffers) stop at 24 bits: at 32 every pixel would
// carry a byte that no copy uses.
constexpr int32_t kDeepestBlankDepth = 24;

// Six levels per channel, entry 36r + 6g + b = (51r, 51g, 51b); the 40
// entries past white (215) are black.
constexpr std::array<RGBQUAD, 256> MakeSurfacePalette() {
    std::array<RGBQUAD, 256> table{};
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                table[36 * r + 6 * g + b] =
                    RGBQUAD{static_cast<BYTE>(51 * b), static_cast<BYTE>(51 * g),
                            static_cast<BYTE>(51 * r), 0};
            }
        }
    }
    return table;
}

constexpr std::array<RGBQUAD, 256> kSurfacePalette = MakeSurfacePalette();

// The header with room for a full colour table, so that the platform never
// reads past it, whatever the depth.
struct DibHeader {
    BITMAPINFOHEADER header;
    std::array<RGBQUAD, 256> colours;
};

// Depths with a layout the layer defines.  1 and 4 would need colour tables
// that it has none for, so they are refused like any other.
bool IsStorableDepth(int32_t depth) {
    return depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

bool IsStorableSize(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide;
}

// Bytes from one row of pixel storage to the next: rows are padded to
// whole 32-bit words.
int32_t RowBytesOf(int32_t width, int32_t depth) {
    return static_cast<int32_t>((int64_t{width} * depth + 31) / 32 * 4);
}

// Top-down, uncompressed pixel storage, all bits zero (black), given to
// `bitmap` with where the platform put it; none when the size or depth
// cannot be stored or the platform refuses.
void MakeDibSection(OffscreenBitmap &bitmap) {
    const int32_t width = bitmap.width;
    const int32_t height = bitmap.height;
    const int32_t depth = bitmap.depth;
    if (!IsStorableSize(width, height) || !IsStorableDepth(depth)) return;
    DibHeader info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(depth);
    info.header.biCompression = BI_RGB;
    if (depth == 8) info.colours = kSurfacePalette;
    void *bits = nullptr;
    bitmap.pixels = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(&info),
                                     DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap.pixels == nullptr || bits == nullptr) return;
    bitmap.bits = static_cast<uint8_t *>(bits);
    bitmap.rowBytes = RowBytesOf(width, depth);
}

// A one-bit bitmap deleted at the end of its scope unless released.
class MonoBitmap {
  public:
    MonoBitmap(int32_t width, int32_t height)
        : handle_(CreateBitmap(width, height, 1, 1, nullptr)) {}
    ~MonoBitmap() {
        if (handle_ != nullptr) DeleteObject(handle_);
    }
    MonoBitmap(const MonoBitmap &) = delete;
    MonoBitmap &operator=(const MonoBitmap &) = delete;

    HBITMAP get() const { return handle_; }
    HBITMAP release() { return std::exchange(handle_, nullptr); }

  private:
    HBITMAP handle_;
};

void DrawPictureInto(const OffscreenBitmap &bitmap, void *picture) {
    MemoryDc dc(bitmap.pixels, kDestinationDcLine);
    if (!dc.holdsBitmap()) return;
    const HostRect bounds{0, 0, static_cast<int16_t>(bitmap.height),
                          static_cast<int16_t>(bitmap.width)};
    host::drawPicturePrimitive(dc.get(), picture, &bounds, 0);
}

// The mask's answers, read from the drawn pixels by the same rule the
// platform keyed them with.  Without storage or memory the rows stay empty
// and every reader takes the plain path.
void TakeOpacity(OffscreenBitmap &bitmap) {
    if (bitmap.bits == nullptr) return;
    GdiFlush();  // the picture and the mask transfers land in the storage first
    bitmap.opacity.Take(bitmap.bits, bitmap.rowBytes, bitmap.width, bitmap.height, bitmap.depth);
}

// The blackened pixels of a 32-bit bitmap, packed as a 24-bit buffer takes
// them; without opacity rows or memory there are none, and the draws pack
// every row themselves.
void TakePackedPixels(OffscreenBitmap &bitmap) {
    if (bitmap.depth != 32 || bitmap.bits == nullptr) return;
    GdiFlush();  // the blackening lands in the storage first
    bitmap.packed.Take(bitmap.bits, bitmap.rowBytes, bitmap.width, bitmap.height, bitmap.opacity);
}

// The fourth byte of a 32-bit pixel holds no colour, but whatever drew the
// picture may have set it, and the platform's colour-to-monochrome keying
// compares the whole stored value: such white would stay opaque on one
// platform and not on another, and opaque for drawing while the opacity
// rows call it transparent.  Cleared before keying, white is white by its
// colour bytes alone everywhere.  Without direct storage there is nothing to
// clear it through, and the platform's rule stands.
void ClearUnusedBytes(const OffscreenBitmap &bitmap) {
    if (bitmap.depth != 32 || bitmap.bits == nullptr) return;
    GdiFlush();  // the picture lands in the storage first
    for (int32_t y = 0; y < bitmap.height; ++y) {
        uint8_t *row = bitmap.bits + std::ptrdiff_t{y} * bitmap.rowBytes;
        for (int32_t x = 0; x < bitmap.width; ++x) row[size_t{4} * x + 3] = 0;
    }
}

// Keys out the pure white of the drawn pixels (white as stored at the
// bitmap's depth): the mask gets 1 there, the pixels black, so that an AND
// with the mask and an OR with the pixels leave the destination showing
// through.  All three steps or none: a mask without blackened pixels would
// OR white into the destination, and blackening through a refused mask
// would turn the whole picture black, so any refusal leaves the bitmap
// as drawn and without a mask.
void KeyOutWhite(OffscreenBitmap &bitmap) {
    MonoBitmap notWhite(bitmap.width, bitmap.height);
    MonoBitmap mask(bitmap.width, bitmap.height);
    if (notWhite.get() == nullptr || mask.get() == nullptr) return;
    const BlitSurface pixels = PixelsOf(bitmap);
    const BlitSurface notWhiteSurface{notWhite.get(), bitmap.width, bitmap.height, 1};
    const BlitSurface maskSurface{mask.get(), bitmap.width, bitmap.height, 1};
    const BlitBlock whole{0, 0, bitmap.width, bitmap.height, 0, 0};
    if (!RasterOpBlit(pixels, whole, notWhiteSurface, NOTSRCCOPY)) return;
    if (!RasterOpBlit(pixels, whole, maskSurface, SRCCOPY)) return;
    // The white is still in the pixels until the next step blackens it.
    TakeOpacity(bitmap);
    if (!RasterOpBlit(notWhiteSurface, whole, pixels, SRCAND)) {
        bitmap.opacity.Clear();
        return;
    }
    bitmap.mask = mask.release();
    bitmap.hasMask = 1;
    TakePackedPixels(bitmap);
}

// The non-negative remainder, so that -10 on a 64-wide source gives 54.
int32_t Wrap(int32_t value, int32_t size) {
    const int32_t remainder = value % size;
    return remainder < 0 ? remainder + size : remainder;
}

void MaskedBlock(const OffscreenBitmap &source, const BlitBlock &block,
                 const OffscreenBitmap &destination) {
    if (MaskedBlockInPlace(source, block, destination)) return;
    MaskedCopyThroughContexts(source, block, destination);
}

// One row of pieces of a tiled fill: source columns from `firstColumn`
// onwards, wrapping to 0, for destination columns [x, endX).
void TileStrip(const OffscreenBitmap &source, int32_t firstColumn, int32_t row, int32_t stripHeight,
               const OffscreenBitmap &destination, int32_t x, int32_t endX, int32_t y) {
    for (int32_t column = firstColumn; x < endX; column = 0) {
        const int32_t pieceWidth = std::min(source.width - column, endX - x);
        MaskedBlock(source, BlitBlock{column, row, pieceWidth, stripHeight, x, y}, destination);
        x += pieceWidth;
    }
}

// Copies w x h pixels of the bitmap from (sx, sy) to (dx, dy), within it,
// through one context, as ScrollInPlace does: a bitmap can be selected into
// only one context at a time.  The two blocks never overlap here.
void CopyWithin(const OffscreenBitmap &bitmap, int32_t sx, int32_t sy, int32_t w, int32_t h,
                int32_t dx, int32_t dy) {
    MemoryDc dc(bitmap.pixels, kSourceDcLine);
    if (!dc.holdsBitmap()) return;
    BitBlt(dc.get(), dx, dy, w, h, dc.get(), sx, sy, SRCCOPY);
}

// A tiled fill of up to this many pieces blits each piece from the source.
constexpr int64_t kMostPiecesOneByOne = 64;

// A fill from a source without a mask repeats the source exactly, so once
// one repetition is in place the rest is copied from what is already
// filled, doubling it each time: a 1 x 1 backdrop fills a 2000 x 2000 buffer
// in two dozen copies instead of four million, with the same pixels.  The
// fill is already clipped to the destination.
void FillByDoubling(const OffscreenBitmap &source, const BlitBlock &fill, int32_t firstColumn,
                    int32_t firstRow, const OffscreenBitmap &destination) {
    const int32_t firstWidth = std::min(fill.w, source.width);
    const int32_t firstHeight = std::min(fill.h, source.height);
    const int32_t endY = fill.dy + firstHeight;
    for (int32_t y = fill.dy, row = firstRow; y < endY; row = 0) {
        const int32_t stripHeight = std::min(source.height - row, endY - y);
        TileStrip(source, firstColumn, row, stripHeight, destination, fill.dx, fill.dx + firstWidth,
                  y);
        y += stripHeight;
    }
    // Whole repetitions are copied, so every copy lands in step with the
    // source's repeat.
    for (int32_t filled = firstWidth; filled < fill.w;) {
        const int32_t width = std::min(filled, fill.w - filled);
        CopyWithin(destination, fill.dx, fill.dy, width, firstHeight, fill.dx + filled, fill.dy);
        filled += width;
    }
    for (int32_t filled = firstHeight; filled < fill.h;) {
        const int32_t height = std::min(filled, fill.h - filled);
        CopyWithin(destination, fill.dx, fill.dy, fill.w, height, fill.dx, fill.dy + filled);
        filled += height;
    }
}

}  // namespace

OffscreenBitmap *Blitter::MakeBitmapFromPicture(void *picture, int16_t depth, bool withMask) {
    if (picture == nullptr) return nullptr;
    auto *bitmap = new (std::nothrow) OffscreenBitmap;
    if (bitmap == nullptr) return nullptr;
    PictureDescription description{};
    host::lockPictureDescription(picture, &description);
    bitmap->width = description.field[2];
    bitmap->height = description.field[3];
    bitmap->depth = depth;
    MakeDibSection(*bitmap);
    if (bitmap->pixels != nullptr) {
        DrawPictureInto(*bitmap, picture);
        if (withMask) {
            ClearUnusedBytes(*bitmap);
            KeyOutWhite(*bitmap);
        }
    }
    host::unlockPictureDescription(picture);
    return bitmap;
}

OffscreenBitmap *Blitter::MakeBlankBitmap(int16_t width, int16_t height, int16_t depth) {
    auto *bitmap = new (std::nothrow) OffscreenBitmap;
    if (bitmap == nullptr) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->depth = std::min<int32_t>(depth, kDeepestBlankDepth);
    MakeDibSection(*bitmap);
    return bitmap;
}

void Blitter::MaskedBlit(const OffscreenBitmap *source, int16_t sx, int16_t sy, int16_t w,
                         int16_t h, OffscreenBitmap *destination, int16_t dx, int16_t dy) {
    if (source == nullptr || destination == nullptr) return;
    MaskedBlock(*source, BlitBlock{sx, sy, w, h, dx, dy}, *destination);
}

// Only the part of the rectangle inside the destination is walked: pieces
// outside it would write nothing, and a tile range mostly hangs over the
// tile buffer's edges.  Positions stay 32-bit, so a fill reaching past
// 32767 ends instead of wrapping around onto the bitmap.
void Blitter::TiledBlit(const OffscreenBitmap *source, int16_t sx, int16_t sy, int16_t w, int16_t h,
                        OffscreenBitmap *destination, int16_t dx, int16_t dy) {
    if (source == nullptr || destination == nullptr) return;
    if (source->pixels == nullptr || destination->pixels == nullptr) return;
    if (source->width <= 0 || source->height <= 0) return;
    BlitBlock fill{sx, sy, w, h, dx, dy};
    if (!ClipToDestination(&fill, destination->width, destination->height)) return;
    const int32_t firstColumn = Wrap(fill.sx, source->width);
    const int32_t firstRow = Wrap(fill.sy, source->height);
    // Through a mask every piece lands over what the destination held, so
    // a piece cannot be copied from another; without one it can, and a fill
    // of many pieces is copied from its first repetition instead.
    const int64_t piecesAcross =
        (int64_t{firstColumn} + fill.w + source->width - 1) / source->width;
    const int64_t piecesDown = (int64_t{firstRow} + fill.h + source->height - 1) / source->height;
    if ((!source->hasMask || source->mask == nullptr) &&
        piecesAcross * piecesDown > kMostPiecesOneByOne) {
        FillByDoubling(*source, fill, firstColumn, firstRow, *destination);
        return;
    }
    const int32_t endX = fill.dx + fill.w;
    const int32_t endY = fill.dy + fill.h;
    int32_t row = firstRow;
    for (int32_t y = fill.dy; y < endY; row = 0) {
        const int32_t stripHeight = std::min(source->height - row, endY - y);
        TileStrip(*source, firstColumn, row, stripHeight, *destination, fill.dx, endX, y);
        y += stripHeight;
    }
}

}  // namespace kestrune
