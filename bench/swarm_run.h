// The swarm scene (player/swarm_definition.h) run frame by frame on the real
// plug-in, the way a host program runs it: NewSprite, X and Y by name, and
// Update once per frame, which composes the frame and copies its changed
// cells to the window.  Shared by the side-by-side benchmark and the
// instruction-count run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swarm_bench {

struct SwarmRunOptions {
    std::string pluginPath;
    int count = 100;
    // 32 is the scene as defined; 8 and 16 are the same scene with every
    // picture converted at that depth, for comparison beside it.
    int depth = 32;
    int warmupFrames = 30;
    int timedFrames = 300;
    // Every sprite in a group of its own (1, 2, ...) and a Collision
    // handler installed, so that every pair is tested after every step.
    bool collisions = false;
};

struct SwarmRunResult {
    std::vector<double> frameMilliseconds;  // one per timed frame
    int64_t collisionEvents = 0;            // raised during the timed frames
    int64_t windowPixelsCopied = 0;         // per frame, averaged over the timed frames
    int width = 0;
    int height = 0;
    std::vector<uint8_t> windowRgb;  // the window after the last frame, 3 bytes a pixel
    std::string error;               // empty on success
};

SwarmRunResult RunSwarm(const SwarmRunOptions &options);

double Median(std::vector<double> values);

}  // namespace swarm_bench
