// The relocatable-block layer on its own: allocation and its failures, the
// checking mode that moves blocks, locks, the block ledger and its faults.
#include "platform/memory_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC and MSVC announce AddressSanitizer with this macro, Clang through __has_feature. That one is
// asked in a nested #if because a preprocessor without it could not parse the call.
#define BLOCKS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BLOCKS_TEST_ASAN 1
#endif
#endif

namespace {

// Every test starts from plain blocks (no relocation, no injected failures,
// an empty fault list, the default zone) and must give back every block it
// made, faulting only where it says so.
class BlocksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        BlocksSetRelocating(0);
        BlocksClearFailures();
        BlocksClearFaults();
        BlocksSetZoneLimit(0);
        // A baseline rather than an expected zero, so a block leaked by one test does not also
        // fail the tests after it.
        liveAtStart_ = BlocksLiveCount();
    }

    void TearDown() override {
        // TearDown runs even when an ASSERT left the test early, so the modes are reset here and
        // not at the end of each test.
        BlocksSetRelocating(0);
        BlocksClearFailures();
        BlocksSetZoneLimit(0);
        EXPECT_EQ(BlocksLiveCount(), liveAtStart_) << "a block was not disposed";
        EXPECT_EQ(BlocksLockedCount(), 0);
        // A test that provokes a fault on purpose must have taken it with TakeFaults by now, or it
        // fails here.
        EXPECT_STREQ(BlocksFaultReport(), "");
        BlocksClearFaults();
    }

    // The fault lines so far, which the test then expects and clears.
    std::string TakeFaults() {
        // Copied into a string before the clear, so the text returned does not depend on the
        // report's own storage.
        std::string report = BlocksFaultReport();
        BlocksClearFaults();
        return report;
    }

  private:
    int32_t liveAtStart_ = 0;
};

// --- Allocation -------------------------------------------------------------------

struct AllocationCase {
    const char *name;
    Size size;
    Size zoneLimit;  // 0: the default zone
    bool expectBlock;
    OSErr expectError;
};

// The zone limit is inclusive: 4096 bytes fit a zone of 4096, 4097 do not. Negative sizes are a
// parameter error, while sizes too large to serve are a memory error. Size 0 still yields a real
// block.
const AllocationCase kAllocationCases[] = {
    {"EmptyBlock", 0, 0, true, noErr},
    {"OneByte", 1, 0, true, noErr},
    {"TypicalEntry", 40, 0, true, noErr},
    {"NegativeSize", -1, 0, false, paramErr},
    {"MostNegativeSize", INT32_MIN, 0, false, paramErr},
    {"LargestSizeIsRefused", INT32_MAX, 0, false, memFullErr},
    {"ExactlyTheZone", 4096, 4096, true, noErr},
    {"OneByteOverTheZone", 4097, 4096, false, memFullErr},
};

class AllocationTest : public BlocksTest, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(AllocationTest, NewHandleAndNewHandleClearAnswerAlike) {
    const AllocationCase &c = GetParam();
    // Zero is skipped because SetUp has already chosen the default zone.
    if (c.zoneLimit > 0) BlocksSetZoneLimit(c.zoneLimit);
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "NewHandleClear" : "NewHandle");
        const int32_t live = BlocksLiveCount();
        Handle h = clear ? NewHandleClear(c.size) : NewHandle(c.size);
        // Read straight after the allocation, since later calls such as DisposeHandle set MemError
        // as well.
        EXPECT_EQ(MemError(), c.expectError);
        ASSERT_EQ(h != nullptr, c.expectBlock);
        if (h == nullptr) {
            // A refused request must leave nothing behind in the ledger.
            EXPECT_EQ(BlocksLiveCount(), live);
            continue;
        }
        // Holds for the empty block too: its handle leads to a non-null address although its size
        // is 0.
        EXPECT_NE(*h, nullptr);
        EXPECT_EQ(GetHandleSize(h), c.size);
        EXPECT_EQ(BlocksLiveCount(), live + 1);
        if (clear) {
            for (Size i = 0; i < c.size; ++i) EXPECT_EQ((*h)[i], 0) << "byte " << i;
        }
        std::memset(*h, 0x5A, static_cast<size_t>(c.size));  // every byte is writable
        DisposeHandle(h);
        EXPECT_EQ(MemError(), noErr);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AllocationTest, ::testing::ValuesIn(kAllocationCases),
                         [](const auto &named) { return std::string(named.param.name); });

