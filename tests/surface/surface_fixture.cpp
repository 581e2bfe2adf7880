/*
 * Sets up surfaces and sprites for the tests, reads the plug-in's lists back in order, and runs
 * test code at chosen points of a surface's life. The readers turn internal sprite data into the
 * host's object pointers, so results compare directly with what NewSprite returned. The rest works
 * through event handlers: one records collision pairs in the shared collisions list, others run a
 * test's action or count frames until Stop.
 */
#include "tests/surface/surface_fixture.h"

#include <utility>

namespace surface_test {

void *SurfaceTest::MakeCollidingSurface(HostRect bounds) {
    void *surface = PlaceSurface(bounds);
    // The handler is set before OpenControl, so the surface already has it when it opens.
    RecordCollisions(surface);
    host->OpenControl(surface);
    return surface;
}

void *SurfaceTest::ProgramSprite() {
    void *sprite = host->NewInstance("Sprite");
    if (sprite != nullptr) programObjects.push_back(sprite);
    return sprite;
}

std::vector<void *> SurfaceTest::SpriteOrder(void *surface) const {
    std::vector<void *> order;
    const kestrune::PtrArray &sprites = Data(surface)->sprites;
    for (uint32_t i = 0; i < sprites.count; ++i) {
        // self is the host's object for this sprite data, the pointer tests hold.
        order.push_back(static_cast<SpriteData *>(sprites[i])->self);
    }
    return order;
}

std::vector<int32_t> SurfaceTest::PriorityOrder(void *surface) const {
    std::vector<int32_t> order;
    const kestrune::PtrArray &sprites = Data(surface)->sprites;
    for (uint32_t i = 0; i < sprites.count; ++i) {
        order.push_back(static_cast<SpriteData *>(sprites[i])->priority);
    }
    return order;
}

std::vector<void *> SurfaceTest::Tracked(void *surface) const {
    std::vector<void *> order;
    const kestrune::CollisionDetector *detector = Data(surface)->collision;
    // No detector gives the same empty result as a detector that tracks nothing.
    if (detector == nullptr) return order;
    for (uint32_t i = 0; i < detector->tracked.count; ++i) {
        order.push_back(static_cast<SpriteData *>(detector->tracked[i])->self);
    }
    return order;
}

void SurfaceTest::ActFrom(void *surface, Place place, const std::function<void()> &act) {
    // Holds act by reference. In the Collision and Message cases it may run after ActFrom has
    // returned, so the caller must keep act alive until then.
    auto handler = [&act](void *, EventArgs) {
        act();
        return intptr_t{0};
    };
    switch (place) {
        case Place::NextFrame:
            // Runs on the spot, so the caller has to be inside a NextFrame handler already for the
            // place to be true.
            act();
            break;
        case Place::Collision:
            host->SetHandler(surface, "Collision", handler);
            break;
        case Place::PaintTile:
            host->SetHandler(surface, "PaintTile", handler);
            host->Call(surface, "PaintTile", {int32_t{0}, int32_t{0}});
            break;
        case Place::Message:
            host->PostToProgram([&act] { act(); });
            break;
    }
}

void SurfaceTest::RunFrames(void *surface, int frames) {
    int seen = 0;
    host->SetHandler(surface, "NextFrame", [this, surface, frames, &seen](void *, EventArgs) {
        // Counts before comparing, so frames of 3 stops in the third call, and 0 or 1 both stop in
        // the first.
        if (++seen >= frames) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    // The handler refers to the local seen, so it must be removed before this function returns.
    host->SetHandler(surface, "NextFrame", {});
}

void SurfaceTest::RecordCollisions(void *surface, std::function<void(const Pair &)> then) {
    host->SetHandler(surface, "Collision", [this, then = std::move(then)](void *, EventArgs args) {
        const Pair pair{reinterpret_cast<void *>(args[0]), reinterpret_cast<void *>(args[1])};
        // Stored before then runs, so the callback already finds its own pair in collisions.
        collisions.push_back(pair);
        if (then) then(pair);
        return intptr_t{0};
    });
}

std::string Describe(const std::vector<int32_t> &values) {
    std::string text;
    for (int32_t value : values) {
        // The comma goes before each value except the first: {1, 2, 3} gives "1,2,3", and an empty
        // list gives an empty string.
        if (!text.empty()) text += ",";
        text += std::to_string(value);
    }
    return text;
}

}  // namespace surface_test
