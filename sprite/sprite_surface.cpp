#include "sprite/sprite_surface.h"

#include <limits>
#include <new>

#include "host/host_callbacks.h"
#include "host/instance_data.h"
#include "sprite/blitter.h"
#include "sprite/collision.h"
#include "sprite/composer.h"
#include "sprite/control_canvas.h"
#include "sprite/image_cache.h"
#include "sprite/kestrune_records.h"
#include "sprite/keyboard.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/scrolling.h"
#include "sprite/sprite.h"
#include "sprite/sprite_list.h"
#include "sprite/surface_data.h"
#include "sprite/surface_guard.h"
#include "sprite/tile_buffer.h"

namespace kestrune {

namespace {

// Selectors of the bounds properties, as ctlPosSetter numbers the edges.
enum BoundsIndex : int32_t { kLeft = 0, kTop = 1, kWidth = 2, kHeight = 3 };

// One tile of margin on each side of a centred view, so that the view can
// move a tile either way before the tile buffer has to shift.
constexpr int32_t kInitialTileOrigin = 64;

// Buffers exist only in a running program; at design time the setters only
// store.
bool BuffersFollowChanges(const SurfaceData *surface) {
    return host::TORVinRuntime() && surface->tileBuffer != nullptr;
}

// The surface can draw: opened in a running program and not closing.
bool CanDraw(const SurfaceData *surface) {
    return !SurfaceClosing(surface) && surface->blitter != nullptr;
}

// Just above the highest priority on the surface.  Saturates rather than
// wrapping, so that a new sprite never lands below everything when the
// program has used the top of the range.
int32_t PriorityAboveAll(const SurfaceData *surface) {
    if (surface->sprites.count == 0) return 0;
    auto *last = static_cast<const SpriteData *>(surface->sprites[surface->sprites.count - 1]);
    if (last->priority == std::numeric_limits<int32_t>::max()) return last->priority;
    return last->priority + 1;
}

// Sprites attached before the open, while there was no blitter, have their
// pictures but no bitmaps: they get them now, through the cache, so that a
// picture shown by several of them is still converted once.
void ConvertWaitingPictures(SurfaceData *surface) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        auto *sprite = static_cast<SpriteData *>(surface->sprites[i]);
        if (sprite->image == nullptr || sprite->bitmap != nullptr) continue;
        SetSpriteBitmap(sprite, AcquireImage(surface, sprite->image));
        sprite->changed = 1;
    }
}

}  // namespace

SurfaceData *SurfaceOf(void *control) {
    return host::InstanceData<SurfaceData>(control, SurfaceControlRecord());
}

int32_t MapDepth(int32_t value) {
    if (value <= 0) return 0;
    if (value <= 8) return 8;
    if (value <= 16) return 16;
    return 32;
}

void SurfaceInitializer(void *control) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return;
    // Everything else stays as the host hands the data out, cleared.
    surface->depth = 8;
    surface->clickToStop = 1;
    surface->tileOriginX = kInitialTileOrigin;
    surface->tileOriginY = kInitialTileOrigin;
    surface->sprites.growthStep = 64;
    surface->imageCache.growthStep = 16;
    surface->control = control;
    surface->running = 0;
}

void SurfaceOpen(void *control) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr || !host::TORVinRuntime()) return;
    SurfaceCall call(surface);
    if (SurfaceClosing(surface) || !ReserveParking(surface)) return;
    if (surface->blitter == nullptr) surface->blitter = new (std::nothrow) Blitter;
    if (surface->blitter != nullptr) ConvertWaitingPictures(surface);
    // The program's interest in collisions is decided once, here: without a
    // handler now there is never a detector and never any collision work.
    void *handler = host::GetEventInstance(control, SurfaceEventId(SurfaceEvent::Collision));
    if (handler != nullptr && surface->collision == nullptr) {
        surface->collision = new (std::nothrow) CollisionDetector(surface);
    }
}

void SurfacePaint(void *control, void *) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr || !host::TORVinRuntime()) return;
    SurfaceCall call(surface);
    if (!CanDraw(surface) || !ReserveParking(surface)) return;
    if (surface->canvas == nullptr) surface->canvas = surface->blitter->MakeCanvas(control);
    RedrawAll(surface);
}