TEST_F(BlocksTest, ZoneLimitCountsTheBlocksThatAreLive) {
    // With 60 of 100 bytes live, another 60 would make 120 and is refused. The refused request
    // must not be counted, so the live bytes stay at 60, and disposing the first block makes the
    // same request fit.
    BlocksSetZoneLimit(100);
    Handle first = NewHandle(60);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(NewHandle(60), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(BlocksLiveBytes(), 60);
    DisposeHandle(first);
    Handle second = NewHandle(60);  // the room came back
    EXPECT_NE(second, nullptr);
    DisposeHandle(second);
}

// --- Relocation -------------------------------------------------------------------

TEST_F(BlocksTest, CheckingModeMovesUnlockedBlocksAndKeepsTheirBytes) {
    BlocksSetRelocating(1);
    Handle moving = NewHandle(16);
    Handle pinned = NewHandle(16);
    // Fifteen characters and the terminator fill the 16 bytes exactly, so the string comparisons
    // below cover the whole block.
    std::memcpy(*moving, "fifteen letters", 16);
    std::memcpy(*pinned, "pinned in place", 16);
    HLock(pinned);
    // Both addresses are taken only after the second allocation, which could itself have moved the
    // first block.
    const Ptr movingBefore = *moving;
    const Ptr pinnedBefore = *pinned;
    const int32_t movesBefore = BlocksRelocations();

    // The size does not matter; the act of allocating is what makes the checking mode move
    // unlocked blocks.
    Handle trigger = NewHandle(1);

    EXPECT_NE(*moving, movingBefore);
    EXPECT_EQ(*pinned, pinnedBefore);
    EXPECT_STREQ(*moving, "fifteen letters");
    EXPECT_STREQ(*pinned, "pinned in place");
    EXPECT_GE(BlocksRelocations() - movesBefore, 1);
    HUnlock(pinned);
    DisposeHandle(trigger);
    DisposeHandle(pinned);
    DisposeHandle(moving);
}

TEST_F(BlocksTest, EveryAllocatingRoutineMovesBlocks) {
    BlocksSetRelocating(1);
    Handle watched = NewHandle(8);
    const struct {
        const char *name;
        Handle (*allocate)();
    } routines[] = {
        {"NewHandle", [] { return NewHandle(4); }},
        {"NewHandleClear", [] { return NewHandleClear(4); }},
        {"PtrToHand",
         [] {
             Handle copy = nullptr;
             PtrToHand("abc", &copy, 4);
             return copy;
         }},
        {"FailedNewHandle",
         [] {
             // Armed for the very next call, which uses it up. A refused allocation must move
             // blocks just as a successful one does, so callers cannot rely on an old address
             // after a failure.
             BlocksFailNthAllocation(1);
             return NewHandle(4);
         }},
    };
    for (const auto &routine : routines) {
        SCOPED_TRACE(routine.name);
        // Read again in each round, because the round before has moved the block.
        const Ptr before = *watched;
        Handle made = routine.allocate();
        EXPECT_NE(*watched, before);
        DisposeHandle(made);  // nil for the failed one: ignored
    }
    DisposeHandle(watched);
}

TEST_F(BlocksTest, WithoutCheckingModeBlocksStayPut) {
    Handle h = NewHandle(8);
    const Ptr before = *h;
    Handle other = NewHandle(8);
    EXPECT_EQ(*h, before);
    DisposeHandle(other);
    DisposeHandle(h);
}

TEST_F(BlocksTest, PtrToHandReadsALockedSourceAfterMovingTheRest) {
    BlocksSetRelocating(1);
    Handle source = NewHandle(6);
    std::memcpy(*source, "hello", 6);
    // The argument *source is turned into a plain address before PtrToHand runs, and PtrToHand
    // moves unlocked blocks. Without the lock it would copy from the place the block had just
    // left.
    HLock(source);
    Handle copy = nullptr;
    EXPECT_EQ(PtrToHand(*source, &copy, 6), noErr);
    HUnlock(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(*copy, "hello");
    EXPECT_EQ(GetHandleSize(copy), 6);
    DisposeHandle(copy);
    DisposeHandle(source);
}

#if defined(BLOCKS_TEST_ASAN)
// The point of the checking mode: an address kept across an allocation
// without HLock is freed memory, and AddressSanitizer says so.
TEST_F(BlocksTest, StaleBlockAddressIsReportedUnderAddressSanitizer) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The statement runs in a child process, so neither the relocating mode nor the undisposed
    // blocks reach this process and TearDown's counts.
    EXPECT_DEATH(
        {
            BlocksSetRelocating(1);
            Handle h = NewHandle(8);
            std::memcpy(*h, "block", 6);
            const char *kept = *h;
            Handle other = NewHandle(8);
            volatile char first = kept[0];
            (void)first;
            (void)other;
        },
        "heap-use-after-free");
}

TEST_F(BlocksTest, DisposedHandleIsReportedUnderAddressSanitizer) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The expected report differs from the test above: here the master pointer itself is read,
    // whose memory is expected to be poisoned rather than returned to the heap.
    EXPECT_DEATH(
        {
            Handle h = NewHandle(8);
            DisposeHandle(h);
            volatile Ptr master = *h;
            (void)master;
        },
        "use-after-poison");
}
#endif

