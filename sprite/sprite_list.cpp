#include "sprite/sprite_list.h"

#include "host/host_callbacks.h"
#include "sprite/collision.h"
#include "sprite/composer.h"
#include "sprite/image_cache.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "sprite/surface_guard.h"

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

// The sprite's index in the list, or -1.  The list is sorted by priority, so
// the search halves it down to the sprites of the same priority and looks
// through those from the last; a list out of order (which no operation
// leaves) is still searched whole.
int64_t FindSprite(const SurfaceData *surface, const SpriteData *sprite) {
    const PtrArray &list = surface->sprites;
    const int32_t priority = sprite->priority;
    uint32_t low = 0;  // ends at the first index whose priority is higher
    uint32_t high = list.count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (SpriteAt(surface, middle)->priority <= priority) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    for (uint32_t i = low; i > 0; --i) {
        const SpriteData *at = SpriteAt(surface, i - 1);
        if (at == sprite) return i - 1;
        if (at->priority != priority) break;
    }
    return list.FindFromEnd(sprite);
}

// Marks for redrawing what the erase of `erased` uncovered: the sprite
// itself at once (it leaves the list, and a sprite attached again must be
// drawn again), the others before the next frame, all of a frame's detaches
// together.  Between frames, `visible` says whether a sprite stands in the
// back buffer (the last frame drew it there); `wasVisible` is a frame older,
// and would miss a sprite that came into view in the last frame.
void MarkUncoveredSprites(SurfaceData *surface, SpriteData *erased) {
    if (erased->visible && !erased->needsErase && DrawnRectsOverlap(erased, erased)) {
        erased->changed = 1;
    }
    NoteUncovered(surface, erased);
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
    // A closing surface draws nothing again, and has nothing to uncover.
    if (surface->backBuffer != nullptr && surface->tileBuffer != nullptr &&
        !SurfaceClosing(surface)) {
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
    int64_t index = FindSprite(surface, sprite);
    if (index < 0) return;
    surface->sprites.RemoveAt(static_cast<uint32_t>(index));
    host::TORVUnlockObject(sprite->self);
}

void ResortSprite(SurfaceData *surface, SpriteData *sprite) {
    if (surface == nullptr || sprite == nullptr) return;
    int64_t found = FindSprite(surface, sprite);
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
