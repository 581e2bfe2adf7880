#include "sprite/surface_guard.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "host/host_callbacks.h"
#include "sprite/blitter.h"
#include "sprite/collision.h"
#include "sprite/composer.h"
#include "sprite/control_canvas.h"
#include "sprite/frame_grid.h"
#include "sprite/image_cache.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/sprite.h"
#include "sprite/sprite_data.h"

namespace kestrune {

namespace {

// A surface owns at most seven objects that can be parked: blitter, back
// buffer, tile buffer, backdrop bitmap, canvas, cell grid and collision
// detector.  An operation that makes such objects first reserves sixteen
// slots behind what is parked, more than every object it replaces plus every
// object that exists once it is done (twice seven), so that parking, which
// happens at moments that cannot fail, never has to allocate.
constexpr uint32_t kParkingReserve = 2 * 8;

// Destroys the parked objects in the order they were parked.  The storage
// stays reserved for the next ones.
void DestroyParked(SurfaceData *surface) {
    for (uint32_t i = 0; i < surface->deferredCount; ++i) {
        const DeferredObject parked = surface->deferred[i];
        parked.destroy(parked.object);
    }
    surface->deferredCount = 0;
}

void FreeParking(SurfaceData *surface) {
    std::free(surface->deferred);
    surface->deferred = nullptr;
    surface->deferredCount = 0;
    surface->deferredCapacity = 0;
}

}  // namespace

// Each Close takes its sprite out of the list, so the walk re-reads the count
// and goes on with the next lower index.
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

SurfaceCall::SurfaceCall(SurfaceData *surface) : surface_(surface) {
    if (surface_ == nullptr) return;
    // The data lives inside the control instance.  A host owes no reference
    // of its own while it calls in, so a close from program code under this
    // call could let the instance go before the call is done with it: the
    // outermost call holds it.
    if (surface_->busyDepth <= 0 && surface_->control != nullptr) {
        heldControl_ = surface_->control;
        host::TORVLockObject(heldControl_);
    }
    ++surface_->busyDepth;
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
    DestroyParked(surface_);
    // A closed surface makes nothing again and keeps nothing.
    if (surface_->closed != 0) FreeParking(surface_);
    // The last touch of the data: giving the control back may destroy it.
    if (heldControl_ != nullptr) host::TORVUnlockObject(heldControl_);
}

bool ReserveParking(SurfaceData *surface) {
    if (surface == nullptr) return false;
    const uint64_t needed = uint64_t{surface->deferredCount} + kParkingReserve;
    if (needed <= surface->deferredCapacity) return true;
    if (needed > UINT32_MAX / sizeof(DeferredObject)) return false;
    // Doubling: a handler that replaces the backdrop many times within one
    // pass parks objects by the thousand.
    const uint64_t capacity = std::max<uint64_t>(needed, uint64_t{surface->deferredCapacity} * 2);
    const uint64_t bytes =
        std::min<uint64_t>(capacity, UINT32_MAX / sizeof(DeferredObject)) * sizeof(DeferredObject);
    void *grown = std::realloc(surface->deferred, static_cast<size_t>(bytes));
    if (grown == nullptr) return false;
    surface->deferred = static_cast<DeferredObject *>(grown);
    surface->deferredCapacity = static_cast<uint32_t>(bytes / sizeof(DeferredObject));
    return true;
}

void DestroyLater(SurfaceData *surface, void *object, void (*destroy)(void *)) {
    if (object == nullptr || destroy == nullptr) return;
    if (surface == nullptr || surface->busyDepth <= 0) {
        destroy(object);
        return;
    }
    if (surface->deferredCount >= surface->deferredCapacity) {
        // Only an object made without a reservation gets here, which no
        // operation does.  An operation on the stack may still be using it:
        // leaking it is the lesser harm than freeing memory about to be read.
        return;
    }
    surface->deferred[surface->deferredCount++] = DeferredObject{object, destroy};
}

void DestroyParkedBetweenPasses(SurfaceData *surface) {
    if (surface != nullptr && surface->busyDepth == 1) DestroyParked(surface);
}

void ReleaseSurface(SurfaceData *surface) {
    if (surface == nullptr || surface->closed != 0) return;
    // Sprites first: detaching one erases it from the back buffer and tells
    // the detector, both of which must still exist.
    CloseAllSprites(surface);
    // Emptied, the list still keeps its first slots; a closed surface keeps
    // nothing.
    surface->sprites.Clear();
    // Last used by the sprites' detaches; no frame is composed again.
    ForgetFrameGrid(surface);
    DestroyOwned(surface, surface->blitter);
    DestroyOwned(surface, surface->backBuffer);
    DestroyOwned(surface, surface->tileBuffer);
    DestroyOwned(surface, surface->backdropBitmap);
    DestroyOwned(surface, surface->canvas);
    surface->dirty.Release();
    ForgetUncovered(surface);
    DestroyOwned(surface, surface->collision);
    if (surface->backdrop != nullptr) {
        host::TORVUnlockObject(surface->backdrop);
        surface->backdrop = nullptr;
    }
    ClearImageCache(surface);
    surface->closed = 1;
}

}  // namespace kestrune