// --- Injected failures --------------------------------------------------------------

struct FailureCase {
    const char *name;
    // Counted from 1, the next allocating call; zero or a negative number cancels the injection.
    int32_t nth;
    // Chooses between failing the nth call alone and failing it and those after it.
    bool repeat;
    std::vector<bool> expectSuccess;  // one per allocating call in turn
};

const FailureCase kFailureCases[] = {
    {"NextCallFails", 1, false, {false, true, true}},
    {"ThirdCallFails", 3, false, {true, true, false, true}},
    {"FromSecondCallOn", 2, true, {true, false, false, false}},
    {"ZeroClears", 0, false, {true, true}},
    {"NegativeClears", -4, true, {true, true}},
};

class FailureInjectionTest : public BlocksTest,
                             public ::testing::WithParamInterface<FailureCase> {};

// The calls alternate between the three allocating routines, which count alike.
TEST_P(FailureInjectionTest, CountsEveryAllocatingRoutine) {
    const FailureCase &c = GetParam();
    if (c.repeat) {
        BlocksFailAllocationsFrom(c.nth);
    } else {
        BlocksFailNthAllocation(c.nth);
    }
    for (size_t call = 0; call < c.expectSuccess.size(); ++call) {
        SCOPED_TRACE("call " + std::to_string(call + 1));
        Handle made = nullptr;
        OSErr error = noErr;
        // Calls 1, 2 and 3 use the three routines in turn and call 4 starts over with NewHandle.
        // In ThirdCallFails the failure therefore lands on PtrToHand, and the fourth call shows
        // that a single injection is spent.
        switch (call % 3) {
            case 0:
                made = NewHandle(4);
                error = MemError();
                break;
            case 1:
                made = NewHandleClear(4);
                error = MemError();
                break;
            case 2:
                made = reinterpret_cast<Handle>(1);  // must be cleared on failure
                error = PtrToHand("abc", &made, 4);
                break;
        }
        EXPECT_EQ(made != nullptr, c.expectSuccess[call]);
        EXPECT_EQ(error, c.expectSuccess[call] ? noErr : memFullErr);
        // Nil after a failure, which DisposeHandle refuses without recording a fault, so TearDown
        // stays satisfied.
        DisposeHandle(made);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedules, FailureInjectionTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto &named) { return std::string(named.param.name); });

TEST_F(BlocksTest, ClearFailuresStopsARepeatingInjection) {
    // Without the clear below, this schedule would refuse every later allocation as well.
    BlocksFailAllocationsFrom(1);
    EXPECT_EQ(NewHandle(1), nullptr);
    BlocksClearFailures();
    Handle h = NewHandle(1);
    EXPECT_NE(h, nullptr);
    DisposeHandle(h);
}

// --- PtrToHand and BlockMove ----------------------------------------------------------

TEST_F(BlocksTest, PtrToHandRefusesWhatItCannotCopy) {
    // A non-null start value, so the check after the first refusal proves that the output handle
    // was cleared and not merely left alone.
    Handle h = reinterpret_cast<Handle>(1);
    EXPECT_EQ(PtrToHand(nullptr, &h, 4), paramErr);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(PtrToHand("abc", nullptr, 4), paramErr);
    EXPECT_EQ(PtrToHand("abc", &h, -1), paramErr);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(PtrToHand(nullptr, &h, 0), noErr);  // an empty copy needs no source
    EXPECT_EQ(GetHandleSize(h), 0);
    DisposeHandle(h);
}

TEST_F(BlocksTest, BlockMoveHandlesOverlapAndEmptyCounts) {
    char bytes[] = "abcdef";
    // The four bytes "abcd" land two places on and give "ababcd"; a plain forward copy would read
    // bytes it had already overwritten and give "ababab". The second move overlaps in the other
    // direction.
    BlockMove(bytes, bytes + 2, 4);
    EXPECT_STREQ(bytes, "ababcd");
    BlockMove(bytes + 2, bytes, 4);
    EXPECT_STREQ(bytes, "abcdcd");
    // With a count of zero or less neither pointer may be touched, so nil is accepted on either
    // side and no error is set.
    BlockMove(nullptr, bytes, 0);
    BlockMove(bytes, nullptr, -3);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_STREQ(bytes, "abcdcd");
}

