#include "tests/fuzz/kestrune_collisions.h"

#include <algorithm>

#include "tests/composition/reference_renderer.h"
#include "tests/fuzz/kestrune_oracle.h"

namespace fuzz_program {

namespace {

struct Placed {
    const SpriteModel *sprite;
    int32_t x, y;
    int32_t group;
    const emulator::PixelSurface *picture;  // none: no bitmap, never collides
    int depth;                              // the depth its picture was converted at
    bool solid;                             // no mask: opaque everywhere
};

bool GroupsMayCollide(int32_t a, int32_t b) {
    return !(a >= 0 && b >= 0 && a == b);
}

bool OpaqueAt(const Placed &sprite, int64_t x, int64_t y) {
    if (sprite.solid) return true;
    return !composition_test::TransparentAtDepth(
        sprite.picture->Pixel(static_cast<int>(x), static_cast<int>(y)), sprite.depth);
}

// Where the detector places one sprite from another: by the difference of
// their positions taken modulo 65,536 as a signed 16-bit value, so that
// sprites that overlap on screen past 32,767 touch, while a sprite at
// x = 65,546 is tested as if at 10.
int32_t WrappedDifference(int32_t from, int32_t to) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from)));
}

// Some pixel of the overlap where both are opaque, in a's own coordinates.
bool Touch(const Placed &a, const Placed &b) {
    const int64_t dx = WrappedDifference(a.x, b.x);
    const int64_t dy = WrappedDifference(a.y, b.y);
    const int64_t left = std::max<int64_t>(0, dx);
    const int64_t top = std::max<int64_t>(0, dy);
    const int64_t right = std::min<int64_t>(a.picture->width(), dx + b.picture->width());
    const int64_t bottom = std::min<int64_t>(a.picture->height(), dy + b.picture->height());
    for (int64_t y = top; y < bottom; ++y) {
        for (int64_t x = left; x < right; ++x) {
            if (OpaqueAt(a, x, y) && OpaqueAt(b, x - dx, y - dy)) return true;
        }
    }
    return false;
}

}  // namespace

std::vector<CollisionEvent> ExpectedCollisions(emulator::Host &host, const SurfaceModel &surface) {
    const int depth = host.GetInt(surface.control, "Depth");
    std::vector<Placed> placed;
    for (const SpriteModel *sprite : surface.tracked) {
        const bool shown = sprite->image != nullptr && host.ledger().IsLive(sprite->image);
        placed.push_back(
            {sprite, host.GetInt(sprite->instance, "X"), host.GetInt(sprite->instance, "Y"),
             host.GetInt(sprite->instance, "Group"),
             shown ? &host.PictureSurface(sprite->image) : nullptr,
             ConvertedDepth(host, *sprite) != 0 ? ConvertedDepth(host, *sprite) : depth,
             ConvertedWithoutPixels(host, *sprite)});
    }
    std::vector<CollisionEvent> events;
    for (size_t i = placed.size(); i > 0; --i) {
        const Placed &a = placed[i - 1];
        if (a.group == 0 || a.picture == nullptr) continue;
        for (size_t j = i - 1; j > 0; --j) {
            const Placed &b = placed[j - 1];
            if (b.picture == nullptr || !GroupsMayCollide(a.group, b.group)) continue;
            if (Touch(a, b)) events.push_back({a.sprite->instance, b.sprite->instance});
        }
    }
    return events;
}

}  // namespace fuzz_program
