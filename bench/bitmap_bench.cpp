// The bitmap layer and the pixel test of collisions, on the linked engine:
// MaskedBlit of a 32 x 32 sprite at each depth, TiledBlit of a whole view
// from a 64 x 64 backdrop, IsOpaque, and SpritesCollide for the pairs that
// decide its cost.  Every case runs by the fast paths and by the plain ones.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/engine_host.h"
#include "sprite/blitter.h"
#include "sprite/collision.h"
#include "sprite/engine_paths.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/sprite_data.h"
#include "tests/support/engine_paths_scope.h"

namespace {

using BitmapPtr = std::unique_ptr<kestrune::OffscreenBitmap>;

using testing_support::kBothPaths;
using testing_support::PathsName;
using testing_support::UsingPaths;

// Pictures of the swarm: a disc on white, a backdrop, and all white.
struct Pictures {
    void *disc;
    void *backdrop;
    void *white;
};

// Built on the first call and kept for the rest of the run, so every case reads the same three
// pictures and none pays for filling them inside its timed loop.
const Pictures &ScenePictures() {
    static const Pictures pictures = [] {
        emulator::Host &host = swarm_bench::EngineHost();
        Pictures made{};
        made.disc = host.NewPicture(swarm::kSpriteSize, swarm::kSpriteSize);
        made.white = host.NewPicture(swarm::kSpriteSize, swarm::kSpriteSize);
        made.backdrop = host.NewPicture(swarm::kBackdropSize, swarm::kBackdropSize);
        for (int y = 0; y < swarm::kSpriteSize; ++y) {
            for (int x = 0; x < swarm::kSpriteSize; ++x) {
                host.PictureSurface(made.disc).SetPixel(x, y,
                                                        swarm::SwarmDiscCovers(x, y)
                                                            ? swarm::SwarmDiscColour(3)
                                                            : emulator::Rgb{255, 255, 255});
            }
        }
        host.PictureSurface(made.white).Fill({255, 255, 255});
        for (int v = 0; v < swarm::kBackdropSize; ++v) {
            for (int u = 0; u < swarm::kBackdropSize; ++u) {
                host.PictureSurface(made.backdrop).SetPixel(u, v, swarm::SwarmBackdropPixel(u, v));
            }
        }
        return made;
    }();
    return pictures;
}

// The sprite and the buffer are made once, before the loop, so converting the picture costs the
// timed passes nothing. The sprite is converted at the same depth as the buffer it is drawn into.
void MaskedBlitOfSprite(benchmark::State &state, kestrune::EnginePaths paths, int depth) {
    kestrune::Blitter blitter;
    BitmapPtr sprite(blitter.MakeBitmapFromPicture(ScenePictures().disc, depth, true));
    BitmapPtr buffer(blitter.MakeBlankBitmap(swarm::kViewWidth, swarm::kViewHeight, depth));
    const UsingPaths timedPaths(paths);
    for (auto _ : state) {
        // The target spans columns 101 to 132 and rows 77 to 108, wholly inside the view, so no
        // clipping shortens the work. Column 101 is odd: at one, two or three bytes a pixel the
        // row starts at byte 101, 202 or 303, none of them a multiple of 4.
        blitter.MaskedBlit(sprite.get(), 0, 0, 32, 32, buffer.get(), 101, 77);
        // Makes the compiler assume that memory is read here, so the pixels written by each pass
        // count as used.
        benchmark::ClobberMemory();
    }
    // An item is a pixel, 1,024 a pass, which lets rates be compared across depths and with the
    // tiled case.
    state.SetItemsProcessed(state.iterations() * 32 * 32);
}

void TiledBlitOfView(benchmark::State &state, kestrune::EnginePaths paths, int depth) {
    kestrune::Blitter blitter;
    BitmapPtr backdrop(blitter.MakeBitmapFromPicture(ScenePictures().backdrop, depth, false));
    BitmapPtr buffer(blitter.MakeBlankBitmap(swarm::kViewWidth, swarm::kViewHeight, depth));
    const UsingPaths timedPaths(paths);
    for (auto _ : state) {
        // Neither offset is a multiple of the 64-pixel backdrop. The view is exactly ten tiles
        // wide, so shifting by -10 makes it touch eleven columns of tiles, with 10 and 54 pixels
        // showing of the two outer ones.
        blitter.TiledBlit(backdrop.get(), -10, 7, swarm::kViewWidth, swarm::kViewHeight,
                          buffer.get(), 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * swarm::kViewWidth * swarm::kViewHeight);
}

// Takes no paths argument and sets none, so it is registered once, without a suffix.
void IsOpaqueOfPixel(benchmark::State &state) {
    kestrune::Blitter blitter;
    BitmapPtr sprite(blitter.MakeBitmapFromPicture(ScenePictures().disc, 32, true));
    int16_t x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sprite->IsOpaque(x, 16));
        // Wraps 31 back to 0, so the reads sweep row 16, a middle row, and stay within the 32
        // columns.
        x = static_cast<int16_t>((x + 1) & 31);
    }
}

