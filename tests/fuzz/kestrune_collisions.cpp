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
};

bool GroupsMayCollide(int32_t a, int32_t b) {
    return !(a >= 0 && b >= 0 && a == b);
}

bool OpaqueAt(const Placed &sprite, int64_t worldX, int64_t worldY) {
    const auto x = static_cast<int>(worldX - sprite.x);
    const auto y = static_cast<int>(worldY - sprite.y);
    return !composition_test::TransparentAtDepth(sprite.picture->Pixel(x, y), sprite.depth);
}

// A position as the detector takes it: modulo 65,536, as a signed 16-bit
// value, so that a sprite at x = 65,546 is tested as if at 10.
int32_t DetectorPosition(int32_t position) {
    return static_cast<int16_t>(static_cast<uint16_t>(position));
}

// Some pixel of the overlap where both are opaque.  The positions are
// wrapped, the sums are not: sprites that overlap at x = 32,740 touch.
bool Touch(const Placed &a, const Placed &b) {
    const int64_t left = std::max<int64_t>(a.x, b.x);
    const int64_t top = std::max<int64_t>(a.y, b.y);
    const int64_t right =
        std::min<int64_t>(int64_t{a.x} + a.picture->width(), int64_t{b.x} + b.picture->width());
    const int64_t bottom =
        std::min<int64_t>(int64_t{a.y} + a.picture->height(), int64_t{b.y} + b.picture->height());
    for (int64_t y = top; y < bottom; ++y) {
        for (int64_t x = left; x < right; ++x) {
            if (OpaqueAt(a, x, y) && OpaqueAt(b, x, y)) return true;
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
            {sprite, DetectorPosition(host.GetInt(sprite->instance, "X")),
             DetectorPosition(host.GetInt(sprite->instance, "Y")),
             host.GetInt(sprite->instance, "Group"),
             shown ? &host.PictureSurface(sprite->image) : nullptr,
             ConvertedDepth(host, *sprite) != 0 ? ConvertedDepth(host, *sprite) : depth});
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
