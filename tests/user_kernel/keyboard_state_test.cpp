// The thread's key table and the physical key state, which are separate.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>

#include "platform/stand_in_control.h"
#include "tests/user_kernel/case_name.h"

using user_kernel_test::CaseName;

namespace {

// Exercises two stores of key state: the 256-byte table that SetKeyboardState and GetKeyboardState
// copy for the calling thread, and the up or down state that StandInSetAsyncKeyDown sets and
// GetAsyncKeyState reads from any thread. Tests write one store and then look in the other, or on
// another thread, to show how far a write reaches. StandInResetInput runs before and after each
// test, since key state would otherwise carry over into the next one.
class KeyboardState : public ::testing::Test {
  protected:
    void SetUp() override { StandInResetInput(); }
    void TearDown() override { StandInResetInput(); }
};

TEST_F(KeyboardState, KeyTableReadsBackWhatWasWritten) {
    BYTE written[256];
    // 7 is odd, so the 256 entries all get different bytes and a shifted or swapped entry shows;
    // entry 37, for instance, holds 259 - 256 = 3.
    for (int i = 0; i < 256; ++i) written[i] = static_cast<BYTE>(i * 7);
    ASSERT_TRUE(SetKeyboardState(written));
    BYTE read[256] = {};
    ASSERT_TRUE(GetKeyboardState(read));
    EXPECT_EQ(std::memcmp(read, written, sizeof read), 0);
}

TEST_F(KeyboardState, NullBuffersAreRefused) {
    EXPECT_FALSE(GetKeyboardState(nullptr));
    EXPECT_FALSE(SetKeyboardState(nullptr));
}

TEST_F(KeyboardState, KeyTableBelongsToTheThread) {
    constexpr int keyA = 'A';
    BYTE down[256] = {};
    down[keyA] = 0x80;
    SetKeyboardState(down);
    BYTE seenThere[256];
    // Filled with a value other than zero, so the 0 expected below must have been written by
    // GetKeyboardState on the other thread.
    std::memset(seenThere, 0xEE, sizeof seenThere);
    std::thread other([&] { GetKeyboardState(seenThere); });
    other.join();
    EXPECT_EQ(seenThere[keyA], 0);
}

TEST_F(KeyboardState, KeyTableAndPhysicalKeysAreIndependent) {
    StandInSetAsyncKeyDown(VK_LBUTTON, TRUE);
    BYTE table[256];
    GetKeyboardState(table);
    EXPECT_EQ(table[VK_LBUTTON], 0);

    BYTE down[256] = {};
    down[VK_SPACE] = 0x80;
    SetKeyboardState(down);
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0);
}

TEST_F(KeyboardState, ResetClearsBoth) {
    BYTE down[256];
    // Sets both the high bit (down) and the low bit (toggled) of every key, so the reset has to
    // clear the toggle state too.
    std::memset(down, 0x81, sizeof down);
    SetKeyboardState(down);
    StandInSetAsyncKeyDown(VK_LBUTTON, TRUE);
    StandInResetInput();
    BYTE table[256];
    GetKeyboardState(table);
    for (int key = 0; key < 256; ++key) EXPECT_EQ(table[key], 0) << "key " << key;
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
}

TEST_F(KeyboardState, PhysicalKeyIsDownUntilReleased) {
    StandInSetAsyncKeyDown(VK_LBUTTON, TRUE);
    const SHORT held = GetAsyncKeyState(VK_LBUTTON);
    EXPECT_LT(held, 0) << "the most significant bit must be set";
    EXPECT_EQ(static_cast<uint16_t>(held), 0x8000u);
    EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), 0);
    StandInSetAsyncKeyDown(VK_LBUTTON, FALSE);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
}

TEST_F(KeyboardState, PhysicalKeysAreSharedByAllThreads) {
    std::thread other([] { StandInSetAsyncKeyDown(VK_ESCAPE, TRUE); });
    other.join();
    EXPECT_LT(GetAsyncKeyState(VK_ESCAPE), 0);
}

struct VirtualKeyCase {
    const char *name;
    int virtualKey;
    bool valid;
};

const VirtualKeyCase virtualKeyCases[] = {
    {"Lowest", 0, true},       {"Highest", 255, true},       {"MinusOne", -1, false},
    {"JustAbove", 256, false}, {"Smallest", INT_MIN, false}, {"Largest", INT_MAX, false},
};

class AsyncVirtualKey : public KeyboardState,
                        public ::testing::WithParamInterface<VirtualKeyCase> {};

// Setting an invalid key must neither crash nor press some other key.
TEST_P(AsyncVirtualKey, OnlyCodesOfTheTableCanBeDown) {
    StandInSetAsyncKeyDown(GetParam().virtualKey, TRUE);
    EXPECT_EQ(GetAsyncKeyState(GetParam().virtualKey) != 0, GetParam().valid);
    int othersDown = 0;
    for (int key = 0; key < 256; ++key) {
        // The tested code is skipped: for 0 or 255 the other 255 keys are checked, for 256 or -1
        // all 256 are.
        if (key != GetParam().virtualKey && GetAsyncKeyState(key) != 0) ++othersDown;
    }
    EXPECT_EQ(othersDown, 0);
}

INSTANTIATE_TEST_SUITE_P(Input, AsyncVirtualKey, ::testing::ValuesIn(virtualKeyCases), CaseName{});

}  // namespace
