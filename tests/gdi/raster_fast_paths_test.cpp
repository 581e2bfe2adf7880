// Every specialised row loop, and every whole-block loop, against the general
// per-pixel path, over random pixels (padding included), random block
// positions and sizes, bit offsets of one-bit rows, both row orders, and
// blocks that overlap within one bitmap.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/raster_ops.h"
#include "tests/support/case_name.h"
#include "tests/support/engine_palette.h"

namespace torv::platform {
namespace {

// Every 8-bit Storage points at this one table, so two of them have equal colour tables by
// default. A test that needs them to differ repoints surface.palette itself.
const Palette kEnginePalette = testing_support::MakeEnginePalette();

// Pixel storage with a view on it; pixel values lean towards white (the
// colour that one-bit conversions key on) and towards all bits set or clear,
// so that every branch of a row loop is taken often.
struct Storage {
    // The fill covers row padding as well as pixels. The tests compare whole byte vectors, so a
    // loop that writes beyond its block, even into padding, shows up as a difference.
    Storage(int width, int height, int bitsPerPixel, bool topDown, std::mt19937 &random)
        : bytes(PaddedRowBytes(width, bitsPerPixel) * height) {
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<int> pick(0, 3);
        for (uint8_t &b : bytes) b = static_cast<uint8_t>(byte(random));
        // Signed, because a bottom-up view steps by its negative. With rowBytes 12 and height 3,
        // the top row of a bottom-up bitmap starts at byte 24 and the next rows at 12 and 0.
        const auto rowBytes = static_cast<ptrdiff_t>(PaddedRowBytes(width, bitsPerPixel));
        surface.topRow = topDown ? bytes.data() : bytes.data() + rowBytes * (height - 1);
        surface.rowStep = topDown ? rowBytes : -rowBytes;
        surface.width = width;
        surface.height = height;
        surface.bitsPerPixel = bitsPerPixel;
        surface.palette = bitsPerPixel == 8 ? &kEnginePalette : nullptr;
        // One-bit rows keep the random bytes, whose bits already take both values. Their palette
        // stays null, which OneBitSectionsTakeTheGeneralPath changes to get a section.
        if (bitsPerPixel == 1) return;
        // PixelOfColour is given the surface, so this must come after its depth and palette are
        // set.
        const uint32_t whites[] = {PixelOfColour(surface, kWhite), 0xFFFFFFFFu, 0};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // A choice of 0 to 2 stores one of the three leaning values and 3 leaves the
                // random pixel, so about a quarter of the pixels stay arbitrary.
                const int choice = pick(random);
                if (choice < 3) StorePixel(surface.Row(y), x, bitsPerPixel, whites[choice]);
            }
        }
    }

    // The surface points into this vector. A plain copy of a Storage would still view the
    // original's bytes, so copies are made through Twin.
    std::vector<uint8_t> bytes;
    PixelSurface surface;
};

// A copy of `storage` whose view is on the copy's bytes.
Storage Twin(const Storage &storage) {
    Storage twin = storage;
    // Carrying over the offset, not the pointer, keeps a bottom-up view right: a top row 24 bytes
    // into the original is 24 bytes into the copy. The row step holds for both. Returning the twin
    // is sound because moving a vector keeps its buffer.
    twin.surface.topRow = twin.bytes.data() + (storage.surface.topRow - storage.bytes.data());
    return twin;
}

// The job holds views only, so the Storage objects behind it must outlive the trial.
struct Trial {
    BlitJob job;
    std::string description;
};

