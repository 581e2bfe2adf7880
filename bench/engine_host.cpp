/*
 * Brings up one emulator host with the linked engine entered, and builds on it a swarm whose
 * engine structures a benchmark can reach directly. The constructor opens the control before
 * taking its surface and building the scene, then paints and updates once; Step afterwards moves
 * bodies and sprites without drawing, leaving composition to the caller.
 */
#include "bench/engine_host.h"

#include "host/host_callbacks.h"
#include "sprite/sprite.h"
#include "sprite/sprite_data.h"
#include "sprite/sprite_surface.h"
#include "tests/support/linked_engine_entry.h"

namespace swarm_bench {

emulator::Host &EngineHost() {
    // Held by a pointer that is never deleted, so the host stays valid through the destruction of
    // other statics.
    static emulator::Host *host = [] {
        auto *made = new emulator::Host;
        testing_support::EnterLinkedEngine();
        return made;
    }();
    return *host;
}

LinkedSwarm::LinkedSwarm(int count, int depth, bool collisions) : host_(EngineHost()) {
    window_ = host_.NewWindow(swarm::kViewWidth, swarm::kViewHeight);
    control_ = host_.NewControl("SpriteSurface", window_, swarm::SwarmControlBounds());
    if (collisions) {
        host_.SetHandler(control_, "Collision", [this](void *, emulator::EventArgs) {
            ++events_;
            return intptr_t{0};
        });
    }
    host_.OpenControl(control_);
    surface_ = kestrune::SurfaceOf(control_);
    scene_.emplace(host_, control_, count, depth);
    scene_->Build();
    bodies_ = scene_->bodies();
    if (collisions) {
        for (size_t i = 0; i < scene_->sprites().size(); ++i)
            host_.Set(scene_->sprites()[i], "Group", static_cast<int32_t>(i + 1));
    }
    host_.PaintControl(control_);
    host_.Call(control_, "Update");
}

LinkedSwarm::~LinkedSwarm() {
    // The scene was built on the control, so it goes first, then the control, then the window that
    // holds it.
    scene_.reset();
    host_.CloseControl(control_);
    host_.Release(window_);
}

void LinkedSwarm::Step() {
    const std::vector<void *> &sprites = scene_->sprites();
    for (size_t i = 0; i < bodies_.size(); ++i) {
        swarm::StepSwarmBody(bodies_[i]);
        kestrune::SpriteData *sprite = kestrune::SpriteOf(sprites[i]);
        sprite->x = bodies_[i].x;
        sprite->y = bodies_[i].y;
    }
}

}  // namespace swarm_bench
