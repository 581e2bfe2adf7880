// kestrune-swarm-bench: the swarm scene on the real plug-in, timed frame by
// frame, with the window after the last frame written out for comparison
// with the same scene drawn by another engine.
//
//   kestrune-swarm-bench [--count N] [--depth 8|16|32] [--warmup F]
//                        [--frames F] [--collisions] [--window FILE.rgb]
//                        [--plugin PATH]
//   kestrune-swarm-bench --bandwidth BYTES
//
// Prints one line of key=value fields: count, depth, collisions,
// median_ms, frame_bytes (see frame_bytes.h), collision_events; or, with
// --bandwidth, memcpy_gbps: bytes read plus bytes written per second by
// memcpy of BYTES-byte blocks, the best of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/frame_bytes.h"
#include "bench/page_apart_blocks.h"
#include "bench/swarm_run.h"
#include "player/swarm_definition.h"

namespace {

double MemcpyBandwidth(size_t bytes) {
    const swarm_bench::PageApartBlocks blocks(bytes);
    uint8_t *source = blocks.source();
    uint8_t *destination = blocks.destination();
    using Clock = std::chrono::steady_clock;
    // Enough copies a round for a measurable time, the best round counted.
    const int copiesPerRound = static_cast<int>(std::max<size_t>(1, (256u << 20) / bytes));
    double best = 0;
    for (int round = 0; round < 7; ++round) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < copiesPerRound; ++i) {
            source[static_cast<size_t>(i) % bytes] = static_cast<uint8_t>(i);
            std::memcpy(destination, source, bytes);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, 2.0 * static_cast<double>(bytes) * copiesPerRound / seconds);
    }
    volatile uint8_t sink = destination[bytes / 2];
    (void)sink;
    return best / 1e9;
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kestrune-swarm-bench [--count N] [--depth 8|16|32] [--warmup F] "
                 "[--frames F] [--collisions] [--window FILE.rgb] [--plugin PATH]\n"
                 "       kestrune-swarm-bench --bandwidth BYTES\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    swarm_bench::SwarmRunOptions options;
    options.pluginPath = TORV_KESTRUNE_PLUGIN;
    std::string windowPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--collisions") {
            options.collisions = true;
        } else if (argument == "--bandwidth" && hasValue) {
            std::printf("memcpy_gbps=%.3f\n",
                        MemcpyBandwidth(std::strtoull(argv[++i], nullptr, 10)));
            return 0;
        } else if (argument == "--count" && hasValue) {
            options.count = std::atoi(argv[++i]);
        } else if (argument == "--depth" && hasValue) {
            options.depth = std::atoi(argv[++i]);
        } else if (argument == "--warmup" && hasValue) {
            options.warmupFrames = std::atoi(argv[++i]);
        } else if (argument == "--frames" && hasValue) {
            options.timedFrames = std::atoi(argv[++i]);
        } else if (argument == "--window" && hasValue) {
            windowPath = argv[++i];
        } else if (argument == "--plugin" && hasValue) {
            options.pluginPath = argv[++i];
        } else {
            return Usage();
        }
    }
    const swarm_bench::SwarmRunResult result = swarm_bench::RunSwarm(options);
    if (!result.error.empty()) {
        std::fprintf(stderr, "kestrune-swarm-bench: %s\n", result.error.c_str());
        return 1;
    }
    if (!windowPath.empty() && !WriteFile(windowPath, result.windowRgb)) {
        std::fprintf(stderr, "kestrune-swarm-bench: cannot write %s\n", windowPath.c_str());
        return 1;
    }
    const double frameBytes = swarm_bench::FrameBytes(
        {options.depth, options.count, int64_t{swarm::kSpriteSize} * swarm::kSpriteSize,
         result.windowPixelsCopied});
    std::printf(
        "count=%d depth=%d collisions=%d median_ms=%.4f frame_bytes=%.0f "
        "collision_events=%lld\n",
        options.count, options.depth, options.collisions ? 1 : 0,
        swarm_bench::Median(result.frameMilliseconds), frameBytes,
        static_cast<long long>(result.collisionEvents));
    return 0;
}