void SurfaceClose(void *control) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr || SurfaceClosing(surface)) return;
    // Marked only: the outermost call of this surface carries the release
    // out, which is this very call when nothing else is on the stack.
    surface->closePending = 1;
    SurfaceCall call(surface);
    // The sprites go at once all the same: program code that still runs
    // inside the surface sees them as closed, with their own coordinates as
    // screen coordinates and no picture, as the close promises.
    CloseAllSprites(surface);
}

void DepthSetter(void *control, int32_t, int32_t value) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return;
    SurfaceCall call(surface);
    int32_t depth = MapDepth(value);
    if (depth == surface->depth) return;
    surface->depth = depth;
    if (!SurfaceClosing(surface) && BuffersFollowChanges(surface)) RebuildBuffers(surface);
}

void BackdropSetter(void *control, int32_t, void *picture) {
    SurfaceData *surface = SurfaceOf(control);
    // Once released, a stored picture would never be given back again.
    if (surface == nullptr || surface->closed != 0) return;
    SurfaceCall call(surface);
    // The new reference first: assigning the picture the surface already
    // holds must not let its last reference go in between.
    void *old = surface->backdrop;
    host::TORVLockObject(picture);
    surface->backdrop = picture;
    if (old != nullptr) host::TORVUnlockObject(old);
    DestroyOwned(surface, surface->backdropBitmap);
    if (!SurfaceClosing(surface) && BuffersFollowChanges(surface)) RebuildBuffers(surface);
}

int32_t BoundsGetter(void *control, int32_t which) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return 0;
    SurfaceCall call(surface);
    HostRect bounds{};
    host::GetControlBounds(control, &bounds);
    switch (which) {
        case kLeft:
            return bounds.left;
        case kTop:
            return bounds.top;
        case kWidth:
            return int32_t{bounds.right} - bounds.left;
        case kHeight:
            return int32_t{bounds.bottom} - bounds.top;
        default:
            return 0;
    }
}

void BoundsSetter(void *control, int32_t which, int32_t value) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr || which < kLeft || which > kHeight) return;
    SurfaceCall call(surface);
    if ((which == kWidth || which == kHeight) && value < 1) return;
    host::ctlPosSetter(control, which, value);
}

void *NewSpriteMethod(void *control, void *picture, int32_t x, int32_t y) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return nullptr;
    SurfaceCall call(surface);
    if (SurfaceClosing(surface)) return nullptr;
    // The new instance comes with one reference, which passes to the caller
    // with the result.
    void *instance = NewOwnSprite();
    SpriteData *sprite = SpriteOf(instance);
    if (sprite == nullptr) return nullptr;
    sprite->x = x;
    sprite->y = y;
    sprite->priority = PriorityAboveAll(surface);
    AttachSprite(surface, sprite);
    SetSpriteImage(sprite, picture);
    return instance;
}

void AttachMethod(void *control, void *spriteInstance) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return;
    SurfaceCall call(surface);
    // Whatever object the program passes: only a sprite of ours is read.
    SpriteData *sprite = OwnSpriteOf(spriteInstance);
    if (sprite == nullptr || SurfaceClosing(surface)) return;
    AttachSprite(surface, sprite);
}

uint8_t KeyTestMethod(void *control, int32_t keyCode) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return 0;
    SurfaceCall call(surface);
    // While the loop runs, every test within a frame answers from the one
    // snapshot taken at its start.
    if (surface->running == 0) TakeKeyboardSnapshot(surface->keyMap);
    return KeyMapTest(surface->keyMap, keyCode) ? 1 : 0;
}

void ScrollMethod(void *control, int32_t dx, int32_t dy) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return;
    SurfaceCall call(surface);
    if ((dx == 0 && dy == 0) || !CanDraw(surface)) return;
    ScrollSurface(surface, dx, dy);
    // The strips it rendered may have run the program's PaintTile handler.
    if (SurfaceClosing(surface)) return;
    if (surface->backBuffer != nullptr && surface->running == 0) ComposeFrame(surface);
}

void PaintTileMethod(void *control, int32_t xpos, int32_t ypos) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return;
    SurfaceCall call(surface);
    if (!CanDraw(surface)) return;
    RepaintTile(surface, xpos, ypos);
}

}  // namespace kestrune