// A random block lying inside both bitmaps.
Trial RandomTrial(const PixelSurface &source, const PixelSurface &destination, RasterOp op,
                  std::mt19937 &random) {
    // Gives 0 to limit - 1, and limit must be at least 1 for the distribution's range to be valid.
    auto below = [&](int limit) {
        return std::uniform_int_distribution<int>(0, limit - 1)(random);
    };
    Trial trial;
    BlitJob &job = trial.job;
    job.source = source;
    job.destination = destination;
    job.op = op;
    // The size is drawn before the position, so that each position limit is at least 1. For widths
    // 10 and 6 the block is 1 to 6 wide; at 6, sourceX can be 0 to 4 and destinationX only 0.
    job.width = 1 + below(std::min(source.width, destination.width));
    job.height = 1 + below(std::min(source.height, destination.height));
    job.sourceX = below(source.width - job.width + 1);
    job.sourceY = below(source.height - job.height + 1);
    job.destinationX = below(destination.width - job.width + 1);
    job.destinationY = below(destination.height - job.height + 1);
    trial.description = "block " + std::to_string(job.width) + "x" + std::to_string(job.height) +
                        " from (" + std::to_string(job.sourceX) + ", " +
                        std::to_string(job.sourceY) + ") to (" + std::to_string(job.destinationX) +
                        ", " + std::to_string(job.destinationY) + ")";
    return trial;
}

}  // namespace

using testing_support::PrintTo;

namespace {

class FastPathAgainstGeneral : public ::testing::TestWithParam<FastPath> {};

TEST_P(FastPathAgainstGeneral, BetweenTwoBitmaps) {
    const FastPath &path = GetParam();
    // A fixed seed makes a failing round come back on the next run.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        // The two remainders give all four pairings of row orders within the first four rounds.
        const bool sourceTopDown = round % 2 == 0, destinationTopDown = round % 3 != 0;
        const int sourceWidth = 1 + round % 37, destinationWidth = 1 + (round * 7) % 41;
        Storage source(sourceWidth, 1 + round % 5, path.sourceBitsPerPixel, sourceTopDown, random);
        Storage general(destinationWidth, 1 + round % 4, path.destinationBitsPerPixel,
                        destinationTopDown, random);
        // Both twins are taken before the general path writes, so all three runs start from the
        // same destination bytes.
        const Storage fast = Twin(general), block = Twin(general);
        Trial trial = RandomTrial(source.surface, general.surface, path.op, random);
        // The choice of a path depends on the job's colours as well as its depths, so they are
        // settled before the first run and shared by all three.
        UseColoursServedBy(path, &trial.job);
        if (round % 4 == 1) trial.job.sourceBackground = 0x336699;  // a keyed colour of its own
        BlitRows(trial.job, BlitRowGeneral);
        trial.job.destination = fast.surface;
        // Without this check the comparison could pass for a loop that the table would not pick
        // for such a job.
        const FastPath *chosen = FindFastPath(trial.job);
        ASSERT_TRUE(chosen != nullptr && chosen->blitRow == path.blitRow)
            << "the table chooses another loop";
        BlitRows(trial.job, path.blitRow);
        ASSERT_EQ(fast.bytes, general.bytes)
            << path.name << ", round " << round << ", " << trial.description;
        // A path with no whole-block loop has nothing more to compare in this round.
        if (path.blitBlock == nullptr) continue;
        trial.job.destination = block.surface;
        BlitByPath(trial.job, path);
        ASSERT_EQ(block.bytes, general.bytes)
            << path.name << " whole block, round " << round << ", " << trial.description;
    }
}

// The loops between equal formats also serve transfers within one bitmap.
std::vector<FastPath> SameFormatPaths() {
    std::vector<FastPath> paths;
    for (const FastPath &path : FastPaths()) {
        if (path.sourceBitsPerPixel == path.destinationBitsPerPixel) paths.push_back(path);
    }
    return paths;
}

// A class of its own lets WithinOneBitmap be instantiated over the filtered list.
// BetweenTwoBitmaps belongs to the base suite and is not run again here.
class SameFormatFastPath : public FastPathAgainstGeneral {};

TEST_P(SameFormatFastPath, WithinOneBitmap) {
    const FastPath &path = GetParam();
    std::mt19937 random(99);
    for (int round = 0; round < 300; ++round) {
        const int width = 2 + round % 45, height = 1 + round % 6;
        Storage general(width, height, path.sourceBitsPerPixel, round % 2 == 0, random);
        // Taken before the general run, which overwrites its own source wherever the blocks
        // overlap.
        Storage fast = Twin(general);
        Trial trial = RandomTrial(general.surface, general.surface, path.op, random);
        BlitRows(trial.job, BlitRowGeneral);
        // Both views must move to the twin. If the source stayed on the general bitmap, the fast
        // loop would read pixels already changed by the first run and no overlap would be tested.
        trial.job.source = fast.surface;
        trial.job.destination = fast.surface;
        BlitRows(trial.job, path.blitRow);
        ASSERT_EQ(fast.bytes, general.bytes)
            << path.name << ", round " << round << ", " << trial.description;
    }
}