// --- Locks and the ledger -------------------------------------------------------------

TEST_F(BlocksTest, LocksDoNotNestAndDisposingALockedBlockIsAllowed) {
    Handle h = NewHandle(4);
    HLock(h);
    // The lock is a flag and not a counter: two locks count as one locked block, and a single
    // HUnlock releases it.
    HLock(h);
    EXPECT_TRUE(BlocksIsLocked(h));
    EXPECT_EQ(BlocksLockedCount(), 1);
    HUnlock(h);
    EXPECT_FALSE(BlocksIsLocked(h));
    HLock(h);
    // Disposing also drops the lock from the ledger, which is why the locked count ends at 0
    // without an HUnlock.
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_FALSE(BlocksIsLive(h));
    EXPECT_EQ(BlocksLockedCount(), 0);
}

struct MisuseCase {
    const char *name;
    // Receives a handle that has already been disposed.
    void (*misuse)(Handle disposed);
    const char *expectFault;  // a part of the reported line
};

const MisuseCase kMisuseCases[] = {
    {"DisposeTwice", [](Handle h) { DisposeHandle(h); }, "DisposeHandle: block already disposed"},
    {"LockAfterDispose", [](Handle h) { HLock(h); }, "HLock: not a live block"},
    {"UnlockAfterDispose", [](Handle h) { HUnlock(h); }, "HUnlock: not a live block"},
};

class MisuseTest : public BlocksTest, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(MisuseTest, UseOfADisposedHandleIsReportedNotCrashed) {
    Handle h = NewHandle(8);
    // Allocated before the other block is disposed, so it cannot take over that handle and turn
    // the misuse into a valid call. Its bytes and the live count then show that no other block was
    // affected.
    Handle bystander = NewHandle(8);
    std::memcpy(*bystander, "intact", 7);
    DisposeHandle(h);
    const int32_t live = BlocksLiveCount();

    GetParam().misuse(h);

    EXPECT_EQ(MemError(), memWZErr);
    // Must come before TakeFaults, which clears the list.
    EXPECT_EQ(BlocksFaults(), 1);
    EXPECT_NE(TakeFaults().find(GetParam().expectFault), std::string::npos);
    EXPECT_EQ(BlocksLiveCount(), live);
    EXPECT_STREQ(*bystander, "intact");
    DisposeHandle(bystander);
}

INSTANTIATE_TEST_SUITE_P(Misuses, MisuseTest, ::testing::ValuesIn(kMisuseCases),
                         [](const auto &named) { return std::string(named.param.name); });

TEST_F(BlocksTest, DisposingSomethingThatWasNeverABlockIsReported) {
    // The address of a local pointer has the type of a handle but was never in the ledger, so the
    // report differs from the one for a block disposed twice.
    Ptr notAMasterPointer = nullptr;
    DisposeHandle(&notAMasterPointer);
    EXPECT_EQ(MemError(), memWZErr);
    EXPECT_NE(TakeFaults().find("DisposeHandle: not a block"), std::string::npos);
}

TEST_F(BlocksTest, NilHandleIsRefusedWithoutAFault) {
    // Nil sets an error but adds no fault line, unlike a disposed or foreign handle.
    DisposeHandle(nullptr);
    EXPECT_EQ(MemError(), nilHandleErr);
    HLock(nullptr);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(BlocksFaults(), 0);
}

TEST_F(BlocksTest, WritePastTheEndIsFoundWhenTheBlockGoes) {
    for (bool relocate : {false, true}) {
        SCOPED_TRACE(relocate ? "found when moved" : "found when disposed");
        Handle h = NewHandle(4);
        (*h)[4] = 'X';  // one byte past the end, inside the guard
        if (relocate) {
            // Relocation is on for this one allocation only, so the damaged block is moved, and
            // its guard checked, before it is disposed.
            BlocksSetRelocating(1);
            Handle trigger = NewHandle(1);
            BlocksSetRelocating(0);
            DisposeHandle(trigger);
        }
        DisposeHandle(h);
        // Taking the faults empties the list, so the second round cannot pass on the first round's
        // report.
        EXPECT_NE(TakeFaults().find("bytes written past the end"), std::string::npos);
    }
}

}  // namespace
