// The manual clock that scripted tests drive, and the system clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/stand_in_control.h"
#include "tests/user_kernel/case_name.h"

using user_kernel_test::CaseName;

namespace {

// Exercises GetTickCount under a manual clock, which answers scripted values, and under the system
// clock. Tests select a clock, read it and compare exact values or, for real time, ranges of
// elapsed milliseconds. The selection outlives a test, so TearDown returns to the system clock.
class TickCount : public ::testing::Test {
  protected:
    void TearDown() override { StandInUseSystemClock(); }
};

struct ManualClockCase {
    const char *name;
    DWORD start;
    DWORD step;
    std::vector<DWORD> reads;
};

// The step is added modulo 2^32 after each read. From 0xFFFFFFF0 a step of 0x10 leads to 0, and a
// step of 0xFFFFFFFF acts as minus one, so 0xFFFFFFFF is followed by 0xFFFFFFFE.
const ManualClockCase manualClockCases[] = {
    {"StepsAfterEachRead", 1000, 16, {1000, 1016, 1032, 1048}},
    {"ZeroStepStandsStill", 77, 0, {77, 77, 77}},
    {"WrapsAtThirtyTwoBits", 0xFFFFFFF0u, 0x10, {0xFFFFFFF0u, 0, 0x10}},
    {"LargeStepWrapsPastStart", 0xFFFFFFFFu, 0xFFFFFFFFu, {0xFFFFFFFFu, 0xFFFFFFFEu}},
};

class ManualClock : public TickCount, public ::testing::WithParamInterface<ManualClockCase> {};

TEST_P(ManualClock, AnswersTheCurrentValueThenAddsTheStep) {
    StandInUseManualClock(GetParam().start, GetParam().step);
    std::vector<DWORD> reads;
    for (size_t i = 0; i < GetParam().reads.size(); ++i) reads.push_back(GetTickCount());
    EXPECT_EQ(reads, GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Clock, ManualClock, ::testing::ValuesIn(manualClockCases), CaseName{});

TEST_F(TickCount, AdvanceMovesTheManualClockWithoutChangingItsStep) {
    StandInUseManualClock(100, 5);
    EXPECT_EQ(GetTickCount(), 100u);
    StandInAdvanceClock(1000);
    // The read of 100 left the clock at 105; the advance makes that 1105, and the unchanged step
    // of 5 then gives 1110.
    EXPECT_EQ(GetTickCount(), 1105u);
    EXPECT_EQ(GetTickCount(), 1110u);
}

TEST_F(TickCount, RestartingTheManualClockForgetsTheOldOne) {
    StandInUseManualClock(100, 5);
    GetTickCount();
    StandInUseManualClock(0, 1);
    EXPECT_EQ(GetTickCount(), 0u);
    EXPECT_EQ(GetTickCount(), 1u);
}

// Unsigned difference, so a wrap in between still measures forwards.
DWORD Elapsed(DWORD from, DWORD to) {
    // From 0xFFFFFFF0 to 0x10, for example, this gives 0x20, although the end value is the smaller
    // one.
    return to - from;
}

TEST_F(TickCount, SystemClockNeverGoesBackAndFollowsRealTime) {
    StandInUseSystemClock();
    const DWORD start = GetTickCount();
    DWORD previous = start;
    for (int i = 0; i < 1000; ++i) {
        const DWORD now = GetTickCount();
        ASSERT_LE(Elapsed(start, previous), Elapsed(start, now));
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const DWORD later = GetTickCount();
    // Allows one millisecond less than the sleep for rounding to whole ticks. The upper limit
    // leaves room for a busy machine, yet a step backwards would still exceed it as a huge
    // unsigned difference.
    EXPECT_GE(Elapsed(start, later), 29u);
    EXPECT_LT(Elapsed(start, later), 60000u);
}

TEST_F(TickCount, AdvanceMovesTheSystemClockToo) {
    StandInUseSystemClock();
    const DWORD before = GetTickCount();
    StandInAdvanceClock(0x80000000u);
    const DWORD after = GetTickCount();
    EXPECT_GE(Elapsed(before, after), 0x80000000u);
    EXPECT_LT(Elapsed(before, after), 0x80000000u + 60000u);
}

TEST_F(TickCount, SystemClockReturnsAfterTheManualOne) {
    // With a step of 0 this clock would stand still, so the elapsed time below can only come from
    // another one.
    StandInUseManualClock(0xFFFF0000u, 0);
    StandInUseSystemClock();
    const DWORD first = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(Elapsed(first, GetTickCount()), 4u) << "the manual clock must no longer answer";
}

}  // namespace
