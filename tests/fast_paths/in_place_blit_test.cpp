// Copies done on the pixel storage against the plain copies through device
// contexts: the same bytes in the destination, padding aside, and the same
// debugger lines, for every row of the engine's table that copies in place
// (each pair of depths a surface blits, each vector width) and the pairs
// with no row loop of their own, masked and plain sources, blocks clipped on
// every side, sources and destinations scribbled with random bytes (unused
// bits included), tiled fills, and a refused device context at each place a
// copy opens one.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "emulator/platform_control.h"
#include "sprite/blitter.h"
#include "tests/fast_paths/linked_engine.h"
#include "tests/support/case_name.h"

namespace fast_paths_test {
namespace {

using BitmapPtr = std::unique_ptr<kestrune::OffscreenBitmap>;
using kestrune::EnginePaths;
namespace control = emulator::platform_control;

// How a bitmap of a case is made: from a picture (with or without a mask)
// at any depth, or blank at up to 24 bits.
struct BitmapKind {
    int depth;
    bool fromPicture;
    bool masked;
};

// A case: the bitmaps of a copy, and what runs fast.  `dropPacked`: the
// source's packed pixels are dropped, so that the masked rows draw it;
// `refuseMaskPass`: the first device context is refused in every round,
// so that only the OR of the pixels runs.
struct CopyCase {
    const char *name;
    BitmapKind source;
    BitmapKind destination;
    PathsCase paths;
    bool dropPacked = false;
    bool refuseMaskPass = false;
};

using testing_support::PrintTo;

// Each row's copy: a picture at 32 bits (the blank bitmaps stop at 24),
// masked but for the plain copies, onto a buffer, or onto a picture at 32.
CopyCase CaseOfRow(const PathsCase &paths) {
    const kestrune::FastStep &row = *paths.row;
    const bool masked = row.step != kestrune::Step::CopyInPlace;
    CopyCase copy{paths.name,
                  {row.sourceDepth, masked || row.sourceDepth > 24, masked},
                  {row.destinationDepth, row.destinationDepth > 24, false},
                  paths};
    copy.dropPacked = row.step == kestrune::Step::MaskedCopyInPlace;
    copy.refuseMaskPass = row.step == kestrune::Step::ColourPassInPlace;
    return copy;
}

std::vector<CopyCase> CopyCases() {
    std::vector<CopyCase> cases;
    for (const PathsCase &paths :
         CasesOf({kestrune::Step::CopyInPlace, kestrune::Step::MaskedCopyInPlace,
                  kestrune::Step::ColourPassInPlace, kestrune::Step::PackedSpriteDraw},
                 false)) {
        cases.push_back(CaseOfRow(paths));
    }
    // Pairs without row loops of their own go the plain way both times.
    const PathsCase everyStep{"every_step", nullptr};
    cases.push_back({"Sprite32OntoBuffer16", {32, true, true}, {16, false, false}, everyStep});
    cases.push_back({"Sprite8OntoBuffer24", {8, true, true}, {24, false, false}, everyStep});
    cases.push_back({"Tiles24OntoBuffer8", {24, false, false}, {8, false, false}, everyStep});
    return cases;
}

void PackAfresh(kestrune::OffscreenBitmap &bitmap) {
    if (bitmap.packed.empty()) return;
    ASSERT_TRUE(bitmap.packed.Take(bitmap.bits, bitmap.rowBytes, bitmap.width, bitmap.height,
                                   bitmap.opacity));
}

BitmapPtr MakeBitmap(kestrune::Blitter &blitter, const BitmapKind &kind, int width, int height,
                     std::mt19937 &random, std::vector<void *> &pictures) {
    if (!kind.fromPicture) {
        return BitmapPtr(blitter.MakeBlankBitmap(static_cast<int16_t>(width),
                                                 static_cast<int16_t>(height),
                                                 static_cast<int16_t>(kind.depth)));
    }
    void *picture = RandomPicture(random, width, height, 0.4);
    pictures.push_back(picture);
    return BitmapPtr(
        blitter.MakeBitmapFromPicture(picture, static_cast<int16_t>(kind.depth), kind.masked));
}

struct Block {
    int16_t sx, sy, w, h, dx, dy;
};

std::string Describe(const Block &b) {
    return std::to_string(b.w) + "x" + std::to_string(b.h) + " from (" + std::to_string(b.sx) +
           ", " + std::to_string(b.sy) + ") to (" + std::to_string(b.dx) + ", " +
           std::to_string(b.dy) + ")";
}

// Mostly inside both bitmaps, often over an edge, now and then wholly off.
Block RandomBlock(std::mt19937 &random, int sourceWidth, int sourceHeight, int targetWidth,
                  int targetHeight) {
    auto within = [&](int low, int high) {
        return static_cast<int16_t>(low + static_cast<int>(random() % (high - low + 1)));
    };
    Block block;
    block.w = within(-2, sourceWidth + 8);
    block.h = within(-2, sourceHeight + 8);
    block.sx = within(-8, sourceWidth + 2);
    block.sy = within(-8, sourceHeight + 2);
    block.dx = within(-20, targetWidth + 4);
    block.dy = within(-20, targetHeight + 4);
    return block;
}

// Both x86 builds, the 32-bit plug-in among them, take the vector loops
// that the processor has, so that the rows below test the code the
// plug-in runs.
TEST(VectorWidths, BothX86BuildsTakeWhatTheProcessorHas) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    EXPECT_EQ(torv::platform::MachineHasAvx2(), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(torv::platform::MachineHasSsse3(), __builtin_cpu_supports("ssse3") != 0);
#else
    GTEST_SKIP() << "no x86 vector loops on this processor";
#endif
}

class CopyInPlace : public ::testing::TestWithParam<CopyCase> {
  protected:
    void SetUp() override {
        const CopyCase &row = GetParam();
        if (!MachineRuns(row.paths)) GTEST_SKIP() << "the machine lacks the instructions";
        ASSERT_TRUE(TableChooses(row.paths));
        if (row.paths.row == nullptr) {
            const RunningPaths fast(&row.paths);
            for (const kestrune::Step step :
                 {kestrune::Step::CopyInPlace, kestrune::Step::MaskedCopyInPlace}) {
                ASSERT_EQ(kestrune::FindFastStep(step, row.source.depth, row.destination.depth),
                          nullptr);
            }
        }
    }
    void TearDown() override {
        control::ClearFailures();
        for (void *picture : pictures) EngineHost().Release(picture);
    }