struct PairRow {
    const char *name;
    bool secondIsWhite;
    int32_t dx, dy;  // where b stands against a
};

// With 32 x 32 sprites, the shared rectangle is 20 x 23 pixels for offset (12, 9), empty for (32,
// 0), 6 x 6 for (26, 26) and the full 1,024 pixels for (0, 0).
constexpr PairRow kPairs[] = {
    {"overlapping", false, 12, 9},     // discs overlap: found within a few rows
    {"edge_touching", false, 32, 0},   // rectangles share an edge: no pixel read
    {"white_corners", false, 26, 26},  // only white corners overlap: every pair read
    {"white_only", true, 0, 0},        // b is all white: every pixel of a read
};

void SpritesCollideOfPair(benchmark::State &state, kestrune::EnginePaths paths, PairRow row) {
    kestrune::Blitter blitter;
    BitmapPtr disc(blitter.MakeBitmapFromPicture(ScenePictures().disc, 32, true));
    BitmapPtr other(blitter.MakeBitmapFromPicture(
        row.secondIsWhite ? ScenePictures().white : ScenePictures().disc, 32, true));
    // Only position and bitmap are filled in; the other fields keep their initial values. The
    // bitmap pointers are borrowed from the owners above, which are destroyed after both records.
    kestrune::SpriteData a{};
    kestrune::SpriteData b{};
    a.x = 200;
    a.y = 100;
    a.bitmap = disc.get();
    b.x = a.x + row.dx;
    b.y = a.y + row.dy;
    b.bitmap = other.get();
    const UsingPaths timedPaths(paths);
    for (auto _ : state) benchmark::DoNotOptimize(kestrune::SpritesCollide(&a, &b));
}

// The initialiser runs before main, so the cases are known by the time the library looks for them.
// Each path adds ten: two blits at three depths, and four pairs.
[[maybe_unused]] const bool registered = [] {
    for (kestrune::EnginePaths paths : kBothPaths) {
        const std::string suffix = std::string("/") + PathsName(paths);
        for (int depth : {8, 16, 32}) {
            benchmark::RegisterBenchmark(
                ("MaskedBlit/sprite32/depth" + std::to_string(depth) + suffix).c_str(),
                MaskedBlitOfSprite, paths, depth);
            benchmark::RegisterBenchmark(
                ("TiledBlit/view640x480/depth" + std::to_string(depth) + suffix).c_str(),
                TiledBlitOfView, paths, depth);
        }
        for (const PairRow &row : kPairs) {
            benchmark::RegisterBenchmark(
                (std::string("SpritesCollide/") + row.name + suffix).c_str(), SpritesCollideOfPair,
                paths, row);
        }
    }
    benchmark::RegisterBenchmark("IsOpaque", IsOpaqueOfPixel);
    return true;
}();

}  // namespace

// Supplies main, which parses the library's flags and runs the registered cases that match.
BENCHMARK_MAIN();
