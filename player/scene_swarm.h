#pragma once

#include <memory>
#include <utility>

#include "player/scene.h"
#include "player/swarm_scene.h"

namespace player {

class SwarmPlayerScene : public Scene {
  public:
    SwarmPlayerScene(int count, ProgressLine progress)
        : count_(count), progress_(std::move(progress)) {}

    int ViewWidth() const override;
    int ViewHeight() const override;
    void Prepare(emulator::Host &host, void *surface) override;
    void Start() override;
    void Step(int frame) override;
    int SpritesMoved() const override;
    void Finish() override;

  private:
    // Tells progress_ of a tenth of the sprites at a time, when there are
    // enough for the wait to show.
    swarm::SwarmScene::Progress Tenths(const char *stage, const char *verb) const;

    int count_;
    ProgressLine progress_;
    std::unique_ptr<swarm::SwarmScene> scene_;
};

}  // namespace player
