#pragma once

#include <memory>

#include "player/scene.h"
#include "player/swarm_scene.h"

namespace player {

class SwarmPlayerScene : public Scene {
  public:
    explicit SwarmPlayerScene(int count) : count_(count) {}

    int ViewWidth() const override;
    int ViewHeight() const override;
    void Prepare(emulator::Host &host, void *surface) override;
    void Start() override;
    void Step(int frame) override;
    int SpritesMoved() const override;
    void Finish() override;

  private:
    int count_;
    std::unique_ptr<swarm::SwarmScene> scene_;
};

}  // namespace player
