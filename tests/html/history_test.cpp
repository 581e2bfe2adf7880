// HistoryZQT through the host: scripted walks through the history, the
// release of its blocks, and what it does when memory or the host fails it.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/html/morvane_fixture.h"

namespace morvane_test {
namespace {

// Size of a pointer, in the signed type the live byte counts use. An entry holds two of these, 16
// bytes with 8-byte pointers.
constexpr int32_t kHandle = static_cast<int32_t>(sizeof(void *));

// --- Scripted scenarios ---------------------------------------------------------

enum class Op {
    Add,           // AddToHistory(text, title)
    AddNil,        // AddToHistory(nil, nil)
    InHistory,     // InHistory(text) answers flag
    InHistoryNil,  // InHistory(nil) answers flag
    CanGoBack,
    CanGoForward,
    CanGoHome,
    GoBack,  // answers address (none: no string)
    GoForward,
    GoHome,
    Holds,  // the blocks hold `entries`, the current one at `current`
};

// One scripted action with what it should answer. Run reads only the members its op needs. The
// factories below fill the members by position, so reordering or inserting one changes what they
// set.
struct Step {
    Op op;
    std::string text;
    // None means that the walk answers no string, which is not the same as an engaged empty
    // string: the two compare unequal.
    std::optional<std::string> address;
    bool flag = false;
    std::vector<std::string> entries;
    // Zero-based, counted from the oldest entry; -1 is the position of a history without entries.
    int current = -1;
};

Step Add(std::string address) {
    return {Op::Add, std::move(address)};
}
Step AddNil() {
    return {Op::AddNil};
}
Step In(std::string address, bool expected) {
    return {Op::InHistory, std::move(address), std::nullopt, expected};
}
Step InNil() {
    return {Op::InHistoryNil};
}
Step CanBack(bool expected) {
    return {Op::CanGoBack, "", std::nullopt, expected};
}
Step CanForward(bool expected) {
    return {Op::CanGoForward, "", std::nullopt, expected};
}
Step CanHome(bool expected) {
    return {Op::CanGoHome, "", std::nullopt, expected};
}
Step Back(std::optional<std::string> expected) {
    return {Op::GoBack, "", std::move(expected)};
}
Step Forward(std::optional<std::string> expected) {
    return {Op::GoForward, "", std::move(expected)};
}
Step Home(std::optional<std::string> expected) {
    return {Op::GoHome, "", std::move(expected)};
}
// Lists the entries oldest first, so Holds({"A", "B", "C"}, 1) says that B is current and C still
// lies ahead of it.
Step Holds(std::vector<std::string> entries, int current) {
    return {Op::Holds, "", std::nullopt, false, std::move(entries), current};
}

const auto kNone = std::nullopt;

struct ScenarioCase {
    const char *name;
    std::vector<Step> steps;
};

// Each script starts on a fresh history. After Add A, B and C the position is 2; two Backs take it
// to 0, and Add D there drops B and C, leaving {A, D} at 1. With the empty address in the middle,
// Back from B answers none yet moves to 1, so the next Back answers A.
const ScenarioCase kScenarios[] = {
    {"NewHistoryHasNowhereToGo",
     {CanBack(false), CanForward(false), CanHome(false), Back(kNone), Forward(kNone), Home(kNone),
      In("A", false), Holds({}, -1)}},
    {"ThreeVisitsWalkBackAndForward",
     {Add("A"), Add("B"), Add("C"), CanBack(true), CanForward(false), CanHome(true), Back("B"),
      Back("A"), CanBack(false), CanHome(false), CanForward(true), Forward("B"),
      Holds({"A", "B", "C"}, 1)}},
    {"VisitAfterGoingBackDropsTheNewerEntries",
     {Add("A"), Add("B"), Add("C"), Back("B"), Back("A"), Add("D"), Holds({"A", "D"}, 1),
      Forward(kNone), In("C", false), In("B", false), In("A", true), In("D", true), Back("A")}},
    {"VisitAfterGoingHomeKeepsOnlyTheOldest",
     {Add("A"), Add("B"), Add("C"), Home("A"), Add("E"), Holds({"A", "E"}, 1)}},
    {"DuplicateVisitsAreTwoEntries",
     {Add("A"), Add("A"), Holds({"A", "A"}, 1), Back("A"), CanBack(false), CanForward(true)}},
    {"InHistoryComparesBytesExactly",
     {Add("http://Example.com/x"), In("http://example.com/x", false),
      In("http://Example.com/x", true), In("http://Example.com/", false),
      In("http://Example.com/x/", false), InNil()}},
    {"GoHomeFromTheOldestEntryAnswersItAgain",
     {Add("A"), Add("B"), Back("A"), CanHome(false), Home("A"), Home("A"), Holds({"A", "B"}, 0)}},
    {"GoHomeFromTheMiddle",
     {Add("A"), Add("B"), Add("C"), Back("B"), Home("A"), CanForward(true), Forward("B")}},
    {"WalksWithoutATargetChangeNothing",
     {Add("A"), Back(kNone), Forward(kNone), Holds({"A"}, 0), Add("B"), Forward(kNone),
      CanBack(true), Holds({"A", "B"}, 1)}},
    {"EmptyAddressIsReachedButAnswersNoString",
     {Add("A"), Add(""), Add("B"), Back(kNone), Holds({"A", "", "B"}, 1), CanBack(true), Back("A"),
      Forward(kNone), Forward("B"), In("", true)}},
    {"NilAddressAddsNothing",
     {AddNil(), Holds({}, -1), CanHome(false), Add("A"), AddNil(), Holds({"A"}, 0), InNil()}},
    {"SingleEntryCannotGoHome", {Add("A"), CanHome(false), CanBack(false), Home("A")}},
};

class HistoryScenarioTest : public MorvaneTest, public ::testing::WithParamInterface<ScenarioCase> {
  protected:
    // The switch has no default, so a new Op needs its own case here or its steps pass without
    // checking anything. Failures are non-fatal, and the remaining steps still run.
    void Run(void *history, const Step &step) {
        emulator::Host &h = host();
        switch (step.op) {
            case Op::Add:
                h.Call(history, "AddToHistory", {Text(step.text), Text("title of " + step.text)});
                break;
            case Op::AddNil:
                h.Call(history, "AddToHistory", {NilString(), NilString()});
                break;
            case Op::InHistory:
                EXPECT_EQ(Flag(h.Call(history, "InHistory", {Text(step.text)})), step.flag);
                break;
            case Op::InHistoryNil:
                EXPECT_EQ(Flag(h.Call(history, "InHistory", {NilString()})), false);
                break;
            case Op::CanGoBack:
                EXPECT_EQ(Flag(h.Call(history, "CanGoBack")), step.flag);
                break;
            case Op::CanGoForward:
                EXPECT_EQ(Flag(h.Call(history, "CanGoForward")), step.flag);
                break;
            case Op::CanGoHome:
                EXPECT_EQ(Flag(h.Call(history, "CanGoHome")), step.flag);
                break;
            case Op::GoBack:
                EXPECT_EQ(TakeString(h.Call(history, "GoBack")), step.address);
                break;
            case Op::GoForward:
                EXPECT_EQ(TakeString(h.Call(history, "GoForward")), step.address);
                break;
            case Op::GoHome:
                EXPECT_EQ(TakeString(h.Call(history, "GoHome")), step.address);
                break;
            case Op::Holds: {
                morvane::HistorySnapshot snapshot = Snapshot(history);
                std::vector<std::string> addresses;
                for (const auto &entry : snapshot.entries) addresses.push_back(entry.address);
                EXPECT_EQ(addresses, step.entries);
                EXPECT_EQ(snapshot.current, step.current);
                break;
            }
        }
    }
};

TEST_P(HistoryScenarioTest, AnswersEveryStepAsExpected) {
    void *history = NewHistory();
    const std::vector<Step> &steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        // Failures inside Run point at the same few source lines whatever the step; the trace
        // tells which one it was, counted from 1.
        SCOPED_TRACE("step " + std::to_string(i + 1));
        Run(history, steps[i]);
    }
    Destroy(history);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HistoryScenarioTest, ::testing::ValuesIn(kScenarios),
                         CaseName{});

// --- What an entry stores -------------------------------------------------------

struct EntryCase {
    const char *name;
    std::string address;
    std::optional<std::string> title;  // none: a nil title
    std::string storedTitle;
};

// The long title is 200 bytes of a and 200 of b; the first 255 are all of the a's and 55 of the
// b's. Texts with a zero byte are built with an explicit length, because the constructor from a
// plain literal would stop at the zero and keep only ab.
const EntryCase kEntryCases[] = {
    {"ShortTexts", "http://a.example/", "A page", "A page"},
    {"NilTitleIsEmpty", "http://b.example/", std::nullopt, ""},
    {"EmptyTitle", "http://c.example/", "", ""},
    {"EmptyAddress", "", "no address", "no address"},
    {"TitleOf255Bytes", "x", std::string(255, 't'), std::string(255, 't')},
    {"LongTitleKeepsItsFirst255Bytes", "y", std::string(200, 'a') + std::string(200, 'b'),
     std::string(200, 'a') + std::string(55, 'b')},
    {"LongAddress", std::string(5000, 'u'), "t", "t"},
    {"HighBytesAreKept", "http://\xC3\xA9t\xC3\xA9.example/", "\xFF\x80", "\xFF\x80"},
    // The count byte is the length: a zero byte is one of the characters.
    {"TitleWithAZeroByteKeepsEveryByte", "z", std::string("ab\0cd", 5), std::string("ab\0cd", 5)},
    {"TitleOf254BytesWithAZeroByte", "w", std::string("ab\0", 3) + std::string(251, 'c'),
     std::string("ab\0", 3) + std::string(251, 'c')},
};

class HistoryEntryTest : public MorvaneTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(HistoryEntryTest, OneBlockSizedExactlyForItsTexts) {
    const EntryCase &c = GetParam();
    void *history = NewHistory();
    // Taken after NewHistory, so the list block is already counted and the differences below
    // belong to the entry alone.
    const int32_t bytesBefore = blocks().LiveBytes();
    const int32_t blocksBefore = blocks().LiveCount();
    host().Call(history, "AddToHistory",
                {Text(c.address), c.title ? Value{Text(*c.title)} : NilString()});
    EXPECT_EQ(blocks().LiveCount(), blocksBefore + 1);
    // The block holds two pointer-sized fields, the address plus one byte, and the title plus its
    // count byte. For address y and its 400-byte title, 8-byte pointers give 16 + 1 + 1 + 1 + 255
    // = 274: the cut title counts, not the one passed in.
    EXPECT_EQ(blocks().LiveBytes() - bytesBefore,
              2 * kHandle + static_cast<int32_t>(c.address.size()) + 1 + 1 +
                  static_cast<int32_t>(c.storedTitle.size()));
    morvane::HistorySnapshot snapshot = Snapshot(history);
    ASSERT_EQ(snapshot.entries.size(), 1u);
    EXPECT_EQ(snapshot.entries[0].address, c.address);
    EXPECT_EQ(snapshot.entries[0].title, c.storedTitle);
    EXPECT_EQ(Flag(host().Call(history, "InHistory", {Text(c.address)})), true);
    // With a single entry GoHome answers that entry itself. An empty address is stored and found
    // by InHistory, yet comes back as no string, hence the two expected answers.
    EXPECT_EQ(TakeString(host().Call(history, "GoHome")),
              c.address.empty() ? std::nullopt : std::optional<std::string>(c.address));
    Destroy(history);
}

INSTANTIATE_TEST_SUITE_P(Entries, HistoryEntryTest, ::testing::ValuesIn(kEntryCases), CaseName{});

// --- Release --------------------------------------------------------------------

class HistoryReleaseTest : public MorvaneTest {
  protected:
    // Leaves C current. The helper returns a pointer, so it can only use EXPECT: the ASSERT macros
    // return without a value and do not compile here.
    void *HistoryOfThree() {
        void *history = NewHistory();
        for (const char *address : {"A", "B", "C"}) {
            host().Call(history, "AddToHistory", {Text(address), Text("t")});
        }
        EXPECT_EQ(blocks().LiveCount(), blocksAtStart() + 4) << "the list and three entries";
        return history;
    }
};

TEST_F(HistoryReleaseTest, CloseThenDestructionFreesEachBlockOnce) {
    void *history = HistoryOfThree();
    host().Call(history, "Close");
    EXPECT_EQ(blocks().LiveCount(), blocksAtStart());
    EXPECT_EQ(ListOf(history), nullptr);
    host().Call(history, "Close");  // a second Close finds nothing to free
    Destroy(history);
    // Read last, so that it covers both Close calls and the destruction. A live count back at its
    // start would not by itself show a block released twice.
    EXPECT_EQ(blocks().Faults(), 0) << blocks().FaultReport();
}

TEST_F(HistoryReleaseTest, DestructionAloneFreesEveryBlock) {
    // No Close first: the list and the entries must go with the history itself.
    Destroy(HistoryOfThree());
    EXPECT_EQ(blocks().LiveCount(), blocksAtStart());
}

TEST_F(HistoryReleaseTest, DroppedEntriesAreFreedAtOnce) {
    void *history = HistoryOfThree();
    EXPECT_EQ(TakeString(host().Call(history, "GoHome")), "A");
    // GoHome made A current, so this visit drops B and C and adds D: 4 - 2 + 1 = 3 blocks. The
    // count is taken before Destroy, which would free them anyway.
    host().Call(history, "AddToHistory", {Text("D"), Text("t")});
    EXPECT_EQ(blocks().LiveCount(), blocksAtStart() + 3) << "the list, A and D";
    Destroy(history);
}

// A history without its list block: closed, or never given one.  Every
// method answers false or none and nothing is allocated or touched.
struct ClosedCase {
    const char *name;
    bool failTheListBlock;  // otherwise: Close
};

const ClosedCase kClosedCases[] = {{"AfterClose", false}, {"WithoutAListBlock", true}};

class ClosedHistoryTest : public HistoryReleaseTest,
                          public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedHistoryTest, AnswersFalseOrNoneAndAllocatesNothing) {
    void *history = nullptr;
    if (GetParam().failTheListBlock) {
        // Armed before construction, so the refused allocation is the list block. It is cleared
        // afterwards, so that no leftover refusal can be the reason why AddToHistory stores
        // nothing.
        blocks().FailNthAllocation(1);
        history = NewHistory();
        blocks().ClearFailures();
    } else {
        history = HistoryOfThree();
        host().Call(history, "Close");
    }
    ASSERT_EQ(ListOf(history), nullptr);
    // Counts calls rather than live blocks, so a block allocated and freed again would show too.
    // The baseline comes after the setup because the two setups allocate different amounts.
    const int32_t calls = blocks().AllocationCalls();
    host().Call(history, "AddToHistory", {Text("A"), Text("t")});
    EXPECT_FALSE(Flag(host().Call(history, "InHistory", {Text("A")})));
    EXPECT_FALSE(Flag(host().Call(history, "CanGoBack")));
    EXPECT_FALSE(Flag(host().Call(history, "CanGoForward")));
    EXPECT_FALSE(Flag(host().Call(history, "CanGoHome")));
    EXPECT_EQ(TakeString(host().Call(history, "GoBack")), std::nullopt);
    EXPECT_EQ(TakeString(host().Call(history, "GoForward")), std::nullopt);
    EXPECT_EQ(TakeString(host().Call(history, "GoHome")), std::nullopt);
    EXPECT_EQ(blocks().AllocationCalls(), calls);
    EXPECT_EQ(blocks().LiveCount(), blocksAtStart());
    Destroy(history);
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedHistoryTest, ::testing::ValuesIn(kClosedCases), CaseName{});

