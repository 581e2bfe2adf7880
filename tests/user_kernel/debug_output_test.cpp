// The debugger output that a test host reads back.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/stand_in_control.h"
#include "tests/user_kernel/case_name.h"

using user_kernel_test::CaseName;

namespace {

// Checks that text written with OutputDebugStringA can be read back as one accumulated string. A
// table pairs lists of writes with the output expected from them, and a parameterised test replays
// each row; a separate test writes from several threads at once. The text is shared between
// threads and outlives a test, so the tests clear it before and after use.
struct WritesCase {
    const char *name;
    std::vector<const char *> writes;  // nullptr is a null text
    std::string output;
};

const WritesCase writesCases[] = {
    {"NothingWritten", {}, ""},
    {"OneLine", {"srcDC is nil"}, "srcDC is nil"},
    {"ConcatenatedWithoutSeparator",
     {"g is nil\n", "selfDC is nil\n"},
     "g is nil\nselfDC is nil\n"},
    {"EmptyTextAddsNothing", {"a", "", "b"}, "ab"},
    {"NullTextIsIgnored", {"a", nullptr, "b"}, "ab"},
};

class DebugOutput : public ::testing::TestWithParam<WritesCase> {
  protected:
    void SetUp() override { StandInClearDebugOutput(); }
    void TearDown() override { StandInClearDebugOutput(); }
};

TEST_P(DebugOutput, AccumulatesEveryWriteSinceTheLastClear) {
    // SetUp has already cleared, so this text would spoil the row's output if the clear below
    // failed to discard it.
    OutputDebugStringA("before the clear");
    StandInClearDebugOutput();
    for (const char *text : GetParam().writes) OutputDebugStringA(text);
    EXPECT_EQ(std::string(StandInDebugOutput()), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Debugger, DebugOutput, ::testing::ValuesIn(writesCases), CaseName{});

TEST(DebugOutputThreads, WritesOfEveryThreadArriveWhole) {
    StandInClearDebugOutput();
    constexpr int threads = 4;
    constexpr int linesEach = 200;
    std::vector<std::thread> writers;
    for (int i = 0; i < threads; ++i) {
        writers.emplace_back([] {
            // All lines are identical, so the order in which threads take turns does not matter,
            // but a line split by another would break the comparison with 4 * 200 = 800 whole
            // copies.
            for (int line = 0; line < linesEach; ++line) OutputDebugStringA("0123456789\n");
        });
    }
    for (auto &writer : writers) writer.join();
    std::string expected;
    for (int i = 0; i < threads * linesEach; ++i) expected += "0123456789\n";
    EXPECT_EQ(std::string(StandInDebugOutput()), expected);
    StandInClearDebugOutput();
}

}  // namespace
