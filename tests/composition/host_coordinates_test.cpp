// The wraps and overlap rules of sprite/host_coordinates.h where they part:
// at the ends of 16 and 32 bits, and at edges that only touch.  The
// composition overlaps of whole sprites are held in grid_rules_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>

#include "sprite/host_coordinates.h"
#include "tests/support/case_name.h"

namespace composition_test {
namespace {

using kestrune::PlacedRect;
using testing_support::CaseName;
using testing_support::PrintTo;

struct WrapCase {
    const char *name;
    int64_t value;
    int32_t host;
    int16_t bitmap;
    int16_t saturated;
};

const WrapCase kWraps[] = {
    {"Zero", 0, 0, 0, 0},
    {"Largest16", 32767, 32767, 32767, 32767},
    {"PastLargest16", 32768, 32768, -32768, 32767},
    {"Smallest16", -32768, -32768, -32768, -32768},
    {"PastSmallest16", -32769, -32769, 32767, -32768},
    {"OneRingOf16", 65536, 65536, 0, 32767},
    {"PastLargest32", int64_t{INT32_MAX} + 1, INT32_MIN, 0, 32767},
    {"PastSmallest32", int64_t{INT32_MIN} - 1, INT32_MAX, -1, -32768},
};

class WrapTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, HostBitmapAndSaturated) {
    const WrapCase &row = GetParam();
    EXPECT_EQ(kestrune::WrapToHostInt(row.value), row.host);
    EXPECT_EQ(kestrune::WrapToBitmapCoord(row.value), row.bitmap);
    EXPECT_EQ(kestrune::SaturateToBitmapCoord(row.value), row.saturated);
}

INSTANTIATE_TEST_SUITE_P(Values, WrapTest, testing::ValuesIn(kWraps), CaseName());

// The three rules over the same pairs of rectangles: the frame's (32-bit
// ring), the tile repaint's (no ring) and the collision's (16-bit ring, on
// both axes).
struct RuleCase {
    const char *name;
    PlacedRect a, b;
    bool hostRing, unwrapped, collision;
};

const RuleCase kRules[] = {
    {"TouchingOnTheRight", {0, 0, 10, 10}, {10, 0, 10, 10}, false, false, false},
    {"TouchingBelow", {0, 0, 10, 10}, {0, 10, 10, 10}, false, false, false},
    {"OnePixelOver", {0, 0, 10, 10}, {9, 9, 10, 10}, true, true, true},
    {"OneRingOf16BitsApart", {0, 0, 10, 10}, {65536, 0, 10, 10}, false, false, true},
    {"AcrossTheEndOf32Bits", {INT32_MAX - 4, 0, 10, 10}, {INT32_MIN, 0, 10, 10}, true, false, true},
    {"TouchingAcrossTheEndOf32Bits",
     {INT32_MAX - 9, 0, 10, 10},
     {INT32_MIN, 0, 10, 10},
     false,
     false,
     false},
    {"AcrossPlus32767", {32760, 0, 16, 16}, {32770, 0, 4, 4}, true, true, true},
};

bool CollisionRule(const PlacedRect &a, const PlacedRect &b) {
    int16_t aStart = 0, bStart = 0, length = 0;
    return kestrune::CollisionSpansMeet(a.x, static_cast<int16_t>(a.width), b.x,
                                        static_cast<int16_t>(b.width), &aStart, &bStart, &length) &&
           kestrune::CollisionSpansMeet(a.y, static_cast<int16_t>(a.height), b.y,
                                        static_cast<int16_t>(b.height), &aStart, &bStart, &length);
}

class RuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, EachRuleBothWays) {
    const RuleCase &row = GetParam();
    EXPECT_EQ(kestrune::RectsOverlapOnHostRing(row.a, row.b), row.hostRing);
    EXPECT_EQ(kestrune::RectsOverlapOnHostRing(row.b, row.a), row.hostRing);
    EXPECT_EQ(kestrune::RectsOverlapUnwrapped(row.a, row.b), row.unwrapped);
    EXPECT_EQ(kestrune::RectsOverlapUnwrapped(row.b, row.a), row.unwrapped);
    EXPECT_EQ(CollisionRule(row.a, row.b), row.collision);
    EXPECT_EQ(CollisionRule(row.b, row.a), row.collision);
}

INSTANTIATE_TEST_SUITE_P(Pairs, RuleTest, testing::ValuesIn(kRules), CaseName());

// The grids' edge rectangles: touching edges do not overlap, and an empty
// rectangle inside another overlaps it by the edges but may not collide.
TEST(EdgeRects, TouchingAndEmpty) {
    const kestrune::EdgeRect square{0, 0, 10, 10};
    const kestrune::EdgeRect beside{10, 0, 20, 10};
    const kestrune::EdgeRect empty{5, 5, 5, 5};
    EXPECT_FALSE(kestrune::EdgeRectsOverlap(square, beside));
    EXPECT_FALSE(kestrune::EdgeRectsOverlapBranchless(square, beside));
    EXPECT_FALSE(kestrune::EdgeRectsMayCollide(square, beside));
    EXPECT_TRUE(kestrune::IsOddEdgeRect(empty));
    EXPECT_TRUE(kestrune::EdgeRectsOverlap(square, empty));
    EXPECT_FALSE(kestrune::EdgeRectsMayCollide(square, empty));
}

}  // namespace
}  // namespace composition_test
