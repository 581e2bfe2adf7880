#include "sprite/collision.h"

#include <cstring>

#include "host/host_callbacks.h"
#include "sprite/engine_paths.h"
#include "sprite/host_coordinates.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/pair_walk.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "sprite/surface_guard.h"

namespace kestrune {

namespace {

SpriteData *SpriteAt(const PtrArray &array, uint32_t index) {
    return static_cast<SpriteData *>(array[index]);
}

}  // namespace

bool CollisionBlockOf(const SpriteData *a, const SpriteData *b, CollisionBlock *block) {
    if (a->bitmap == nullptr || b->bitmap == nullptr) return false;
    return CollisionSpansMeet(a->x, static_cast<int16_t>(a->bitmap->width), b->x,
                              static_cast<int16_t>(b->bitmap->width), &block->ax, &block->bx,
                              &block->width) &&
           CollisionSpansMeet(a->y, static_cast<int16_t>(a->bitmap->height), b->y,
                              static_cast<int16_t>(b->bitmap->height), &block->ay, &block->by,
                              &block->height);
}

CollisionDetector::CollisionDetector(SurfaceData *ownerSurface)
    : owner(ownerSurface), tracked{0, nullptr, 0, 0}, snapshot{0, nullptr, 0, 0} {}

CollisionDetector::~CollisionDetector() {
    tracked.Clear();
    snapshot.Clear();
}

// A sprite is attached to one surface at a time, so its own record of when
// it joined says whether this detector lists it, and where: `tracked` is in
// the order of joining.  Searching the list instead made a scene of 100,000
// sprites in groups take seconds to build and as long to close.
int64_t CollisionDetector::TrackedIndex(const SpriteData *sprite) const {
    const uint64_t join = sprite->collisionJoin;
    uint32_t low = 0;
    uint32_t high = tracked.count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const uint64_t at = SpriteAt(tracked, middle)->collisionJoin;
        if (at == join) return SpriteAt(tracked, middle) == sprite ? middle : -1;
        if (at < join) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return -1;
}

void CollisionDetector::SpriteAdded(SpriteData *sprite) {
    if (sprite == nullptr || sprite->group == 0 || sprite->collisionJoin != 0) return;
    if (!tracked.Append(sprite)) return;  // no storage: the sprite takes no part
    sprite->collisionJoin = ++joins;
    host::TORVLockObject(sprite->self);
}

void CollisionDetector::SpriteRemoved(SpriteData *sprite) {
    if (sprite == nullptr || sprite->collisionJoin == 0) return;
    const int64_t index = TrackedIndex(sprite);
    if (index < 0) return;
    tracked.RemoveAt(static_cast<uint32_t>(index));
    sprite->collisionJoin = 0;
    host::TORVUnlockObject(sprite->self);
}

void CollisionDetector::GroupChanged(SpriteData *sprite) {
    if (sprite == nullptr) return;
    if (sprite->group != 0) {
        SpriteAdded(sprite);
    } else {
        SpriteRemoved(sprite);
    }
}

namespace {

// The sprites of one check, held alive by one reference each for as long as
// the walk may read them, whatever the program's handler closes.
class HeldSnapshot {
  public:
    // Borrows the detector's scratch storage; a check that the program starts
    // from inside a handler (through Update) finds it taken and uses storage
    // of its own, so that neither walk overwrites the other's sprites.
    HeldSnapshot(const SurfaceData *surface, PtrArray &scratch, const PtrArray &tracked)
        : surface_(surface), scratch_(scratch), array_(scratch) {
        scratch = PtrArray{0, nullptr, 0, 0};
        uint32_t n = tracked.count;
        if (array_.capacity < n) {
            array_.Clear();
            if (!array_.SetCapacity(n)) return;
        }
        std::memcpy(array_.items, tracked.items, n * sizeof(void *));
        array_.count = n;
        for (uint32_t i = 0; i < n; ++i) host::TORVLockObject(SpriteAt(array_, i)->self);
    }

    ~HeldSnapshot() {
        for (uint32_t i = 0; i < array_.count; ++i) {
            host::TORVUnlockObject(SpriteAt(array_, i)->self);
        }
        // Once the control is closing the detector is on its way out: the
        // storage is freed here, and the detector is not touched again.
        if (SurfaceClosing(surface_)) {
            array_.Clear();
            return;
        }
        // Otherwise it goes back for the next check, the larger one kept.
        if (scratch_.capacity < array_.capacity) {
            scratch_.Clear();
            scratch_ = array_;
        } else {
            array_.Clear();
        }
    }

