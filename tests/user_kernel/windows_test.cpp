// Window classes, windows and dispatch, including procedures that re-enter
// the message functions and destroy their own window.
#include <gtest/gtest.h>

#include "tests/user_kernel/case_name.h"
#include "tests/user_kernel/window_recorder.h"

namespace user_kernel_test {
namespace {

// Drives the window functions from registering a class, through creating a window, to dispatching
// to it and destroying it. Tables list the class records, class arguments and parents that are
// accepted or refused; other tests install a behaviour that posts, dispatches or destroys from
// inside a dispatch. The usual path is PostMessageA, PeekMessageA, DispatchMessageA and then a
// look at deliveries. RecordingProcedure notes a call before running the behaviour, so an outer
// message is listed ahead of the nested ones it causes.
struct RefusedClassCase {
    const char *name;
    bool withRecord;
    bool withProcedure;
    const char *className;
};

// Each row spoils one thing and leaves the rest valid, so a refusal has a single cause. In the
// last row the name pointer holds a small integer, the form in which Windows passes an atom in
// place of a string.
const RefusedClassCase refusedClassCases[] = {
    {"NoRecord", false, true, "Refused1"},
    {"NoProcedure", true, false, "Refused2"},
    {"NoName", true, true, nullptr},
    {"NameIsAnAtom", true, true, reinterpret_cast<const char *>(0xC001)},
};

class RefusedClass : public ::testing::TestWithParam<RefusedClassCase> {};

TEST_P(RefusedClass, AnswersZero) {
    const RefusedClassCase &row = GetParam();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = row.withProcedure ? RecordingProcedure : nullptr;
    windowClass.lpszClassName = row.className;
    EXPECT_EQ(RegisterClassA(row.withRecord ? &windowClass : nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, RefusedClass, ::testing::ValuesIn(refusedClassCases), CaseName{});

TEST_F(WindowTest, ClassNameTakenInAnotherCaseIsRefused) {
    // SetUp has already registered className, so the upper-case spelling is a duplicate only if
    // class names are compared without regard to case.
    std::string shouted = className;
    // The cast to unsigned char is needed because std::toupper has undefined behaviour for
    // negative char values other than EOF.
    for (char &c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingProcedure;
    windowClass.lpszClassName = shouted.c_str();
    EXPECT_EQ(RegisterClassA(&windowClass), 0);
}

// The table names the kind of class argument and not its value, because SetUp registers a new name
// and atom for each test.
enum class ClassBy { RegisteredName, NameInOtherCase, Atom, UnknownName, UnknownAtom, NoName };
enum class ParentIs { None, MessageOnly, LiveWindow, DestroyedWindow, NeverCreated };

struct CreateCase {
    const char *name;
    ClassBy classBy;
    ParentIs parentIs;
    bool created;
};

const CreateCase createCases[] = {
    {"MessageOnlyByName", ClassBy::RegisteredName, ParentIs::MessageOnly, true},
    {"TopLevelByName", ClassBy::RegisteredName, ParentIs::None, true},
    {"ChildOfLiveWindow", ClassBy::RegisteredName, ParentIs::LiveWindow, true},
    {"NameInOtherCase", ClassBy::NameInOtherCase, ParentIs::MessageOnly, true},
    {"ClassByAtom", ClassBy::Atom, ParentIs::MessageOnly, true},
    {"UnknownClassName", ClassBy::UnknownName, ParentIs::MessageOnly, false},
    {"UnknownClassAtom", ClassBy::UnknownAtom, ParentIs::MessageOnly, false},
    {"NoClassName", ClassBy::NoName, ParentIs::MessageOnly, false},
    {"ParentDestroyed", ClassBy::RegisteredName, ParentIs::DestroyedWindow, false},
    {"ParentNeverCreated", ClassBy::RegisteredName, ParentIs::NeverCreated, false},
};

class CreateWindow : public WindowTest, public ::testing::WithParamInterface<CreateCase> {
  protected:
    std::string ClassNameFor(ClassBy classBy) {
        if (classBy == ClassBy::UnknownName) return "NoSuchClass";
        // Atom, UnknownAtom and NoName also receive the registered name here; the test replaces
        // the pointer for them afterwards.
        std::string name = className;
        if (classBy == ClassBy::NameInOtherCase) {
            for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return name;
    }

    HWND ParentFor(ParentIs parentIs) {
        switch (parentIs) {
            case ParentIs::None:
                return nullptr;
            case ParentIs::MessageOnly:
                return HWND_MESSAGE;
            case ParentIs::LiveWindow:
                return NewWindow();
            case ParentIs::DestroyedWindow:
                return DestroyedWindow();
            case ParentIs::NeverCreated:
                return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345678));
        }
        return nullptr;
    }
};

TEST_P(CreateWindow, CreatesOnlyWithAKnownClassAndParent) {
    const CreateCase &row = GetParam();
    const std::string name = ClassNameFor(row.classBy);
    // Points into name, which therefore has to stay alive and unchanged until CreateWindowExA has
    // returned.
    LPCSTR classArgument = name.c_str();
    // An atom travels in the low 16 bits of the pointer with the remaining bits zero, which is
    // what widening it through uintptr_t yields.
    if (row.classBy == ClassBy::Atom) classArgument = reinterpret_cast<LPCSTR>(uintptr_t{atom});
    // The refusal depends on no registered class having this atom.
    if (row.classBy == ClassBy::UnknownAtom) classArgument = reinterpret_cast<LPCSTR>(0xFFFF);
    if (row.classBy == ClassBy::NoName) classArgument = nullptr;
    HWND parent = ParentFor(row.parentIs);

    HWND window =
        CreateWindowExA(0, classArgument, "", 0, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    // This window did not come from NewWindow, so it has to be added by hand for TearDown to
    // destroy it.
    if (window != nullptr) created.push_back(window);
    EXPECT_EQ(window != nullptr, row.created);
    if (row.created) {
        ASSERT_TRUE(PostMessageA(window, WM_USER, 1, 2));
        MSG message;
        ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
        DispatchMessageA(&message);
        EXPECT_EQ(deliveries.back(), (Delivery{window, WM_USER, 1, 2}))
            << "the window must reach its class's procedure";
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, CreateWindow, ::testing::ValuesIn(createCases), CaseName{});

TEST_F(WindowTest, WindowsGetDistinctHandles) {
    HWND first = NewWindow();
    HWND second = NewWindow();
    EXPECT_NE(first, second);
    EXPECT_NE(first, HWND_MESSAGE);
}

TEST_F(WindowTest, DestroyedHandleIsNotReusedByANewWindow) {
    HWND old = DestroyedWindow();
    // The new windows all stay alive during the loop, so a freed handle that is reused only after
    // several creations is caught as well.
    for (int i = 0; i < 20; ++i) EXPECT_NE(NewWindow(), old);
}

TEST_F(WindowTest, DispatchPassesTheMessageAndAnswersTheProcedureResult) {
    HWND window = NewWindow();
    // Folds both parameters into one number. The answer 12 * 1000 - 34 = 11966 shows that each
    // arrived in its own place and that the negative lParam kept its sign.
    behaviour = [](HWND, UINT, WPARAM wParam, LPARAM lParam) {
        return static_cast<LRESULT>(wParam) * 1000 + lParam;
    };
    PostMessageA(window, WM_USER + 7, 12, -34);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(&message), 12 * 1000 - 34);
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{window, WM_USER + 7, 12, -34}}));
}

struct UndispatchedCase {
    const char *name;
    bool threadMessage;  // otherwise a message for a window destroyed since
};

const UndispatchedCase undispatchedCases[] = {
    {"ThreadMessage", true},
    {"DestroyedWindow", false},
};

class Undispatched : public WindowTest, public ::testing::WithParamInterface<UndispatchedCase> {};

TEST_P(Undispatched, ReachesNoProcedureAndAnswersZero) {
    // A result other than 0, so that a procedure called by mistake would show in the answer as
    // well as in deliveries.
    behaviour = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 99; };
    MSG message{};
    // DestroyedWindow clears deliveries after the WM_DESTROY it causes; without that the list
    // could not be expected to be empty below.
    message.hwnd = GetParam().threadMessage ? nullptr : DestroyedWindow();
    message.message = WM_USER;
    EXPECT_EQ(DispatchMessageA(&message), 0);
    EXPECT_TRUE(deliveries.empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, Undispatched, ::testing::ValuesIn(undispatchedCases), CaseName{});

TEST(DispatchNull, AnswersZero) {
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
}

TEST_F(WindowTest, DestroySendsDestroyOnceAndForgetsTheWindow) {
    HWND window = NewWindow();
    EXPECT_TRUE(DestroyWindow(window));
    // The list holds nothing from the creation of the window, so WM_DESTROY is its only entry.
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{window, WM_DESTROY, 0, 0}}));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    // Neither the second destroy nor the refused post may reach the procedure.
    EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(WindowTest, DestroyDropsOnlyThatWindowsPostedMessages) {
    HWND doomed = NewWindow();
    HWND kept = NewWindow();
    PostMessageA(doomed, WM_USER, 1, 0);
    PostMessageA(kept, WM_USER, 2, 0);
    PostMessageA(nullptr, WM_USER, 3, 0);
    PostMessageA(doomed, WM_USER, 4, 0);
    DestroyWindow(doomed);
    MSG message;
    std::vector<WPARAM> left;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) left.push_back(message.wParam);
    // Messages 1 and 4 go with their window, though they were first and last in the queue. 2 and 3
    // keep their order, and 3 survives because a message without a window belongs to none that is
    // destroyed.
    EXPECT_EQ(left, (std::vector<WPARAM>{2, 3}));
}

