/*
 * Drives the plug-in through an emulated host and gathers frame times, collision counts, copied
 * pixels and the final picture. RunSwarm loads the plug-in, builds the scene on one control and
 * paints it once, then goes through RunSwarmFrames twice: a warm-up that records nothing and the
 * timed run. The copied pixels are worked out from the bodies' positions before and after a step,
 * not measured in the plug-in. The window has to be read before it is released at the end.
 */
#include "bench/swarm_run.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "emulator/host_emulator.h"
#include "player/swarm_definition.h"
#include "sprite/grid_index.h"

namespace swarm_bench {

namespace {

using Clock = std::chrono::steady_clock;

// The window pixels that one frame copies: the 128-pixel cells under every
// body's old and new rectangle (the far edge included, as the composer marks
// them), or the whole view in one copy when every cell is set.
int64_t PixelsCopiedByStep(const std::vector<swarm::SwarmBody> &before,
                           const std::vector<swarm::SwarmBody> &after) {
    // Rounded up so that a partial cell at the edge still counts: with 128-pixel cells a view 300
    // wide gives 427 / 128 = 3 columns, the last one 44 pixels wide.
    constexpr int kCols = (swarm::kViewWidth + kestrune::kCellSize - 1) / kestrune::kCellSize;
    constexpr int kRows = (swarm::kViewHeight + kestrune::kCellSize - 1) / kestrune::kCellSize;
    std::array<bool, kCols * kRows> cells{};
    auto mark = [&](int32_t x, int32_t y) {
        // Clamping to the grid keeps the writes inside the array when a body hangs over the view's
        // edge.
        const int c0 = std::max(kestrune::GridIndex(x, kestrune::kCellSize), 0);
        const int c1 =
            std::min(kestrune::GridIndex(x + swarm::kSpriteSize, kestrune::kCellSize), kCols - 1);
        const int r0 = std::max(kestrune::GridIndex(y, kestrune::kCellSize), 0);
        const int r1 =
            std::min(kestrune::GridIndex(y + swarm::kSpriteSize, kestrune::kCellSize), kRows - 1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) cells[c + r * kCols] = true;
        }
    };
    // Pairs the two lists by index, so both must hold the same bodies in the same order.
    for (size_t i = 0; i < before.size(); ++i) {
        mark(before[i].x, before[i].y);
        mark(after[i].x, after[i].y);
    }
    // Edge cells count only their part inside the view. With every cell set the sum is therefore
    // exactly the view's area, and the single full copy needs no case of its own.
    int64_t pixels = 0;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            if (!cells[c + r * kCols]) continue;
            const int w =
                std::min(kestrune::kCellSize, swarm::kViewWidth - c * kestrune::kCellSize);
            const int h =
                std::min(kestrune::kCellSize, swarm::kViewHeight - r * kestrune::kCellSize);
            pixels += int64_t{w} * h;
        }
    }
    return pixels;
}

std::vector<uint8_t> WindowRgb(const emulator::PixelSurface &window) {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(window.width()) * window.height() * 3);
    for (int y = 0; y < window.height(); ++y) {
        const uint32_t *row = window.Row(y);
        for (int x = 0; x < window.width(); ++x) {
            // Red lies in bits 16 to 23 and the top byte is dropped: 0x00112233 becomes 0x11,
            // 0x22, 0x33.
            rgb.push_back(static_cast<uint8_t>(row[x] >> 16));
            rgb.push_back(static_cast<uint8_t>(row[x] >> 8));
            rgb.push_back(static_cast<uint8_t>(row[x]));
        }
    }
    return rgb;
}

}  // namespace

// Kept out of line under its own name, so that an instruction count can be
// limited to the frames (valgrind --toggle-collect=*RunSwarmFrames*).
[[gnu::noinline]] void RunSwarmFrames(emulator::Host &host, void *surface, swarm::SwarmScene &scene,
                                      int frames, std::vector<double> *milliseconds,
                                      int64_t *pixelsCopied) {
    for (int frame = 0; frame < frames; ++frame) {
        // Copied before the clock starts and compared after it stops, so the pixel count adds
        // nothing to the measured time.
        const std::vector<swarm::SwarmBody> before = scene.bodies();
        const Clock::time_point start = Clock::now();
        scene.Step();
        host.Call(surface, "Update");
        const Clock::time_point end = Clock::now();
        if (milliseconds != nullptr) {
            milliseconds->push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        if (pixelsCopied != nullptr) *pixelsCopied += PixelsCopiedByStep(before, scene.bodies());
    }
}

SwarmRunResult RunSwarm(const SwarmRunOptions &options) {
    SwarmRunResult result;
    emulator::Host host;
    if (!host.Load(options.pluginPath, &result.error)) return result;
    void *window = host.NewWindow(swarm::kViewWidth, swarm::kViewHeight);
    void *surface = host.NewControl("SpriteSurface", window, swarm::SwarmControlBounds());
    int64_t events = 0;
    if (options.collisions) {
        // Installed before the control opens: the surface decides then
        // whether it keeps a collision detector at all.
        host.SetHandler(surface, "Collision", [&events](void *, emulator::EventArgs) {
            ++events;
            return intptr_t{0};
        });
    }
    host.OpenControl(surface);
    swarm::SwarmScene scene(host, surface, options.count, options.depth);
    scene.Build();
    if (options.collisions) {
        // Groups start at 1, so sprite 0 gets group 1 and no two sprites share one.
        for (size_t i = 0; i < scene.sprites().size(); ++i) {
            host.Set(scene.sprites()[i], "Group", static_cast<int32_t>(i + 1));
        }
    }
    host.PaintControl(surface);
    RunSwarmFrames(host, surface, scene, options.warmupFrames, nullptr, nullptr);
    // The handler counts into this same variable by reference, so zeroing it here discards the
    // collisions of the warm-up.
    events = 0;
    result.frameMilliseconds.reserve(options.timedFrames);
    RunSwarmFrames(host, surface, scene, options.timedFrames, &result.frameMilliseconds,
                   &result.windowPixelsCopied);
    // Turns the total into a per-frame average by integer division, dropping the remainder; the
    // test avoids dividing by zero.
    if (options.timedFrames > 0) result.windowPixelsCopied /= options.timedFrames;
    result.collisionEvents = events;
    emulator::PixelSurface &pixels = host.WindowSurface(window);
    result.width = pixels.width();
    result.height = pixels.height();
    result.windowRgb = WindowRgb(pixels);
    scene.Close();
    host.CloseControl(surface);
    host.Release(window);
    return result;
}

// Sorts its own copy, so the caller's order stays. An empty list gives 0, and an even count
// averages the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace swarm_bench