// --- Failures -------------------------------------------------------------------

class HistoryFailureTest : public MorvaneTest {
  protected:
    // A, B, C with B current.
    void *HistoryOnB() {
        void *history = NewHistory();
        for (const char *address : {"A", "B", "C"}) {
            host().Call(history, "AddToHistory", {Text(address), Text("t")});
        }
        // From the middle entry every walk has a target: A for GoBack and GoHome, C for GoForward.
        // A visit made here would drop C, so a lost entry shows up as well.
        EXPECT_EQ(TakeString(host().Call(history, "GoBack")), "B");
        return history;
    }

    // Compares with the state HistoryOnB leaves. A failed ASSERT ends only this helper, and the
    // calling test carries on.
    void ExpectUntouched(void *history) {
        morvane::HistorySnapshot snapshot = Snapshot(history);
        ASSERT_EQ(snapshot.entries.size(), 3u);
        EXPECT_EQ(snapshot.entries[2].address, "C");
        EXPECT_EQ(snapshot.current, 1);
    }
};

TEST_F(HistoryFailureTest, VisitWithoutMemoryAddsAndDropsNothing) {
    void *history = HistoryOnB();
    // Armed after the setup, whose own allocations would otherwise use it up; now the block for D
    // is refused. C must survive, so the new block has to be obtained before the newer entries are
    // dropped.
    blocks().FailNthAllocation(1);
    host().Call(history, "AddToHistory", {Text("D"), Text("t")});
    ExpectUntouched(history);
    EXPECT_FALSE(Flag(host().Call(history, "InHistory", {Text("D")})));
    Destroy(history);
}

