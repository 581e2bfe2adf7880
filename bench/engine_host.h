// One host for a whole benchmark program, with the sprite engine linked in
// rather than loaded: its records registered through the engine's own entry
// sequence, its callbacks bound to the emulator, so that the engine's inner
// steps (ComposeFrame, CheckCollisions, the blitter) can be timed on their
// own.  One per process, as the engine's process-wide state (bound
// callbacks, the shared tile picture) would outlive a second one.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "emulator/host_emulator.h"
#include "player/swarm_definition.h"
#include "sprite/surface_data.h"

namespace swarm_bench {

emulator::Host &EngineHost();

// The swarm on a surface of the linked engine, built by the scene's own
// SwarmScene and drawn once, at the scene's depth or, with its pictures
// converted at another, at 8 or 16; with collisions, sprite i is in group
// i + 1.
class LinkedSwarm {
  public:
    LinkedSwarm(int count, int depth, bool collisions);
    ~LinkedSwarm();
    LinkedSwarm(const LinkedSwarm &) = delete;
    LinkedSwarm &operator=(const LinkedSwarm &) = delete;

    // Moves every body one frame, writing X and Y straight into the
    // sprites' data, as the host does for a property it stores itself.
    void Step();

    void *control() const { return control_; }
    kestrune::SurfaceData *surface() const { return surface_; }
    int64_t collisionEvents() const { return events_; }

  private:
    emulator::Host &host_;
    void *window_ = nullptr;
    void *control_ = nullptr;
    kestrune::SurfaceData *surface_ = nullptr;
    std::optional<swarm::SwarmScene> scene_;
    // The scene's bodies, moved here by Step, which writes the sprites'
    // data itself rather than through the host's property calls.
    std::vector<swarm::SwarmBody> bodies_;
    int64_t events_ = 0;
};

}  // namespace swarm_bench
