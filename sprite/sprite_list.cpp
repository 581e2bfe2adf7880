#include "sprite/sprite_list.h"

#include "host/host_callbacks.h"
#include "sprite/collision.h"
#include "sprite/composer.h"
#include "sprite/image_cache.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"

namespace kestrune {

namespace {

SpriteData *SpriteAt(const SurfaceData *surface, uint32_t index) {
    return static_cast<SpriteData *>(surface->sprites[index]);
}

void Swap(PtrArray &array, uint32_t a, uint32_t b) {
    void *held = array.items[a];
    array.items[a] = array.items[b];
    array.items[b] = held;
}

// Marks for redrawing the sprites that the erase of `erased` uncovered.
// Between frames, `visible` says whether a sprite stands in the back buffer
// (the last frame drew it there); `wasVisible` is a frame older, and would miss
// a sprite that came into view in the last frame.
void MarkUncoveredSprites(SurfaceData *surface, const SpriteData *erased) {
    for (uint32_t i = 0; i < surface->sprites.count; ++i) {
        SpriteData *other = SpriteAt(surface, i);
        if (other->visible && !other->needsErase && DrawnRectsOverlap(erased, other)) {
            other->changed = 1;
        }
    }
}

}  // namespace

void AttachSprite(SurfaceData *surface, SpriteData *sprite) {
    if (surface == nullptr || sprite == nullptr || sprite->surface == surface) return;
    if (sprite->surface != nullptr) DetachSprite(sprite->surface, sprite);
    if (!surface->sprites.Append(sprite)) return;  // no storage: stays unattached
    sprite->surface = surface;
    ResortSprite(surface, sprite);
    host::TORVLockObject(sprite->self);
    if (sprite->image != nullptr) SetSpriteBitmap(sprite, AcquireImage(surface, sprite->image));
    if (surface->collision != nullptr) surface->collision->SpriteAdded(sprite);
}

void DetachSprite(SurfaceData *surface, SpriteData *sprite) {
    if (surface == nullptr || sprite == nullptr) return;
    if (surface->backBuffer != nullptr && surface->tileBuffer != nullptr) {
        EraseSprite(surface, sprite);
        MarkUncoveredSprites(surface, sprite);
    }
    if (sprite->bitmap != nullptr) {
        ReleaseImage(surface, sprite->image);
        SetSpriteBitmap(sprite, nullptr);
    }
    if (surface->collision != nullptr) surface->collision->SpriteRemoved(sprite);
    if (sprite->surface != surface) return;
    sprite->surface = nullptr;
    int64_t index = surface->sprites.FindFromEnd(sprite);
    if (index < 0) return;
    surface->sprites.RemoveAt(static_cast<uint32_t>(index));
    host::TORVUnlockObject(sprite->self);
}

void ResortSprite(SurfaceData *surface, SpriteData *sprite) {
    if (surface == nullptr || sprite == nullptr) return;
    int64_t found = surface->sprites.FindFromEnd(sprite);
    if (found < 0) return;
    auto index = static_cast<uint32_t>(found);
    const int32_t priority = sprite->priority;
    // Strict comparisons: a sprite stops at the first neighbour of equal
    // priority, so one moving toward the front lands over its equals and one
    // moving toward the end lands under them.
    while (index > 0 && priority < SpriteAt(surface, index - 1)->priority) {
        Swap(surface->sprites, index, index - 1);
        --index;
    }
    while (index + 1 < surface->sprites.count &&
           priority > SpriteAt(surface, index + 1)->priority) {
        Swap(surface->sprites, index, index + 1);
        ++index;
    }
}

}  // namespace kestrune
