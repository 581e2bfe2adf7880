#include "sprite/collision.h"

#include <algorithm>
#include <cstring>

#include "host/host_callbacks.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "sprite/surface_guard.h"

namespace kestrune {

namespace {

using CollisionHandler = void (*)(void *control, void *s1, void *s2);

SpriteData *SpriteAt(const PtrArray &array, uint32_t index) {
    return static_cast<SpriteData *>(array[index]);
}

bool IsTracked(const PtrArray &tracked, const SpriteData *sprite) {
    for (uint32_t i = 0; i < tracked.count; ++i) {
        if (tracked[i] == sprite) return true;
    }
    return false;
}

// Equal groups keep sprites apart only when the group is not negative: a
// negative group collides with everything, itself included.
bool GroupsMayCollide(int32_t a, int32_t b) {
    return !(a >= 0 && b >= 0 && a == b);
}

// A sprite's rectangle in the 16-bit signed arithmetic of the host's
// coordinates: positions and sizes wrap modulo 65536.
struct Rect16 {
    int16_t left, top, right, bottom;
};

Rect16 RectOf(const SpriteData *sprite) {
    auto left = static_cast<int16_t>(sprite->x);
    auto top = static_cast<int16_t>(sprite->y);
    auto width = static_cast<int16_t>(sprite->bitmap->width);
    auto height = static_cast<int16_t>(sprite->bitmap->height);
    return {left, top, static_cast<int16_t>(left + width), static_cast<int16_t>(top + height)};
}

// Local coordinate inside a rectangle that starts at `origin`, wrapped as the
// rest of the test is.
int16_t Local(int16_t overlapStart, int16_t origin, int16_t offset) {
    return static_cast<int16_t>(overlapStart - origin + offset);
}

}  // namespace

CollisionDetector::CollisionDetector(SurfaceData *ownerSurface)
    : owner(ownerSurface), tracked{0, nullptr, 0, 0}, snapshot{0, nullptr, 0, 0} {}

CollisionDetector::~CollisionDetector() {
    tracked.Clear();
    snapshot.Clear();
}

void CollisionDetector::SpriteAdded(SpriteData *sprite) {
    if (sprite == nullptr || sprite->group == 0 || IsTracked(tracked, sprite)) return;
    if (!tracked.Append(sprite)) return;  // no storage: the sprite takes no part
    host::TORVLockObject(sprite->self);
}

void CollisionDetector::SpriteRemoved(SpriteData *sprite) {
    int64_t index = tracked.FindFromEnd(sprite);
    if (index < 0) return;
    tracked.RemoveAt(static_cast<uint32_t>(index));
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
    // Later sprites first, each against every earlier one: for P, Q, R in
    // that order, (R, Q), (R, P), (Q, P).
    for (uint32_t i = sprites.count(); i > 0; --i) {
        SpriteData *a = sprites[i - 1];
        const int32_t groupA = a->group;
        if (groupA == 0 || a->bitmap == nullptr) continue;
        for (uint32_t j = i - 1; j > 0; --j) {
            SpriteData *b = sprites[j - 1];
            if (b->bitmap == nullptr || !GroupsMayCollide(groupA, b->group)) continue;
            if (!SpritesCollide(a, b)) continue;
            raise(surface->control, a->self, b->self);
            if (SurfaceClosing(surface)) return;
            if (a->bitmap == nullptr) break;  // a was closed or lost its picture
        }
    }
}

// Rectangles first, then the masks pixel by pixel: b is read only where a is
// opaque, and the first opaque pair ends the test.
bool SpritesCollide(const SpriteData *a, const SpriteData *b) {
    if (a == nullptr || b == nullptr || a->bitmap == nullptr || b->bitmap == nullptr) return false;
    const Rect16 ra = RectOf(a);
    const Rect16 rb = RectOf(b);
    if (ra.right < rb.left || rb.right < ra.left || ra.bottom < rb.top || rb.bottom < ra.top) {
        return false;
    }
    const int16_t left = std::max(ra.left, rb.left);
    const int16_t right = std::min(ra.right, rb.right);
    const int16_t top = std::max(ra.top, rb.top);
    const int16_t bottom = std::min(ra.bottom, rb.bottom);
    const auto width = static_cast<int16_t>(right - left);
    const auto height = static_cast<int16_t>(bottom - top);
    // Rectangles that only share an edge have no pixel in common.
    if (width <= 0 || height <= 0) return false;
    for (int16_t row = 0; row < height; ++row) {
        for (int16_t column = 0; column < width; ++column) {
            if (!a->bitmap->IsOpaque(Local(left, ra.left, column), Local(top, ra.top, row)))
                continue;
            if (b->bitmap->IsOpaque(Local(left, rb.left, column), Local(top, rb.top, row))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace kestrune
