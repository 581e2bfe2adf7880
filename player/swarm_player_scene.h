// The swarm as one of the player's scenes (kestrune-play swarm): it puts the
// swarm of swarm_definition.h, which the benchmarks share, on the player's
// surface, moves it every frame, tells the progress line how building and
// closing the sprites goes, and, with collisions, counts and digests the
// Collision events for the run's summary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "player/scene.h"
#include "player/swarm_definition.h"

namespace player {

class SwarmPlayerScene : public Scene {
  public:
    SwarmPlayerScene(int count, int depth, bool collisions, ProgressLine progress)
        : count_(count), depth_(depth), collisions_(collisions), progress_(std::move(progress)) {}

    int ViewWidth() const override;
    int ViewHeight() const override;
    void Prepare(emulator::Host &host, void *surface) override;
    void Start() override;
    void Step(int frame) override;
    int SpritesMoved() const override;
    void Finish() override;
    std::vector<PluginUse> Uses() const override;
    // With collisions, the Collision events of the run: how many, and a
    // digest of every pair in order (discs by their creation index), so that
    // two runs can be compared by one line.
    std::string Summary() const override;

  private:
    intptr_t OnCollision(emulator::EventArgs args);
    // Tells progress_ of a tenth of the sprites at a time, when there are
    // enough for the wait to show.
    swarm::SwarmScene::Progress Tenths(const char *stage, const char *verb) const;

    int count_;
    int depth_;
    bool collisions_;
    ProgressLine progress_;
    emulator::Host *host_ = nullptr;
    std::unordered_map<void *, uint32_t> indexOfSprite_;
    uint64_t events_ = 0;
    uint32_t collisionDigest_ = 2166136261u;  // FNV-1a over (frame, first, second)
    int frame_ = 0;
    std::unique_ptr<swarm::SwarmScene> scene_;
};

}  // namespace player