// The names become test name suffixes, so each path's name must be unique and made of letters,
// digits and underscores. A path added to the table is tested without further changes here.
INSTANTIATE_TEST_SUITE_P(Table, FastPathAgainstGeneral, ::testing::ValuesIn(FastPaths()),
                         [](const auto &test) { return std::string(test.param.name); });
INSTANTIATE_TEST_SUITE_P(Table, SameFormatFastPath, ::testing::ValuesIn(SameFormatPaths()),
                         [](const auto &test) { return std::string(test.param.name); });

TEST(FastPathChoice, IndexCopiesNeedEqualColourTables) {
    std::mt19937 random(5);
    Storage source(4, 4, 8, true, random);
    Storage destination(4, 4, 8, true, random);
    Palette other = kEnginePalette;
    // One flipped bit in one entry is enough to rule the index copy out.
    other.colours[17] ^= 1;
    destination.surface.palette = &other;
    Trial trial = RandomTrial(source.surface, destination.surface, RasterOp::Copy, random);
    EXPECT_EQ(FindFastPath(trial.job), nullptr);
    Palette equal = kEnginePalette;
    destination.surface.palette = &equal;
    // The job has its own copy of the surface, so repointing destination.surface alone would leave
    // it with the old palette.
    trial.job.destination = destination.surface;
    EXPECT_NE(FindFastPath(trial.job), nullptr) << "equal tables in different places";
}

// A mask onto 8 bits under a fresh context's colours sets its 1 bits to the
// entry nearest white, which the AND loop does not do.
TEST(FastPathChoice, MaskOnto8NeedsTheTableEntryColours) {
    std::mt19937 random(6);
    Storage mask(8, 2, 1, true, random);
    Storage destination(8, 2, 8, true, random);
    Trial trial = RandomTrial(mask.surface, destination.surface, RasterOp::And, random);
    EXPECT_EQ(FindFastPath(trial.job), nullptr);
    // Only the two destination colours change between the refused job and the accepted one.
    trial.job.destinationBackground = 0x10FF00FF;
    trial.job.destinationText = 0x10FF0000;
    EXPECT_NE(FindFastPath(trial.job), nullptr);
}

// A one-bit DIB section goes through its colour table, which the loops for
// monochrome bitmaps do not read.
TEST(FastPathChoice, OneBitSectionsTakeTheGeneralPath) {
    std::mt19937 random(8);
    Storage section(8, 2, 1, true, random);
    Palette blackAndWhite;
    blackAndWhite.count = 2;
    blackAndWhite.colours[1] = kWhite;
    // A non-null palette is what tells a section from a monochrome bitmap here. It is set before
    // the trials copy the surface, and both directions are checked.
    section.surface.palette = &blackAndWhite;
    Storage colour(8, 2, 24, true, random);
    Trial into = RandomTrial(colour.surface, section.surface, RasterOp::Copy, random);
    EXPECT_EQ(FindFastPath(into.job), nullptr);
    Trial from = RandomTrial(section.surface, colour.surface, RasterOp::And, random);
    EXPECT_EQ(FindFastPath(from.job), nullptr);
}

// The key is the operation with both depths. Colours are no part of it, so two loops for the same
// key that differ only in the colours they serve would fail here.
TEST(FastPathChoice, TableHasOneRowPerKey) {
    const auto paths = FastPaths();
    for (size_t i = 0; i < paths.size(); ++i) {
        for (size_t j = i + 1; j < paths.size(); ++j) {
            EXPECT_FALSE(paths[i].op == paths[j].op &&
                         paths[i].sourceBitsPerPixel == paths[j].sourceBitsPerPixel &&
                         paths[i].destinationBitsPerPixel == paths[j].destinationBitsPerPixel)
                << paths[i].name << " hides " << paths[j].name;
        }
    }
}

}  // namespace
}  // namespace torv::platform
