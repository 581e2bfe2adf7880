#include "bench/engine_host.h"

#include "host/host_callbacks.h"
#include "sprite/sprite.h"
#include "sprite/sprite_data.h"
#include "sprite/sprite_surface.h"
#include "tests/support/linked_engine_entry.h"

namespace swarm_bench {

emulator::Host &EngineHost() {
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
    void *backdrop = swarm::MakeSwarmBackdrop(host_);
    pictures_.push_back(backdrop);
    for (int colour = 0; colour < swarm::kColourCount; ++colour) {
        pictures_.push_back(swarm::MakeSwarmDisc(host_, colour));
    }
    host_.Set(control_, "Depth", int32_t{depth});
    host_.Set(control_, "Backdrop", backdrop);
    bodies_ = swarm::InitialSwarm(count);
    for (size_t i = 0; i < bodies_.size(); ++i) {
        emulator::Value made = host_.Call(
            control_, "NewSprite",
            {pictures_[1 + i % swarm::kColourCount], int32_t{bodies_[i].x}, int32_t{bodies_[i].y}});
        sprites_.push_back(std::get<void *>(made));
        if (collisions) host_.Set(sprites_.back(), "Group", static_cast<int32_t>(i + 1));
    }
    host_.PaintControl(control_);
    host_.Call(control_, "Update");
}

LinkedSwarm::~LinkedSwarm() {
    for (void *sprite : sprites_) {
        host_.Call(sprite, "Close");
        host_.Release(sprite);
    }
    host_.CloseControl(control_);
    for (void *picture : pictures_) host_.Release(picture);
    host_.Release(window_);
}

void LinkedSwarm::Step() {
    for (size_t i = 0; i < bodies_.size(); ++i) {
        swarm::StepSwarmBody(bodies_[i]);
        kestrune::SpriteData *sprite = kestrune::SpriteOf(sprites_[i]);
        sprite->x = bodies_[i].x;
        sprite->y = bodies_[i].y;
    }
}

}  // namespace swarm_bench
