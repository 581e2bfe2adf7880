// The row loops of the raster table, and its whole-block loops, on rows as
// wide as a window (the platform suite's rows stop at 41 pixels), with each
// width of vector kernels: every loop, every way, gives the bytes of the
// general path,
// padding and all, for blocks at every alignment of their row.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/raster_ops.h"
#include "platform/vector_width.h"
#include "tests/support/case_name.h"
#include "tests/support/engine_palette.h"

namespace torv::platform {
namespace {

const Palette kEnginePalette = testing_support::MakeEnginePalette();

// One row's worth of storage per row of the bitmap, random bytes with runs
// of all-set and all-clear bytes, as masks and white sprite borders have.
struct Rows {
    Rows(int width, int height, int bitsPerPixel, std::mt19937 &random)
        : bytes(PaddedRowBytes(width, bitsPerPixel) * height) {
        for (size_t i = 0; i < bytes.size();) {
            const size_t run = 1 + random() % 24;
            const uint32_t kind = random() % 4;
            for (size_t j = 0; j < run && i < bytes.size(); ++j, ++i) {
                bytes[i] = kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<uint8_t>(random());
            }
        }
        surface.topRow = bytes.data();
        surface.rowStep = static_cast<ptrdiff_t>(PaddedRowBytes(width, bitsPerPixel));
        surface.width = width;
        surface.height = height;
        surface.bitsPerPixel = bitsPerPixel;
        surface.palette = bitsPerPixel == 8 ? &kEnginePalette : nullptr;
    }

    std::vector<uint8_t> bytes;
    PixelSurface surface;
};

struct KernelCase {
    const char *name;
    VectorWidth widest;
};

using testing_support::PrintTo;

const KernelCase kKernelCases[] = {
    {"Avx512", VectorWidth::Avx512},
    {"Avx2", VectorWidth::Avx2},
    {"Ssse3", VectorWidth::Ssse3},
    {"Scalar", VectorWidth::Scalar},
};

class WideRows : public ::testing::TestWithParam<std::tuple<FastPath, KernelCase>> {
  protected:
    void TearDown() override { LimitVectorWidth(VectorWidth::Avx512); }
};

TEST_P(WideRows, MatchTheGeneralPath) {
    const auto &[path, kernels] = GetParam();
    LimitVectorWidth(kernels.widest);
    std::mt19937 random(20261222);
    // Every width up to 40 first, where the row loops' last steps and
    // single pixels meet, then widths at random.
    constexpr int kEveryWidthUpTo = 40;
    for (int round = 0; round < kEveryWidthUpTo + 60; ++round) {
        const int sourceWidth = 600 + static_cast<int>(random() % 80);
        const int destinationWidth = 600 + static_cast<int>(random() % 80);
        Rows source(sourceWidth, 3, path.sourceBitsPerPixel, random);
        Rows general(destinationWidth, 3, path.destinationBitsPerPixel, random);
        Rows fast = general, block = general;
        fast.surface.topRow = fast.bytes.data();
        block.surface.topRow = block.bytes.data();
        BlitJob job;
        job.source = source.surface;
        job.destination = general.surface;
        job.op = path.op;
        UseColoursServedBy(path, &job);
        job.width = round < kEveryWidthUpTo ? round + 1 : 1 + static_cast<int>(random() % 590);
        job.height = 3;
        job.sourceX = static_cast<int>(random() % (sourceWidth - job.width + 1));
        job.destinationX = static_cast<int>(random() % (destinationWidth - job.width + 1));
        BlitRows(job, BlitRowGeneral);
        job.destination = fast.surface;
        BlitRows(job, path.blitRow);
        ASSERT_EQ(fast.bytes, general.bytes)
            << path.name << ", round " << round << ": " << job.width << " pixels from x "
            << job.sourceX << " to x " << job.destinationX;
        if (path.blitBlock == nullptr) continue;
        job.destination = block.surface;
        BlitByPath(job, path);
        ASSERT_EQ(block.bytes, general.bytes)
            << path.name << " whole block, round " << round << ": " << job.width
            << " pixels from x " << job.sourceX << " to x " << job.destinationX;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WideRows,
                         ::testing::Combine(::testing::ValuesIn(FastPaths()),
                                            ::testing::ValuesIn(kKernelCases)),
                         testing_support::PairCaseName());

}  // namespace
}  // namespace torv::platform
