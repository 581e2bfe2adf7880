// The stand-in's block transfers: every raster operation the engine uses by
// source depth and destination depth, on 32 x 32 blocks (a sprite) and
// 128 x 128 blocks (a dirty cell), through BitBlt between two memory device
// contexts made once; the same transfer with the device contexts made and
// deleted around it, as the engine does for every copy; memcpy of the
// destination block's bytes, the floor that any transfer stands on; and the
// copy of a frame's dirty cells to the window beside memcpy.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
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

// Ten dirty cells of the swarm's 640 x 480 view, spread over it as a frame
// at N = 10 leaves them, copied to a window of the same size three ways:
// the view's 24-bit cells through BitBlt, as the engine copies them; the
// same rows of a 32-bit view by memcpy row by row, the plainest copy of
// those rows; and memcpy of one contiguous block of as many bytes, the rate
// that the swarm's bandwidth bound prices the window's bytes at.  Bytes
// count what is read and what is written, as the bound counts them.
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
constexpr int kCell = 128;
constexpr int kCellsCopied = 10;
// Read from the 24-bit view and written to the 32-bit window.
constexpr int64_t kCellBytes24To32 = int64_t{kCellsCopied} * kCell * kCell * (3 + 4);

// The top-left corners of ten of the 5 x 3 full cells of the view, taken
// seven cells apart (modulo 15) in reading order, so that no cell is copied
// straight after the one beside it.
std::array<POINT, kCellsCopied> SpreadCells() {
    std::array<POINT, kCellsCopied> cells{};
    for (int i = 0; i < kCellsCopied; ++i) {
        const int cell = i * 7 % 15;
        cells[static_cast<size_t>(i)] = POINT{cell % 5 * kCell, cell / 5 * kCell};
    }
    return cells;
}

void SetCellBytes(benchmark::State &state, int64_t bytesPerCopy) {
    state.SetBytesProcessed(state.iterations() * bytesPerCopy);
}

void WindowCellsByBitBlt(benchmark::State &state) {
    const Bitmap view = testing_support::MakeDib(kViewWidth, -kViewHeight, 24);
    const Bitmap window = testing_support::MakeDib(kViewWidth, -kViewHeight, 32);
    SelectedDc viewDc(view.get());
    SelectedDc windowDc(window.get());
    const std::array<POINT, kCellsCopied> cells = SpreadCells();
    for (auto _ : state) {
        for (const POINT &at : cells) {
            BitBlt(windowDc.get(), at.x, at.y, kCell, kCell, viewDc.get(), at.x, at.y, SRCCOPY);
        }
        benchmark::ClobberMemory();
    }
    SetCellBytes(state, kCellBytes24To32);
}

void WindowCellsByRowMemcpy(benchmark::State &state) {
    // DIB sections of their own, so that the rows lie as the window's do.
    const Bitmap viewSection = testing_support::MakeDib(kViewWidth, -kViewHeight, 32);
    const Bitmap windowSection = testing_support::MakeDib(kViewWidth, -kViewHeight, 32);
    const uint8_t *view = viewSection.bits();
    uint8_t *window = windowSection.bits();
    const size_t rowBytes = RowBytes(kViewWidth, 32);
    const std::array<POINT, kCellsCopied> cells = SpreadCells();
    for (auto _ : state) {
        for (const POINT &at : cells) {
            const size_t first =
                static_cast<size_t>(at.y) * rowBytes + static_cast<size_t>(at.x) * 4;
            for (int row = 0; row < kCell; ++row) {
                const size_t offset = first + static_cast<size_t>(row) * rowBytes;
                std::memcpy(window + offset, view + offset, size_t{kCell} * 4);
            }
        }
        benchmark::ClobberMemory();
    }
    SetCellBytes(state, int64_t{kCellsCopied} * kCell * kCell * (4 + 4));
}

void WindowCellsAsOneBlock(benchmark::State &state) {
    const auto bytes = static_cast<size_t>(kCellBytes24To32 / 2);
    const swarm_bench::PageApartBlocks blocks(bytes);
    for (auto _ : state) {
        std::memcpy(blocks.destination(), blocks.source(), bytes);
        benchmark::ClobberMemory();
    }
    SetCellBytes(state, static_cast<int64_t>(2 * bytes));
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
    benchmark::RegisterBenchmark("WindowCells/bitblt_24_32", WindowCellsByBitBlt);
    benchmark::RegisterBenchmark("WindowCells/row_memcpy_32_32", WindowCellsByRowMemcpy);
    benchmark::RegisterBenchmark("WindowCells/one_block_memcpy", WindowCellsAsOneBlock);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
