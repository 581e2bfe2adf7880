// Posting and peeking: filters, PM_NOREMOVE, the time stamp, the queue's
// limit and the separation of threads.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "tests/user_kernel/case_name.h"
#include "tests/user_kernel/window_recorder.h"

namespace user_kernel_test {
namespace {

// Exercises the message queue of a thread through PostMessageA, PeekMessageA, PostQuitMessage and
// TranslateMessage. Tables cover window and range filters, the quit flag, the targets a post
// accepts and the messages TranslateMessage recognises; plain tests cover peeking without removal,
// time stamps, the queue limit and threads. Results are judged by the message taken and by
// StandInPendingMessages, which counts what is left for the calling thread. The counts rely on
// WindowTest emptying the queue first, because a leftover message would shift them.
const HWND threadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Names the window argument symbolically, because the case tables are built before SetUp has
// created the windows; WindowFor turns a value into a handle.
enum class Filter { AnyWindow, First, Second, ThreadOnly, Destroyed };

// The queue of every filter case, oldest first; wParam names the message.
//   1: first window,  WM_USER + 1
//   2: second window, WM_USER + 2
//   3: no window,     WM_APP
//   4: first window,  WM_KEYDOWN
//   5: second window, WM_USER + 5
struct FilterCase {
    const char *name;
    Filter window;
    // Both bounds are inclusive, and 0 with 0 means no range filter.
    UINT filterMin;
    UINT filterMax;
    // The wParam of the message that must be taken, or empty when nothing may match.
    std::optional<WPARAM> found;
};

// Each row meets the same five messages. For the range WM_USER + 2 to WM_USER + 5, message 1 lies
// below the minimum, so message 2 is taken as the oldest match although message 5 fits too.
const FilterCase filterCases[] = {
    {"NoFilterTakesTheOldest", Filter::AnyWindow, 0, 0, 1},
    {"WindowFilterSkipsOtherWindows", Filter::Second, 0, 0, 2},
    {"ThreadOnlyTakesTheMessageWithoutWindow", Filter::ThreadOnly, 0, 0, 3},
    {"RangeSkipsMessagesBelowIt", Filter::AnyWindow, WM_USER + 2, WM_USER + 5, 2},
    {"RangeSkipsMessagesAboveIt", Filter::AnyWindow, WM_KEYDOWN, WM_KEYUP, 4},
    {"RangeOfOneIsInclusive", Filter::AnyWindow, WM_USER + 5, WM_USER + 5, 5},
    {"RangeAboveAnyPostedFindsNothing", Filter::AnyWindow, WM_APP + 1, 0xFFFFFFFFu, std::nullopt},
    {"MinimumAboveMaximumFindsNothing", Filter::AnyWindow, WM_USER + 5, WM_USER + 1, std::nullopt},
    {"WindowAndRangeTogether", Filter::First, WM_KEYDOWN, WM_KEYDOWN, 4},
    {"WindowAndRangeWithNoCommonMessage", Filter::Second, WM_KEYDOWN, WM_KEYDOWN, std::nullopt},
    {"ThreadOnlyOutsideRange", Filter::ThreadOnly, WM_USER, WM_USER + 5, std::nullopt},
    {"DestroyedWindowFindsNothing", Filter::Destroyed, 0, 0, std::nullopt},
};

class PeekFilter : public WindowTest, public ::testing::WithParamInterface<FilterCase> {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        first = NewWindow();
        second = NewWindow();
        // Done before the posts, so that destroying a window cannot disturb the five messages the
        // counts rely on.
        destroyed = DestroyedWindow();
        PostMessageA(first, WM_USER + 1, 1, 0);
        PostMessageA(second, WM_USER + 2, 2, 0);
        PostMessageA(nullptr, WM_APP, 3, 0);
        PostMessageA(first, WM_KEYDOWN, 4, 0);
        PostMessageA(second, WM_USER + 5, 5, 0);
    }