TEST(DestroyUnknown, Fails) {
    EXPECT_FALSE(DestroyWindow(nullptr));
    // HWND_MESSAGE is accepted as a parent by CreateWindowExA but is not itself a window that can
    // be destroyed.
    EXPECT_FALSE(DestroyWindow(HWND_MESSAGE));
    EXPECT_FALSE(DestroyWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(0xDEADBEE0))));
}

// What a procedure that destroys its own window sees from inside
// WM_DESTROY, recorded for the test to check afterwards.
struct InsideDestroy {
    // -1 marks a call that has not happened. It converts to true, so the EXPECT_FALSE checks also
    // fail if WM_DESTROY does not arrive at all.
    BOOL secondDestroy = -1;
    BOOL postToSelf = -1;
};

TEST_F(WindowTest, ProcedureMayDestroyItsOwnWindow) {
    HWND window = NewWindow();
    HWND other = NewWindow();
    InsideDestroy inside;
    BOOL destroyed = FALSE;
    // The lambda refers to locals of this test. They are gone when TearDown runs, which is why it
    // resets behaviour before it destroys the remaining windows.
    behaviour = [&](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
        // DestroyWindow sends WM_DESTROY to this same lambda before it returns, so the branch
        // below runs while this call is still in progress.
        if (message == WM_USER) destroyed = DestroyWindow(self);
        if (message == WM_DESTROY) {
            inside.secondDestroy = DestroyWindow(self);
            inside.postToSelf = PostMessageA(self, WM_USER + 1, 0, 0);
        }
        return 0;
    };
    PostMessageA(window, WM_USER, 0, 0);
    PostMessageA(window, WM_USER + 2, 0, 0);
    PostMessageA(other, WM_USER + 3, 0, 0);

    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&message);

    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(inside.secondDestroy) << "destroy must not recurse into WM_DESTROY";
    EXPECT_FALSE(inside.postToSelf);
    EXPECT_EQ(deliveries,
              (std::vector<Delivery>{{window, WM_USER, 0, 0}, {window, WM_DESTROY, 0, 0}}));
    // Of the three posts, one was dispatched and one was dropped with its window, which leaves the
    // one for other.
    ASSERT_EQ(StandInPendingMessages(), 1) << "the destroyed window's message must be dropped";
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, other);
    EXPECT_EQ(DispatchMessageA(&message), 0);
}

