// The stand-in's block transfers: every raster operation the engine uses by
// source depth and destination depth, on 32 x 32 blocks (a sprite) and
// 128 x 128 blocks (a dirty cell), through BitBlt between two memory device
// contexts made once; the same transfer with the device contexts made and
// deleted around it, as the engine does for every copy; and memcpy of the
// destination block's bytes, the floor that any transfer stands on.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "bench/page_apart_blocks.h"
#include "platform/win32.h"
#include "tests/support/gdi_objects.h"

namespace {

struct OpRow {
    const char *name;
    DWORD code;
};

constexpr OpRow kOps[] = {
    {"copy", SRCCOPY},       // D = S
    {"invert", NOTSRCCOPY},  // D = ~S
    {"and", SRCAND},         // D = S & D
    {"or", SRCPAINT},        // D = S | D
};
constexpr int kDepths[] = {1, 8, 16, 24, 32};
constexpr int kSides[] = {32, 128};

using testing_support::Bitmap;
using testing_support::RowBytes;
using testing_support::SelectedDc;

// A bitmap section of side x side pixels, top-down, filled with a fixed mix:
// a quarter white (what mask conversions key on), the rest random.
Bitmap Section(int side, int depth) {
    Bitmap section = testing_support::MakeDib(side, -side, depth);
    std::mt19937 random(static_cast<uint32_t>(side * 100 + depth));
    for (size_t i = 0; i < RowBytes(side, depth) * side; ++i) {
        section.bits()[i] = random() % 4 == 0 ? 0xFF : static_cast<uint8_t>(random());
    }
    return section;
}

void SetPixelCounters(benchmark::State &state, int side, int destinationDepth) {
    const auto pixels = static_cast<int64_t>(side) * side;
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(RowBytes(side, destinationDepth) * side));
}

void BlitBetweenOpenContexts(benchmark::State &state, DWORD op, int sourceDepth,
                             int destinationDepth, int side) {
    const Bitmap source = Section(side, sourceDepth);
    const Bitmap destination = Section(side, destinationDepth);
    SelectedDc sourceDc(source.get());
    SelectedDc destinationDc(destination.get());
    for (auto _ : state) {
        BitBlt(destinationDc.get(), 0, 0, side, side, sourceDc.get(), 0, 0, op);
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, side, destinationDepth);
}

// What one engine copy costs the platform: two fresh contexts, the bitmaps
// selected and put back, the transfer, and both contexts deleted.
void BlitWithFreshContexts(benchmark::State &state, DWORD op, int sourceDepth, int destinationDepth,
                           int side) {
    const Bitmap source = Section(side, sourceDepth);
    const Bitmap destination = Section(side, destinationDepth);
    for (auto _ : state) {
        SelectedDc sourceDc(source.get());
        SelectedDc destinationDc(destination.get());
        BitBlt(destinationDc.get(), 0, 0, side, side, sourceDc.get(), 0, 0, op);
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, side, destinationDepth);
}

void MemcpyOfBlock(benchmark::State &state, int depth, int side) {
    const size_t bytes = RowBytes(side, depth) * side;
    const swarm_bench::PageApartBlocks blocks(bytes);
    for (auto _ : state) {
        std::memcpy(blocks.destination(), blocks.source(), bytes);
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, side, depth);
}

void ContextsOnly(benchmark::State &state) {
    const Bitmap bitmap = Section(32, 24);
    for (auto _ : state) {
        SelectedDc dc(bitmap.get());
        benchmark::DoNotOptimize(dc.get());
    }
}

// 4 operations x 5 x 5 depths x 2 sizes, named op/source/destination/side.
[[maybe_unused]] const bool registered = [] {
    for (const OpRow &op : kOps) {
        for (int sourceDepth : kDepths) {
            for (int destinationDepth : kDepths) {
                for (int side : kSides) {
                    const std::string name =
                        std::string("BitBlt/") + op.name + "/" + std::to_string(sourceDepth) + "/" +
                        std::to_string(destinationDepth) + "/" + std::to_string(side);
                    benchmark::RegisterBenchmark(name.c_str(), BlitBetweenOpenContexts, op.code,
                                                 sourceDepth, destinationDepth, side);
                }
            }
        }
    }
    // The engine's copies, with their device contexts made per copy.
    const struct {
        const char *name;
        DWORD op;
        int source, destination, side;
    } engineCopies[] = {
        {"erase_24", SRCCOPY, 24, 24, 32},               // backdrop back under a sprite
        {"mask_and_onto_24", SRCAND, 1, 24, 32},         // first half of a masked sprite
        {"sprite_or_32_onto_24", SRCPAINT, 32, 24, 32},  // second half
        {"cell_to_window", SRCCOPY, 24, 32, 128},        // one dirty cell
    };
    for (const auto &copy : engineCopies) {
        benchmark::RegisterBenchmark((std::string("BitBltWithContexts/") + copy.name).c_str(),
                                     BlitWithFreshContexts, copy.op, copy.source, copy.destination,
                                     copy.side);
    }
    for (int depth : kDepths) {
        for (int side : kSides) {
            benchmark::RegisterBenchmark(
                ("Memcpy/" + std::to_string(depth) + "/" + std::to_string(side)).c_str(),
                MemcpyOfBlock, depth, side);
        }
    }
    benchmark::RegisterBenchmark("ContextsOnly", ContextsOnly);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
