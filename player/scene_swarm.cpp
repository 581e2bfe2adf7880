// The swarm (swarm_scene.h) as a player scene.
#include "player/scene_swarm.h"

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

void SwarmPlayerScene::Start() {
    scene_->Build();
}

void SwarmPlayerScene::Step(int) {
    scene_->Step();
}

int SwarmPlayerScene::SpritesMoved() const {
    // Every body has a non-zero velocity on both axes, so all move each frame.
    return static_cast<int>(scene_ != nullptr ? scene_->bodies().size() : 0);
}

void SwarmPlayerScene::Finish() {
    scene_.reset();
}

}  // namespace player