TEST_F(WindowTest, ProcedureMayPostAndDispatchInsideADispatch) {
    HWND window = NewWindow();
    LRESULT nestedResult = 0;
    behaviour = [&](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER) {
            PostMessageA(self, WM_USER + 1, 0, 0);
            MSG nested;
            // The outer WM_USER left the queue before it was dispatched, so this peek finds
            // WM_USER + 1.
            if (PeekMessageA(&nested, nullptr, 0, 0, PM_REMOVE))
                nestedResult = DispatchMessageA(&nested);
            // Differs from the 2 answered to the nested message, so the test can tell whether each
            // dispatch returned the result of its own call.
            return 1;
        }
        return 2;
    };
    PostMessageA(window, WM_USER, 0, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(&message), 1);
    EXPECT_EQ(nestedResult, 2);
    EXPECT_EQ(deliveries,
              (std::vector<Delivery>{{window, WM_USER, 0, 0}, {window, WM_USER + 1, 0, 0}}));
    EXPECT_EQ(StandInPendingMessages(), 0);
}

// Each level posts the next and dispatches it before returning, so the
// deepest call runs with every outer dispatch still on the stack.
TEST_F(WindowTest, NestedDispatchUnwindsInOrder) {
    constexpr WPARAM depth = 100;
    HWND window = NewWindow();
    std::vector<WPARAM> returned;
    behaviour = [&](HWND self, UINT, WPARAM level, LPARAM) -> LRESULT {
        // Level 100 posts nothing, which ends the recursion.
        if (level < depth) {
            PostMessageA(self, WM_USER, level + 1, 0);
            MSG nested;
            if (PeekMessageA(&nested, self, 0, 0, PM_REMOVE)) DispatchMessageA(&nested);
        }
        // Reached only after the nested dispatch has returned, so level 100 is added first and
        // level 1 last: returned[0] is 100 and returned[99] is 1, matching depth - i.
        returned.push_back(level);
        return 0;
    };
    PostMessageA(window, WM_USER, 1, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&message);
    ASSERT_EQ(returned.size(), depth);
    for (WPARAM i = 0; i < depth; ++i) EXPECT_EQ(returned[i], depth - i);
    EXPECT_EQ(StandInPendingMessages(), 0);
}

TEST_F(WindowTest, ProcedureThatDrainsTheQueueLeavesNothingForTheOuterLoop) {
    HWND window = NewWindow();
    behaviour = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        // DrainQueue removes messages without dispatching them. WM_USER + 1 and the thread message
        // are therefore discarded unseen, and the outer loop ends after one pass with one
        // delivery.
        if (message == WM_USER) DrainQueue();
        return 0;
    };
    PostMessageA(window, WM_USER, 0, 0);
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(nullptr, WM_USER + 2, 0, 0);
    MSG message;
    int dispatched = 0;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
        ++dispatched;
    }
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(deliveries.size(), 1u);
}

TEST(DefaultProcedure, AnswersZero) {
    // RecordingProcedure falls back on this function when no behaviour is set, so 0 is also what a
    // dispatch to a plain recorder window answers for such a message.
    EXPECT_EQ(DefWindowProcA(nullptr, WM_CLOSE, 1, 2), 0);
}

}  // namespace
}  // namespace user_kernel_test
