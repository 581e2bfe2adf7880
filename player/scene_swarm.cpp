// The swarm (swarm_scene.h) as a player scene.
#include "player/scene_swarm.h"

#include <algorithm>
#include <string>

namespace player {

int SwarmPlayerScene::ViewWidth() const {
    return swarm::kViewWidth;
}

int SwarmPlayerScene::ViewHeight() const {
    return swarm::kViewHeight;
}

void SwarmPlayerScene::Prepare(emulator::Host &host, void *surface) {
    scene_ = std::make_unique<swarm::SwarmScene>(host, surface, count_);
}

namespace {

// Fewer sprites than this are made and closed in a moment.
constexpr size_t kSpritesWorthTelling = 5000;

}  // namespace

swarm::SwarmScene::Progress SwarmPlayerScene::Tenths(const char *stage, const char *verb) const {
    if (!progress_ || static_cast<size_t>(count_) < kSpritesWorthTelling) return {};
    return [this, stage, verb](size_t done, size_t total) {
        const size_t tenth = std::max<size_t>(total / 10, 1);
        if (done % tenth != 0 && done != total) return;
        progress_(std::string(stage) + ": " + std::to_string(done) + " of " +
                  std::to_string(total) + " sprites " + verb);
    };
}

void SwarmPlayerScene::Start() {
    scene_->Build(Tenths("set-up", "made"));
}

void SwarmPlayerScene::Step(int) {
    scene_->Step();
}

int SwarmPlayerScene::SpritesMoved() const {
    // Every body has a non-zero velocity on both axes, so all move each frame.
    return static_cast<int>(scene_ != nullptr ? scene_->bodies().size() : 0);
}

void SwarmPlayerScene::Finish() {
    if (scene_ != nullptr) scene_->Close(Tenths("tear-down", "closed"));
    scene_.reset();
}

}  // namespace player
