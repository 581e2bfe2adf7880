// What a bitmap does to itself: render one tile through the program's
// PaintTile handler, move its content in place, and answer whether a pixel
// is opaque.
#include "sprite/offscreen_bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "host/host_callbacks.h"
#include "sprite/raster_blit.h"

namespace kestrune {

namespace {

constexpr int32_t kTileSize = 64;

// The engine's only process-wide state: one 64 x 64 picture through which
// every bitmap of every surface renders its tiles, rather than one picture
// per tile.  Made on first use, remade when a bitmap of another depth
// renders, and kept until the process ends.
void *sharedTilePicture = nullptr;
int32_t sharedTileDepth = -1;
// Set while a PaintTile handler draws into the shared picture; program code
// in the handler that renders a tile of its own must not overwrite it.
bool sharedTilePictureInUse = false;

using PaintTileHandler = void (*)(void *control, void *graphics, int32_t tx, int32_t ty);

void *NewTilePicture(int32_t depth) {
    void *picture = host::newPicture(kTileSize, kTileSize, depth);
    if (picture == nullptr) WriteDiagnostic(kTilePictureLine);
    return picture;
}

// The shared picture, made at `depth` if it is not already.
void *SharedTilePictureAt(int32_t depth) {
    if (sharedTilePicture == nullptr || sharedTileDepth != depth) {
        if (sharedTilePicture != nullptr) host::TORVUnlockObject(sharedTilePicture);
        sharedTilePicture = NewTilePicture(depth);
        sharedTileDepth = depth;
    }
    return sharedTilePicture;
}

// The picture one RenderTile works through: the shared one, or, for a tile
// rendered from inside another tile's handler, a picture of its own that is
// given back at the end.
class TilePicture {
  public:
    explicit TilePicture(int32_t depth) {
        if (sharedTilePictureInUse) {
            picture_ = NewTilePicture(depth);
            ownsPicture_ = true;
        } else {
            picture_ = SharedTilePictureAt(depth);
            sharedTilePictureInUse = true;
        }
    }
    ~TilePicture() {
        if (ownsPicture_) {
            if (picture_ != nullptr) host::TORVUnlockObject(picture_);
        } else {
            sharedTilePictureInUse = false;
        }
    }
    TilePicture(const TilePicture &) = delete;
    TilePicture &operator=(const TilePicture &) = delete;

    void *get() const { return picture_; }

  private:
    void *picture_ = nullptr;
    bool ownsPicture_ = false;
};

// A graphics of a picture, one reference held until Release.
class PictureGraphics {
  public:
    explicit PictureGraphics(void *picture)
        : graphics_(picture != nullptr ? host::pluginPictureGraphicsGetter(picture) : nullptr) {
        if (graphics_ == nullptr) WriteDiagnostic(kTileGraphicsLine);
    }
    ~PictureGraphics() { Release(); }
    PictureGraphics(const PictureGraphics &) = delete;
    PictureGraphics &operator=(const PictureGraphics &) = delete;

    void *get() const { return graphics_; }
    void Release() {
        if (graphics_ != nullptr) host::TORVUnlockObject(std::exchange(graphics_, nullptr));
    }

  private:
    void *graphics_;
};

// Copies the tile at (x, y) of `pixels` to (0, 0) of the graphics' picture,
// so that the handler starts from the backdrop already in the tile.  False
// when the picture could not be given the tile.
bool CopyTileToPicture(const BlitSurface &pixels, int32_t x, int32_t y, void *graphics) {
    MemoryDc dc(pixels.handle, kSelfDcLine);
    if (!dc.holdsBitmap()) return false;
    HDC pictureDc = host::TORVGraphicsDC(graphics);
    if (pictureDc == nullptr) return false;
    BlitBlock block{x, y, kTileSize, kTileSize, 0, 0};
    if (ClipToSource(&block, pixels.width, pixels.height)) {
        BitBlt(pictureDc, block.dx, block.dy, block.w, block.h, dc.get(), block.sx, block.sy,
               SRCCOPY);
    }
    return true;
}

bool FitsInt16(int32_t value) {
    return value >= INT16_MIN && value <= INT16_MAX;
}

// Draws the picture, as the handler left it, back over the tile at (x, y).
void DrawTileBack(HBITMAP pixels, void *picture, int32_t x, int32_t y) {
    if (!FitsInt16(x + kTileSize) || !FitsInt16(y + kTileSize)) return;
    MemoryDc dc(pixels, kSelfDcLine);
    if (!dc.holdsBitmap()) return;
    const HostRect bounds{static_cast<int16_t>(y), static_cast<int16_t>(x),
                          static_cast<int16_t>(y + kTileSize), static_cast<int16_t>(x + kTileSize)};
    host::drawPicturePrimitive(dc.get(), picture, &bounds, 0);
}

}  // namespace

namespace {

uint64_t bitmapsDestroyed = 0;

}  // namespace

uint64_t BitmapsDestroyed() {
    return bitmapsDestroyed;
}

OffscreenBitmap::~OffscreenBitmap() {
    ++bitmapsDestroyed;
    if (pixels != nullptr) DeleteObject(pixels);
    if (mask != nullptr) DeleteObject(mask);
}

// No device context is open while the handler runs: program code in it may
// scroll or repaint this very bitmap, which it could not select elsewhere.
// Without a graphics the handler is not called (it would be handed a nil
// Graphics), and a picture that never received the tile is not drawn back,
// since it would paint the previous tile over this one.
void OffscreenBitmap::RenderTile(void *handler, void *control, int32_t tx, int32_t ty, int16_t x,
                                 int16_t y) {
    if (handler == nullptr || pixels == nullptr) return;
    TilePicture picture(depth);
    PictureGraphics graphics(picture.get());
    if (graphics.get() == nullptr) return;
    const bool holdsTile = CopyTileToPicture(PixelsOf(*this), x, y, graphics.get());
    reinterpret_cast<PaintTileHandler>(handler)(control, graphics.get(), tx, ty);
    graphics.Release();
    if (holdsTile) DrawTileBack(pixels, picture.get(), x, y);
}

// A move by the whole width or height or more leaves nothing of the content
// inside, so nothing is copied; the uncovered strip always keeps its pixels.
void OffscreenBitmap::ScrollInPlace(int16_t dx, int16_t dy) {
    if ((dx == 0 && dy == 0) || pixels == nullptr) return;
    const int32_t moveX = dx;
    const int32_t moveY = dy;
    const int32_t keptWidth = width - std::abs(moveX);
    const int32_t keptHeight = height - std::abs(moveY);
    if (keptWidth <= 0 || keptHeight <= 0) return;
    MemoryDc dc(pixels, kSourceDcLine);
    if (!dc.holdsBitmap()) return;
    BitBlt(dc.get(), std::max(moveX, 0), std::max(moveY, 0), keptWidth, keptHeight, dc.get(),
           std::max(-moveX, 0), std::max(-moveY, 0), SRCCOPY);
}

// Only pure white (1 bits) is transparent.  The whole colour is compared,
// so that the failure answer CLR_INVALID, all bits set, counts as opaque
// rather than as white.
bool OffscreenBitmap::IsOpaque(int16_t x, int16_t y) {
    if (mask == nullptr || x < 0 || y < 0 || x >= width || y >= height) return true;
    MemoryDc dc(mask, kSourceDcLine);
    if (!dc.holdsBitmap()) return true;
    return GetPixel(dc.get(), x, y) != RGB(255, 255, 255);
}

}  // namespace kestrune
