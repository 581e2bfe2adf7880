// kestrune-swarm-check: the collision check of the swarm scene timed on its
// own, inside every frame.  The engine is linked in (the same library that
// the plug-in is built from), so that the frame can be run step by step as
// Update runs it: the bodies moved, the handler asked for and every pair
// tested (the part timed), then the frame composed and copied to the
// window, so that the check finds the caches as a real frame leaves them.
// Every sprite is in a group of its own, the handler only counts.
//
//   kestrune-swarm-check [--count N] [--warmup F] [--frames F]
//
// Prints one line of key=value fields: count, check_ms (the median over the
// timed frames of the check's own time), collision_events.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/engine_host.h"
#include "bench/swarm_run.h"
#include "host/host_callbacks.h"
#include "sprite/collision.h"
#include "sprite/composer.h"
#include "sprite/frame_loop.h"
#include "sprite/kestrune_records.h"
#include "sprite/surface_data.h"
#include "sprite/tile_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct CheckRun {
    std::vector<double> checkMilliseconds;
    int64_t events = 0;
};

// The steps of one Update, the check between the program's NextFrame and the
// composition, as the frame loop orders them.
double FrameCheckMilliseconds(swarm_bench::LinkedSwarm &swarm) {
    kestrune::SurfaceData *surface = swarm.surface();
    swarm.Step();
    kestrune::EnsureBuffers(surface);
    kestrune::RaiseNextFrame(surface);
    const Clock::time_point start = Clock::now();
    void *handler = host::GetEventInstance(
        surface->control, kestrune::SurfaceEventId(kestrune::SurfaceEvent::Collision));
    surface->collision->CheckCollisions(handler);
    const Clock::time_point end = Clock::now();
    kestrune::ComposeFrame(surface);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

CheckRun RunChecks(int count, int warmupFrames, int timedFrames) {
    swarm_bench::LinkedSwarm swarm(count, 32, true);
    for (int frame = 0; frame < warmupFrames; ++frame) FrameCheckMilliseconds(swarm);
    CheckRun run;
    const int64_t eventsBefore = swarm.collisionEvents();
    run.checkMilliseconds.reserve(timedFrames);
    for (int frame = 0; frame < timedFrames; ++frame) {
        run.checkMilliseconds.push_back(FrameCheckMilliseconds(swarm));
    }
    run.events = swarm.collisionEvents() - eventsBefore;
    return run;
}

int Usage() {
    std::fprintf(stderr, "usage: kestrune-swarm-check [--count N] [--warmup F] [--frames F]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    int count = 100;
    int warmupFrames = 30;
    int timedFrames = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc) return Usage();
        if (argument == "--count") {
            count = std::atoi(argv[++i]);
        } else if (argument == "--warmup") {
            warmupFrames = std::atoi(argv[++i]);
        } else if (argument == "--frames") {
            timedFrames = std::atoi(argv[++i]);
        } else {
            return Usage();
        }
    }
    const CheckRun run = RunChecks(count, warmupFrames, timedFrames);
    std::printf("count=%d check_ms=%.4f collision_events=%lld\n", count,
                swarm_bench::Median(run.checkMilliseconds), static_cast<long long>(run.events));
    return 0;
}