    // Runs `copy` by the plain paths onto one destination and by the case's
    // fast paths onto its twin, with the nth device context refused (0:
    // none), and compares what came out.
    template <typename Copy>
    void CompareOnTwins(const kestrune::OffscreenBitmap &source, BitmapPtr &plain, BitmapPtr &fast,
                        int refusedContext, Copy copy, const std::string &what) {
        EmulatorOutput output[2];
        BitmapPtr *targets[2] = {&plain, &fast};
        for (int side = 0; side < 2; ++side) {
            RunningPaths using_(side == 0 ? nullptr : &GetParam().paths);
            control::ClearDebugOutput();
            if (refusedContext > 0) {
                control::InjectFailure(control::RefusableCall::CreateCompatibleDC, refusedContext,
                                       false);
            }
            copy(source, targets[side]->get());
            control::ClearFailures();
            output[side].lines = control::DebugOutput();
        }
        ASSERT_EQ(StorageBytes(*fast), StorageBytes(*plain)) << what;
        ASSERT_EQ(output[1].lines, output[0].lines) << what;
    }

    struct EmulatorOutput {
        std::string lines;
    };

    // A round's bitmaps: a source of one size and twin destinations of
    // another, every byte of the twins random and alike.
    struct Twins {
        BitmapPtr source;
        BitmapPtr plain;
        BitmapPtr fast;
        bool made() const { return source && plain && fast; }
    };

