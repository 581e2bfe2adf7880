#include "sprite/surface_guard.h"

#include <cstdlib>

#include "host/host_callbacks.h"
#include "sprite/collision.h"
#include "sprite/composer.h"
#include "sprite/image_cache.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/sprite.h"
#include "sprite/sprite_data.h"

namespace kestrune {

namespace {

// Parking happens a few times per rebuild at most, so the storage grows by a
// handful of slots and is given back as soon as it empties.
constexpr uint32_t kParkingStep = 8;

bool GrowParking(SurfaceData *surface) {
    uint32_t capacity = surface->deferredCapacity + kParkingStep;
    void *grown = std::realloc(surface->deferred, capacity * sizeof(DeferredObject));
    if (grown == nullptr) return false;
    surface->deferred = static_cast<DeferredObject *>(grown);
    surface->deferredCapacity = capacity;
    return true;
}

// Destroys the parked objects in the order they were parked.  The array is
// detached from the surface first, so a destructor that parks again (none
// does today) cannot disturb the walk.
void DestroyParked(SurfaceData *surface) {
    DeferredObject *parked = surface->deferred;
    uint32_t count = surface->deferredCount;
    surface->deferred = nullptr;
    surface->deferredCount = 0;
    surface->deferredCapacity = 0;
    for (uint32_t i = 0; i < count; ++i) parked[i].destroy(parked[i].object);
    std::free(parked);
}

// Closes every sprite, last to first.  Each Close takes its sprite out of the
// list, so the walk re-reads the count and goes on with the next lower index.
void CloseAllSprites(SurfaceData *surface) {
    uint32_t index = surface->sprites.count;
    while (index > 0) {
        --index;
        if (index >= surface->sprites.count) {
            index = surface->sprites.count;
            continue;
        }
        auto *sprite = static_cast<SpriteData *>(surface->sprites[index]);
        SpriteClose(sprite->self);
    }
}

}  // namespace

SurfaceCall::SurfaceCall(SurfaceData *surface) : surface_(surface) {
    if (surface_ != nullptr) ++surface_->busyDepth;
}

SurfaceCall::~SurfaceCall() {
    if (surface_ == nullptr) return;
    if (surface_->busyDepth > 1) {
        --surface_->busyDepth;
        return;
    }
    // The outermost call: no engine operation of this surface is on the
    // stack any more, so what was only marked can now be carried out.
    surface_->busyDepth = 0;
    if (surface_->closePending != 0 && surface_->closed == 0) ReleaseSurface(surface_);
    if (surface_->deferredCount != 0 || surface_->deferred != nullptr) DestroyParked(surface_);
}

void DestroyLater(SurfaceData *surface, void *object, void (*destroy)(void *)) {
    if (object == nullptr || destroy == nullptr) return;
    if (surface == nullptr || surface->busyDepth <= 0) {
        destroy(object);
        return;
    }
    if (surface->deferredCount == surface->deferredCapacity && !GrowParking(surface)) {
        // An operation on the stack may still be using the object, and there
        // is nowhere to note it: leaking one object is the lesser harm than
        // freeing memory that is about to be read.
        return;
    }
    surface->deferred[surface->deferredCount++] = DeferredObject{object, destroy};
}

void ReleaseSurface(SurfaceData *surface) {
    if (surface == nullptr || surface->closed != 0) return;
    // Sprites first: detaching one erases it from the back buffer and tells
    // the detector, both of which must still exist.
    CloseAllSprites(surface);
    // Emptied, the list still keeps its first slots; a closed surface keeps
    // nothing.
    surface->sprites.Clear();
    DestroyOwned(surface, surface->blitter);
    DestroyOwned(surface, surface->backBuffer);
    DestroyOwned(surface, surface->tileBuffer);
    DestroyOwned(surface, surface->backdropBitmap);
    DestroyOwned(surface, surface->canvas);
    std::free(surface->dirtyCells);
    surface->dirtyCells = nullptr;
    ForgetUncovered(surface);
    surface->dirtyCols = 0;
    surface->dirtyRows = 0;
    DestroyOwned(surface, surface->collision);
    if (surface->backdrop != nullptr) {
        host::TORVUnlockObject(surface->backdrop);
        surface->backdrop = nullptr;
    }
    ClearImageCache(surface);
    surface->closed = 1;
}

}  // namespace kestrune