    HeldSnapshot(const HeldSnapshot &) = delete;
    HeldSnapshot &operator=(const HeldSnapshot &) = delete;

    uint32_t count() const { return array_.count; }
    void *const *items() const { return array_.items; }
    SpriteData *operator[](uint32_t index) const { return SpriteAt(array_, index); }

  private:
    const SurfaceData *surface_;
    PtrArray &scratch_;
    PtrArray array_;
};

}  // namespace

void CollisionDetector::CheckCollisions(void *handler) {
    if (handler == nullptr || tracked.count < 2) return;
    // The program's handler may close the control, which destroys this
    // detector: after each raise the walk looks at the surface only, and ends
    // without touching the detector once the surface is closing.
    SurfaceData *surface = owner;
    auto raise = reinterpret_cast<CollisionHandler>(handler);
    HeldSnapshot sprites(surface, snapshot, tracked);
    const PairWalkInput walk{surface, sprites.items(), sprites.count(), raise};
    if (!RunFast<Step::PairWalk>(walk)) RunPlain<Step::PairWalk>(walk);
}

namespace {

// The mask rows of a bitmap for OpaqueBlocksMeet: none (opaque everywhere)
// without a mask, as IsOpaque answers; false when the bitmap has a mask but
// no rows of it.
bool OpacityOf(const OffscreenBitmap *bitmap, const OpacityRows **rows) {
    if (bitmap->mask == nullptr) {
        *rows = nullptr;
        return true;
    }
    if (bitmap->opacity.empty() || bitmap->opacity.width() != bitmap->width ||
        bitmap->opacity.height() != bitmap->height) {
        return false;
    }
    *rows = &bitmap->opacity;
    return true;
}

// Whether the block of the overlap lies inside the bitmap, so that every
// pixel the plain test asks for is read from the mask: IsOpaque answers
// opaque outside, and a local coordinate that wrapped past 32,767 would
// land outside.
bool BlockInside(const OffscreenBitmap *bitmap, int16_t x, int16_t y, int16_t width,
                 int16_t height) {
    return x >= 0 && y >= 0 && int32_t{x} + width <= bitmap->width &&
           int32_t{y} + height <= bitmap->height;
}

}  // namespace

bool MasksMeetByRows(const SpriteData *a, const SpriteData *b, const CollisionBlock &block,
                     bool *meet) {
    const OpacityRows *opacityA = nullptr;
    const OpacityRows *opacityB = nullptr;
    if (!BlockInside(a->bitmap, block.ax, block.ay, block.width, block.height) ||
        !BlockInside(b->bitmap, block.bx, block.by, block.width, block.height) ||
        !OpacityOf(a->bitmap, &opacityA) || !OpacityOf(b->bitmap, &opacityB)) {
        return false;
    }
    *meet = OpaqueBlocksMeet(opacityA, block.ax, block.ay, opacityB, block.bx, block.by,
                             block.width, block.height);
    return true;
}

bool MasksMeetByPixels(const SpriteData *a, const SpriteData *b, const CollisionBlock &block) {
    for (int16_t row = 0; row < block.height; ++row) {
        for (int16_t column = 0; column < block.width; ++column) {
            if (!a->bitmap->IsOpaque(static_cast<int16_t>(block.ax + column),
                                     static_cast<int16_t>(block.ay + row))) {
                continue;
            }
            if (b->bitmap->IsOpaque(static_cast<int16_t>(block.bx + column),
                                    static_cast<int16_t>(block.by + row))) {
                return true;
            }
        }
    }
    return false;
}

// Rectangles first, then the masks.  Flattened: asked for every pair of
// rectangles that meet, it is cheaper as one function than as three.
[[gnu::flatten]] bool SpritesCollide(const SpriteData *a, const SpriteData *b) {
    if (a == nullptr || b == nullptr) return false;
    CollisionBlock block;
    if (!CollisionBlockOf(a, b, &block)) return false;
    bool meet = false;
    if (RunFast<Step::MasksMeet>(a, b, block, &meet)) return meet;
    return RunPlain<Step::MasksMeet>(a, b, block);
}

}  // namespace kestrune