    HWND WindowFor(Filter filter) const {
        switch (filter) {
            case Filter::AnyWindow:
                return nullptr;
            case Filter::First:
                return first;
            case Filter::Second:
                return second;
            case Filter::ThreadOnly:
                // PeekMessageA reads the handle value -1 as a request for messages posted without
                // a window, whereas null means messages of any window or none.
                return threadMessagesOnly;
            case Filter::Destroyed:
                return destroyed;
        }
        return nullptr;
    }

    HWND first = nullptr;
    HWND second = nullptr;
    HWND destroyed = nullptr;
};

TEST_P(PeekFilter, TakesTheOldestMatchingMessageAndLeavesTheRest) {
    const FilterCase &row = GetParam();
    MSG message{};
    const BOOL found =
        PeekMessageA(&message, WindowFor(row.window), row.filterMin, row.filterMax, PM_REMOVE);
    // An assertion that ends the test, since with a wrong answer the checks of wParam and of the
    // count would only add misleading failures.
    ASSERT_EQ(found != FALSE, row.found.has_value());
    if (row.found) {
        EXPECT_EQ(message.wParam, *row.found);
        EXPECT_EQ(StandInPendingMessages(), 4);
    } else {
        EXPECT_EQ(StandInPendingMessages(), 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Queue, PeekFilter, ::testing::ValuesIn(filterCases), CaseName{});

// Two PM_NOREMOVE peeks must both answer the older message, wParam 7, and leave 2 pending. The
// removing peeks then take 7 and 9 in posting order, and the fifth peek finds the queue empty.
TEST_F(WindowTest, PeekWithoutRemovingAnswersTheSameMessageAgain) {
    HWND window = NewWindow();
    PostMessageA(window, WM_USER, 7, 8);
    PostMessageA(window, WM_USER + 1, 9, 10);
    MSG peeked{};
    MSG again{};
    ASSERT_TRUE(PeekMessageA(&peeked, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&again, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(peeked.wParam, 7u);
    EXPECT_EQ(again.wParam, 7u);
    EXPECT_EQ(StandInPendingMessages(), 2);
    MSG taken{};
    ASSERT_TRUE(PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(taken.wParam, 7u);
    ASSERT_TRUE(PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(taken.wParam, 9u);
    EXPECT_EQ(taken.lParam, 10);
    EXPECT_FALSE(PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE));
}

// A null record is refused although a matching message is waiting, and the count of 1 shows that
// PM_REMOVE did not discard it.
TEST_F(WindowTest, PeekIntoNoRecordFailsAndTakesNothing) {
    PostMessageA(nullptr, WM_USER, 0, 0);
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(StandInPendingMessages(), 1);
}

// A quit is the queue's flag, not a posted message: it comes after every
// posted message, whatever the range filter, never to a window filter, and
// only PM_REMOVE clears it.
struct QuitCase {
    const char *name;
    Filter window;
    UINT filterMin;
    UINT filterMax;
    // Whether a peek with this row's filter must answer WM_QUIT in the end.
    bool quitTaken;
};

const QuitCase quitCases[] = {
    {"NoFilter", Filter::AnyWindow, 0, 0, true},
    {"ThreadOnly", Filter::ThreadOnly, 0, 0, true},
    {"RangeWithoutIt", Filter::AnyWindow, WM_USER, WM_USER + 5, true},
    {"WindowFilterNeverTakesIt", Filter::First, 0, 0, false},
};

class PeekQuit : public WindowTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(PeekQuit, ComesAfterThePostedMessages) {
    const QuitCase &row = GetParam();
    HWND first = NewWindow();
    PostMessageA(first, WM_USER + 1, 1, 0);
    // Raised between the two posts to show that its place among the calls does not matter. The
    // exit code 3 comes back as the wParam of WM_QUIT.
    PostQuitMessage(3);
    PostMessageA(first, WM_USER + 2, 2, 0);
    HWND filter = row.window == Filter::First        ? first
                  : row.window == Filter::ThreadOnly ? threadMessagesOnly
                                                     : nullptr;
    MSG message{};
    // Both posted messages belong to a window, so the thread-only filter skips them. In that row
    // they stay queued, and the quit must be answered while they are still pending.
    if (row.window != Filter::ThreadOnly) {
        for (WPARAM posted : {WPARAM{1}, WPARAM{2}}) {
            ASSERT_TRUE(PeekMessageA(&message, filter, row.filterMin, row.filterMax, PM_REMOVE));
            // Each post uses its wParam as the offset from WM_USER, so the loop value gives the
            // expected message number.
            EXPECT_EQ(message.message, WM_USER + posted);
        }
    }
    ASSERT_EQ(PeekMessageA(&message, filter, row.filterMin, row.filterMax, PM_NOREMOVE) != FALSE,
              row.quitTaken);
    // The quit flag is still set here. The unfiltered DrainQueue in TearDown takes it, which keeps
    // it out of the next test.
    if (!row.quitTaken) return;
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.wParam, 3u);
    ASSERT_TRUE(PeekMessageA(&message, filter, row.filterMin, row.filterMax, PM_REMOVE))
        << "PM_NOREMOVE left it";
    EXPECT_EQ(message.message, WM_QUIT);
    // Uses the thread-only filter in every row, because in the ThreadOnly row the two window
    // messages are still queued and an unfiltered peek would find them.
    EXPECT_FALSE(PeekMessageA(&message, threadMessagesOnly, 0, 0, PM_REMOVE)) << "taken once";
}

INSTANTIATE_TEST_SUITE_P(Queue, PeekQuit, ::testing::ValuesIn(quitCases), CaseName{});

struct PostCase {
    const char *name;
    enum { NoWindow, LiveWindow, DestroyedWindow, MessageOnlyParent, NeverCreated } target;
    bool accepted;
};

const PostCase postCases[] = {
    {"NoWindowIsAThreadMessage", PostCase::NoWindow, true},
    {"LiveWindow", PostCase::LiveWindow, true},
    {"DestroyedWindow", PostCase::DestroyedWindow, false},
    {"MessageOnlyParentIsNoWindow", PostCase::MessageOnlyParent, false},
    {"NeverCreated", PostCase::NeverCreated, false},
};

class Post : public WindowTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(Post, QueuesOnlyForAThreadOrALiveWindow) {
    HWND target = nullptr;
    switch (GetParam().target) {
        case PostCase::NoWindow:
            break;
        case PostCase::LiveWindow:
            target = NewWindow();
            break;
        case PostCase::DestroyedWindow:
            target = DestroyedWindow();
            break;
        case PostCase::MessageOnlyParent:
            target = HWND_MESSAGE;
            break;
        case PostCase::NeverCreated:
            // The refusal depends on no live window having this handle value.
            target = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777770));
            break;
    }
    EXPECT_EQ(PostMessageA(target, WM_USER, 1, 2) != FALSE, GetParam().accepted);
    // A refused post must also leave nothing in the queue, so the count is checked along with the
    // answer.
    EXPECT_EQ(StandInPendingMessages(), GetParam().accepted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Queue, Post, ::testing::ValuesIn(postCases), CaseName{});

TEST_F(WindowTest, PostedMessageCarriesThePostingTimeWithoutSpendingAClockStep) {
    // Starts at 5000 and adds 10 after each read. If stamping the message counted as a read, the
    // GetTickCount below would answer 5010.
    StandInUseManualClock(5000, 10);
    PostMessageA(nullptr, WM_USER, 0, 0);
    const DWORD afterPost = GetTickCount();
    // Restored ahead of the assertions, because a failing ASSERT leaves the test at once and
    // WindowTest's TearDown does not reset the clock.
    StandInUseSystemClock();
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.time, 5000u);
    EXPECT_EQ(afterPost, 5000u) << "a scripted clock must advance only when the program reads it";
}

TEST_F(WindowTest, QueueRefusesPostsBeyondItsLimitAndAcceptsAgainOnceTaken) {
    // The bound of 20000 ends the loop even if no post is refused. With the expected limit, post
    // 10001 fails and the count stays at 10000.
    int accepted = 0;
    while (accepted < 20000 && PostMessageA(nullptr, WM_USER, 0, 0)) ++accepted;
    EXPECT_EQ(accepted, 10000);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0));
}

struct TranslateCase {
    const char *name;
    UINT message;
    bool keyMessage;
};

const TranslateCase translateCases[] = {
    {"KeyDown", WM_KEYDOWN, true},    {"KeyUp", WM_KEYUP, true},
    {"SystemKeyDown", 0x0104u, true}, {"SystemKeyUp", 0x0105u, true},
    {"Character", WM_CHAR, false},    {"MouseButton", WM_LBUTTONDOWN, false},
    {"User", WM_USER, false},         {"Null", WM_NULL, false},
};

class Translate : public WindowTest, public ::testing::WithParamInterface<TranslateCase> {};

// No character message is synthesised: the queue stays as it was.
TEST_P(Translate, AnswersWhetherItIsAKeyMessageAndPostsNothing) {
    MSG message{};
    message.hwnd = NewWindow();
    message.message = GetParam().message;
    message.wParam = 'A';
    // The wParam is 'A' in every row and the window is live, so the message number decides the
    // answer.
    EXPECT_EQ(TranslateMessage(&message) != FALSE, GetParam().keyMessage);
    EXPECT_EQ(StandInPendingMessages(), 0);
}

INSTANTIATE_TEST_SUITE_P(Queue, Translate, ::testing::ValuesIn(translateCases), CaseName{});

TEST(TranslateNull, AnswersFalse) {
    EXPECT_FALSE(TranslateMessage(nullptr));
}

TEST_F(WindowTest, ThreadMessagePostedOnAnotherThreadStaysThere) {
    int seenThere = -1;
    std::thread other([&] {
        PostMessageA(nullptr, WM_USER, 42, 0);
        // Has to be read on the posting thread, since the count is that of the calling thread's
        // own queue.
        seenThere = StandInPendingMessages();
    });
    other.join();
    EXPECT_EQ(seenThere, 1);
    EXPECT_EQ(StandInPendingMessages(), 0);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, PostFromAnotherThreadReachesTheWindowsOwnQueue) {
    HWND window = NewWindow();
    int pendingThere = -1;
    BOOL posted = FALSE;
    std::thread other([&] {
        // The queue is chosen by the thread that created the window, not by the one that posts:
        // the poster counts 0 pending, and this thread then finds the message.
        posted = PostMessageA(window, WM_USER, 5, 0);
        pendingThere = StandInPendingMessages();
    });
    other.join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(pendingThere, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, window);
    // Because deliveries is thread-local, the record shows up here only if the procedure runs on
    // the dispatching thread.
    DispatchMessageA(&message);
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{window, WM_USER, 5, 0}}));
}

// Another thread's window is visible by handle but is not ours to dispatch
// to or destroy; once its thread ends nothing more can be posted to it.
TEST_F(WindowTest, AnotherThreadsWindowIsNotOurs) {
    HWND foreign = nullptr;
    // NewWindow appends to the fixture's created list from the other thread; the join that follows
    // keeps this from overlapping with use of the list here.
    std::thread other([&] { foreign = NewWindow(); });
    other.join();
    ASSERT_NE(foreign, nullptr);
    MSG message{};
    message.hwnd = foreign;
    message.message = WM_USER;
    EXPECT_EQ(DispatchMessageA(&message), 0);
    EXPECT_TRUE(deliveries.empty());
    EXPECT_FALSE(DestroyWindow(foreign));
    EXPECT_FALSE(PostMessageA(foreign, WM_USER, 0, 0));
    EXPECT_EQ(StandInPendingMessages(), 0);
}

}  // namespace
}  // namespace user_kernel_test