    Twins MakeTwins(const CopyCase &row, int sourceWidth, int sourceHeight, int targetWidth,
                    int targetHeight, std::mt19937 &random) {
        Twins twins{
            MakeBitmap(blitter, row.source, sourceWidth, sourceHeight, random, pictures),
            MakeBitmap(blitter, row.destination, targetWidth, targetHeight, random, pictures),
            MakeBitmap(blitter, row.destination, targetWidth, targetHeight, random, pictures)};
        if (!twins.made()) return twins;
        if (row.dropPacked) twins.source->packed.Clear();
        // Every byte random, the bits no colour uses among them.
        const uint32_t seed = random();
        std::mt19937 scribble(seed), twin(seed);
        ScribbleOver(*twins.plain, scribble);
        ScribbleOver(*twins.fast, twin);
        return twins;
    }

    kestrune::Blitter blitter;
    std::vector<void *> pictures;
};

// The nth device context to refuse in a round (0: none): now and then any
// of the first four, or always the first where only the OR is to run.
int RefusedContext(const CopyCase &row, int round, int every, int first, std::mt19937 &random) {
    if (row.refuseMaskPass) return 1;
    return round % every == every - 1 ? 1 + static_cast<int>(random() % first) : 0;
}

TEST_P(CopyInPlace, MaskedBlitMatchesThePlainCopy) {
    const CopyCase &row = GetParam();
    std::mt19937 random(7100);
    for (int round = 0; round < 120; ++round) {
        const int sourceWidth = 1 + static_cast<int>(random() % 70);
        const int sourceHeight = 1 + static_cast<int>(random() % 40);
        const int targetWidth = 1 + static_cast<int>(random() % 90);
        const int targetHeight = 1 + static_cast<int>(random() % 60);
        Twins twins = MakeTwins(row, sourceWidth, sourceHeight, targetWidth, targetHeight, random);
        ASSERT_TRUE(twins.made());
        // The source scribbled over only every other round, so that masked
        // pixels are also as made.  The engine never writes a bitmap's
        // pixels once it is made: scribbled ones are packed afresh, as a
        // bitmap made with them would have been.
        if (round % 2 == 1) {
            ScribbleOver(*twins.source, random);
            PackAfresh(*twins.source);
        }
        const Block block =
            RandomBlock(random, sourceWidth, sourceHeight, targetWidth, targetHeight);
        const int refused = RefusedContext(row, round, 3, 4, random);
        CompareOnTwins(
            *twins.source, twins.plain, twins.fast, refused,
            [&](const kestrune::OffscreenBitmap &from, kestrune::OffscreenBitmap *to) {
                blitter.MaskedBlit(&from, block.sx, block.sy, block.w, block.h, to, block.dx,
                                   block.dy);
            },
            std::string(row.name) + ", round " + std::to_string(round) + ": " + Describe(block) +
                ", device context " + std::to_string(refused) + " refused");
        if (HasFatalFailure()) return;
    }
}

TEST_P(CopyInPlace, TiledBlitMatchesThePlainCopy) {
    const CopyCase &row = GetParam();
    std::mt19937 random(7200);
    for (int round = 0; round < 40; ++round) {
        const int sourceWidth = 1 + static_cast<int>(random() % 20);
        const int sourceHeight = 1 + static_cast<int>(random() % 20);
        const int targetWidth = 1 + static_cast<int>(random() % 100);
        const int targetHeight = 1 + static_cast<int>(random() % 70);
        Twins twins = MakeTwins(row, sourceWidth, sourceHeight, targetWidth, targetHeight, random);
        ASSERT_TRUE(twins.made());
        Block block = RandomBlock(random, targetWidth, targetHeight, targetWidth, targetHeight);
        block.sx = static_cast<int16_t>(static_cast<int>(random() % 200) - 100);
        block.sy = static_cast<int16_t>(static_cast<int>(random() % 200) - 100);
        const int refused = RefusedContext(row, round, 4, 6, random);
        CompareOnTwins(
            *twins.source, twins.plain, twins.fast, refused,
            [&](const kestrune::OffscreenBitmap &from, kestrune::OffscreenBitmap *to) {
                blitter.TiledBlit(&from, block.sx, block.sy, block.w, block.h, to, block.dx,
                                  block.dy);
            },
            std::string(row.name) + ", round " + std::to_string(round) + ": tiles " +
                Describe(block) + ", device context " + std::to_string(refused) + " refused");
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CopyInPlace, ::testing::ValuesIn(CopyCases()),
                         testing_support::CaseName());

}  // namespace
}  // namespace fast_paths_test