TEST_F(HistoryFailureTest, VisitTooLargeForTheZoneAddsAndDropsNothing) {
    void *history = HistoryOnB();
    // Leaves 100 bytes for an address of 200, so the entry cannot fit. Dropping C first would not
    // help: its block has 16 + 1 + 1 + 1 + 1 = 20 bytes with 8-byte pointers.
    blocks().SetZoneLimit(blocks().LiveBytes() + 100);
    host().Call(history, "AddToHistory", {Text(std::string(200, 'z')), Text("t")});
    ExpectUntouched(history);
    Destroy(history);
}

struct WalkFailureCase {
    const char *name;
    const char *walk;
};

const WalkFailureCase kWalkFailures[] = {
    {"GoBack", "GoBack"}, {"GoForward", "GoForward"}, {"GoHome", "GoHome"}};

class WalkFailureTest : public HistoryFailureTest,
                        public ::testing::WithParamInterface<WalkFailureCase> {};

TEST_P(WalkFailureTest, FailedCopyAnswersNoneAndStaysOnTheCurrentEntry) {
    void *history = HistoryOnB();
    // The next allocation is the walk's copy of the target address. It has to succeed before the
    // position changes, otherwise the caller would get no address and yet stand on another entry.
    blocks().FailNthAllocation(1);
    EXPECT_EQ(TakeString(host().Call(history, GetParam().walk)), std::nullopt);
    ExpectUntouched(history);
    // The refusal was for one allocation only, so the same walk now succeeds. It runs after
    // ExpectUntouched because it moves the position.
    EXPECT_NE(TakeString(host().Call(history, GetParam().walk)), std::nullopt) << "memory is back";
    Destroy(history);
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkFailureTest, ::testing::ValuesIn(kWalkFailures), CaseName{});

