// Whole steps of a surface on the linked engine: ComposeFrame of the swarm
// for 10, 100 and 1000 sprites at depths 8, 16 and 32, CheckCollisions of
// the same swarms with every sprite in a group of its own, and Scroll by 1,
// 10 and 65 pixels, each by the fast paths and by the plain ones; and, by
// the fast paths, the set-up and tear-down of 1,000 to 100,000 sprites, a
// scroll past the whole tile buffer and rebuilds with backdrops of 1, 2 and
// 64 pixels.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/engine_host.h"
#include "host/host_callbacks.h"
#include "sprite/collision.h"
#include "sprite/composer.h"
#include "sprite/engine_paths.h"
#include "sprite/kestrune_records.h"
#include "sprite/surface_data.h"
#include "tests/support/engine_paths_scope.h"

namespace {

using testing_support::kBothPaths;
using testing_support::PathsName;
using testing_support::UsingPaths;

// One frame of the swarm: every body moves, then the frame is composed and
// its cells copied to the window.
void ComposeSwarmFrame(benchmark::State &state, kestrune::EnginePaths paths, int count, int depth) {
    swarm_bench::LinkedSwarm swarm(count, depth, false);
    const UsingPaths timedPaths(paths);
    for (auto _ : state) {
        swarm.Step();
        kestrune::ComposeFrame(swarm.surface());
    }
}

// The check alone, every pair tested, on the swarm as it stands after 30
// frames; the program's handler only counts.
void CheckSwarmCollisions(benchmark::State &state, kestrune::EnginePaths paths, int count) {
    swarm_bench::LinkedSwarm swarm(count, 32, true);
    for (int frame = 0; frame < 30; ++frame) swarm.Step();
    kestrune::SurfaceData *surface = swarm.surface();
    void *handler = host::GetEventInstance(
        surface->control, kestrune::SurfaceEventId(kestrune::SurfaceEvent::Collision));
    const UsingPaths timedPaths(paths);
    const int64_t eventsBefore = swarm.collisionEvents();
    for (auto _ : state) surface->collision->CheckCollisions(handler);
    state.counters["events_per_check"] =
        static_cast<double>(swarm.collisionEvents() - eventsBefore) /
        static_cast<double>(state.iterations());
}

// A scroll of the swarm's view and the frame it composes, back and forth so
// that the view stays over the swarm.
void ScrollSwarm(benchmark::State &state, kestrune::EnginePaths paths, int pixels) {
    swarm_bench::LinkedSwarm swarm(100, 32, false);
    emulator::Host &host = swarm_bench::EngineHost();
    const UsingPaths timedPaths(paths);
    int32_t direction = 1;
    for (auto _ : state) {
        host.Call(swarm.control(), "Scroll", {direction * pixels, int32_t{0}});
        direction = -direction;
    }
}

// Making, attaching, drawing once and closing every sprite of a swarm of
// `count`: the set-up and tear-down of a scene, whose cost must grow no
// faster than the sprites.
void SetUpAndTearDown(benchmark::State &state, int count) {
    for (auto _ : state) swarm_bench::LinkedSwarm swarm(count, 32, false);
}

// A scroll by 1,024 tiles and back, which shifts the tile buffer more
// often than it has columns.
void ScrollPastTheBuffer(benchmark::State &state) {
    swarm_bench::LinkedSwarm swarm(100, 32, false);
    emulator::Host &host = swarm_bench::EngineHost();
    int32_t direction = -1;
    for (auto _ : state) {
        host.Call(swarm.control(), "Scroll", {direction * 65536, int32_t{0}});
        direction = -direction;
    }
}

// A new backdrop of `side` x `side` pixels, which rebuilds the buffers.
void RebuildWithBackdrop(benchmark::State &state, int side) {
    swarm_bench::LinkedSwarm swarm(100, 32, false);
    emulator::Host &host = swarm_bench::EngineHost();
    void *pictures[2] = {host.NewPicture(side, side), host.NewPicture(side, side)};
    host.PictureSurface(pictures[0]).Fill({20, 40, 220});
    host.PictureSurface(pictures[1]).Fill({200, 30, 30});
    int turn = 0;
    for (auto _ : state) host.Set(swarm.control(), "Backdrop", pictures[turn ^= 1]);
    host.Set(swarm.control(), "Backdrop", static_cast<void *>(nullptr));
    for (void *picture : pictures) host.Release(picture);
}

[[maybe_unused]] const bool registered = [] {
    for (int count : {1000, 10000, 100000}) {
        benchmark::RegisterBenchmark(("SetUpAndTearDown/sprites" + std::to_string(count)).c_str(),
                                     SetUpAndTearDown, count)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(count >= 100000 ? 1 : 3);
    }
    benchmark::RegisterBenchmark("Scroll/by65536tilesAndBack", ScrollPastTheBuffer)
        ->Unit(benchmark::kMillisecond);
    for (int side : {1, 2, 64}) {
        benchmark::RegisterBenchmark(("RebuildBuffers/backdrop" + std::to_string(side)).c_str(),
                                     RebuildWithBackdrop, side)
            ->Unit(benchmark::kMillisecond);
    }
    for (kestrune::EnginePaths paths : kBothPaths) {
        const std::string suffix = std::string("/") + PathsName(paths);
        for (int count : {10, 100, 1000}) {
            for (int depth : {8, 16, 32}) {
                benchmark::RegisterBenchmark(("ComposeFrame/swarm" + std::to_string(count) +
                                              "/depth" + std::to_string(depth) + suffix)
                                                 .c_str(),
                                             ComposeSwarmFrame, paths, count, depth);
            }
            benchmark::RegisterBenchmark(
                ("CheckCollisions/swarm" + std::to_string(count) + suffix).c_str(),
                CheckSwarmCollisions, paths, count);
        }
        for (int pixels : {1, 10, 65}) {
            benchmark::RegisterBenchmark(("Scroll/by" + std::to_string(pixels) + suffix).c_str(),
                                         ScrollSwarm, paths, pixels);
        }
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
