#include "player/gif_lzw.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/player/case_name.h"
#include "tests/player/gif_reader.h"

namespace player {
namespace {

using Indices = std::vector<uint8_t>;

Indices Noise(size_t length, int codeSize) {
    Indices indices(length);
    uint32_t state = 12345;
    for (uint8_t &index : indices) {
        state = state * 1664525u + 1013904223u;
        index = static_cast<uint8_t>((state >> 16) & ((1u << codeSize) - 1));
    }
    return indices;
}

Indices OneIndex(size_t length, int) {
    return Indices(length, 5);
}

// Runs of a few indices between stretches of noise, as a game frame's rows
// of tiles and sprites give.
Indices RunsAndNoise(size_t length, int codeSize) {
    Indices noise = Noise(length, codeSize);
    for (size_t i = 0; i < length; ++i) {
        if (i / 97 % 3 != 0) noise[i] = static_cast<uint8_t>(i / 97 % 4);
    }
    return noise;
}

struct RoundTripCase {
    const char *name;
    int codeSize;
    std::function<Indices(size_t, int)> make;
    size_t shortest, longest, step;  // the lengths tried
};

class LzwRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Every length of a range, because the codes widen and the table starts over
// at lengths that depend on the data: the end code after the last data code
// has to follow a widening that happens on that very code.
TEST_P(LzwRoundTrip, ExpandsToTheSameIndicesAtEveryLength) {
    const RoundTripCase &c = GetParam();
    Indices all = c.make(c.longest, c.codeSize);
    for (size_t length = c.shortest; length <= c.longest; length += c.step) {
        std::span<const uint8_t> indices(all.data(), length);
        std::vector<uint8_t> codes = CompressLzw(indices, c.codeSize);
        std::string error;
        std::optional<Indices> expanded = player_testing::ExpandLzw(codes, c.codeSize, &error);
        ASSERT_TRUE(expanded) << "length " << length << ": " << error;
        ASSERT_TRUE(*expanded == Indices(indices.begin(), indices.end()))
            << "length " << length << " expands otherwise";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LzwRoundTrip,
    ::testing::Values(
        // 8-bit noise: about a code a pixel, the table full after about 4,000.
        RoundTripCase{"noise_every_length_past_a_full_table", 8, Noise, 0, 9000, 1},
        // Each code one index longer than the last: strings defined by their
        // own first use, all the way.
        RoundTripCase{"one_index_repeated", 8, OneIndex, 1, 3000, 1},
        RoundTripCase{"two_bit_noise_past_a_full_table", 2, Noise, 1, 20000, 3},
        // Where a missing widening before the end code shows: the end code
        // would then finish on a byte boundary one bit early (3-bit codes
        // widening to 4 and 5, 8 to 9).
        RoundTripCase{"two_bit_noise_at_its_first_widenings", 2, Noise, 1, 200, 1},
        RoundTripCase{"seven_bit_noise_at_its_first_widening", 7, Noise, 1, 400, 1},
        RoundTripCase{"runs_and_noise_over_many_tables", 8, RunsAndNoise, 100000, 200000, 25000}),
    player_testing::CaseName());

struct SizeCase {
    const char *name;
    std::function<Indices()> make;
    double mostBitsPerIndex;
};

class LzwSize : public ::testing::TestWithParam<SizeCase> {};

// A table that never finds a string still round-trips, at 9 to 12 bits an
// index; these bounds catch it.
TEST_P(LzwSize, CompressesAsTheTableAllows) {
    const SizeCase &c = GetParam();
    Indices indices = c.make();
    std::vector<uint8_t> codes = CompressLzw(indices, 8);
    double bitsPerIndex = 8.0 * static_cast<double>(codes.size()) / indices.size();
    EXPECT_LE(bitsPerIndex, c.mostBitsPerIndex) << codes.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Pictures, LzwSize,
                         ::testing::Values(
                             // 512 x 384 of one colour: strings of 1, 2, 3 ... indices, about 630
                             // codes.
                             SizeCase{"a_still_frame_of_one_colour",
                                      [] { return OneIndex(512 * 384, 8); }, 0.05},
                             SizeCase{"stripes_of_four_colours",
                                      [] {
                                          Indices stripes(512 * 384);
                                          for (size_t i = 0; i < stripes.size(); ++i) {
                                              stripes[i] = static_cast<uint8_t>(i / 16 % 4);
                                          }
                                          return stripes;
                                      },
                                      0.5}),
                         player_testing::CaseName());

TEST(LzwStream, OfNoIndicesIsAClearAndAnEndCode) {
    std::vector<uint8_t> codes = CompressLzw({}, 8);
    std::string error;
    std::optional<Indices> expanded = player_testing::ExpandLzw(codes, 8, &error);
    ASSERT_TRUE(expanded) << error;
    EXPECT_TRUE(expanded->empty());
}

}  // namespace
}  // namespace player