TEST_F(MorvaneTest, WalkWithoutStringsFromTheHostStillMoves) {
    // The history can copy the address, but the host has no function to build a string from it.
    // Unlike a failed copy, this does not hold the walk back: none is answered and A becomes
    // current.
    Load(emulator::HostOptions{.unresolved = {"TORVBuildString"}});
    void *history = NewHistory();
    host().Call(history, "AddToHistory", {Text("A"), Text("t")});
    host().Call(history, "AddToHistory", {Text("B"), Text("t")});
    EXPECT_EQ(TakeString(host().Call(history, "GoBack")), std::nullopt);
    EXPECT_FALSE(Flag(host().Call(history, "CanGoBack"))) << "the walk moved";
    EXPECT_TRUE(Flag(host().Call(history, "CanGoForward")));
    // The list, A and B make three; an address copy left behind by GoBack would make four.
    EXPECT_EQ(blocks().LiveCount(), blocksAtStart() + 3) << "the address copy was freed";
    Destroy(history);
}

TEST_F(MorvaneTest, WalkAnswersAMacRomanStringForTheCaller) {
    void *history = NewHistory();
    host().Call(history, "AddToHistory", {Text("A"), Text("t")});
    // Kept as the raw value instead of going through TakeString, because the encoding has to be
    // asked of the string itself while it is alive.
    Value result = host().Call(history, "GoHome");
    ASSERT_TRUE(std::holds_alternative<HostString>(result));
    HostString s = std::get<HostString>(result);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(emulator::Host::Text(s), "A");
    EXPECT_EQ(host().StringEncoding(s), 0u);
    const auto &asked = host().ResolvedNames();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "TORVSetStringEncoding"), asked.end());
    // The answered string belongs to the caller, here the test, and is released after its last
    // use.
    host().ReleaseString(s);
    Destroy(history);
}

}  // namespace
}  // namespace morvane_test
