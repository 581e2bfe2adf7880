// The history's internals without a host: the text forms taken from host
// strings, the list operations on a missing list, and the checker that the
// other suites read the blocks back with, which must refuse a broken chain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "html/history_class.h"
#include "html/history_list.h"
#include "html/host_string.h"
#include "html/html_viewer.h"
#include "html/page_request.h"
#include "platform/memory_manager.h"
#include "tests/html/morvane_fixture.h"

namespace morvane_test {
namespace {

using morvane::CountedText;
using morvane::HistoryEntryLinks;
using morvane::HistoryList;

// --- Text forms ------------------------------------------------------------------

struct TextCase {
    const char *name;
    std::string bytes;  // the string's buffer: count byte, characters, zero byte
    // When false, the string object exists but its buffer pointer is null, which is a different
    // case from a nil string.
    bool hasBuffer;
    // Null has two effects: without a buffer the address must come back null, while with one the
    // address is not compared at all.
    const char *expectAddress;  // null: no address
    // A std::string rather than a C string, because a title may contain zero bytes.
    std::string expectTitle;
};

// Lengths are spelled out because the literals contain zero bytes: in Plain, 7 is the count byte,
// five characters and the closing zero. The literal with "ab" is split after \x05, or the letters
// would be read as more hex digits of the escape. A count byte of 255 does not settle the title's
// length: 300 characters give a title of 255, but 20 characters give one of 20.
const TextCase kTextCases[] = {
    {"Plain", std::string("\x05hello\0", 7), true, "hello", "hello"},
    {"Empty", std::string("\x00\0", 2), true, "", ""},
    {"CountOf255ForALongerString", "\xFF" + std::string(300, 'x') + std::string(1, '\0'), true,
     nullptr, std::string(255, 'x')},
    // The count byte is the title's length; the address ends at the first zero.
    {"ZeroByteAmongTheCharacters",
     std::string("\x05"
                 "ab\0cd\0",
                 7),
     true, "ab", std::string("ab\0cd", 5)},
    {"LongStringEndsAtItsZeroByte", "\xFF" + std::string(20, 'x') + std::string(1, '\0'), true,
     nullptr, std::string(20, 'x')},
    {"NoBuffer", "", false, nullptr, ""},
};

class TextFormTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFormTest, ReadsNoFurtherThanTheString) {
    const TextCase &c = GetParam();
    // The buffer lives in a block of its own size, so a read past its end is
    // caught by AddressSanitizer.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[c.bytes.size() + 1]);
    std::memcpy(buffer.get(), c.bytes.data(), c.bytes.size());
    // The object only points at the buffer, which has to outlive both reads below.
    HostStringObject object{0, c.hasBuffer ? buffer.get() : nullptr};

    const char *address = morvane::ZeroTerminatedText(&object);
    if (!c.hasBuffer) {
        EXPECT_EQ(address, nullptr);
    } else if (c.expectAddress != nullptr) {
        EXPECT_STREQ(address, c.expectAddress);
    }
    const CountedText title = morvane::CountedTextOf(&object);
    // Required even without a buffer, so that callers can use the pointer with a count of 0 and
    // need no null check.
    ASSERT_NE(title.chars, nullptr);
    // Built from pointer and count, so the zero byte inside "ab\0cd" is compared too and all five
    // bytes must match.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(title.chars), title.count), c.expectTitle);
}

INSTANTIATE_TEST_SUITE_P(Strings, TextFormTest, ::testing::ValuesIn(kTextCases), CaseName{});

TEST(TextForm, NilStringIsNoAddressAndAnEmptyTitle) {
    EXPECT_EQ(morvane::ZeroTerminatedText(nullptr), nullptr);
    const CountedText title = morvane::CountedTextOf(nullptr);
    EXPECT_EQ(title.count, 0);
    EXPECT_NE(title.chars, nullptr);
    // Zero length gives a nil string whether the text pointer is null or points at an empty text.
    EXPECT_EQ(morvane::MakeHostString(nullptr, 0), nullptr);
    EXPECT_EQ(morvane::MakeHostString("", 0), nullptr);
}

// --- No instance ------------------------------------------------------------------

// A host never calls with a nil instance; if one did, every function answers
// its neutral value and touches nothing.
TEST(NilInstance, EveryFunctionAnswersNeutrallyWithoutAnInstance) {
    namespace history = morvane::history_zqt;
    namespace viewer = morvane::html_viewer_zqt;
    const int32_t blocks = BlocksLiveCount();
    history::Constructor(nullptr);
    history::AddToHistory(nullptr, nullptr, nullptr);
    EXPECT_EQ(history::InHistory(nullptr, nullptr), 0);
    EXPECT_EQ(history::CanGoBack(nullptr), 0);
    EXPECT_EQ(history::CanGoForward(nullptr), 0);
    EXPECT_EQ(history::CanGoHome(nullptr), 0);
    EXPECT_EQ(history::GoBack(nullptr), nullptr);
    EXPECT_EQ(history::GoForward(nullptr), nullptr);
    EXPECT_EQ(history::GoHome(nullptr), nullptr);
    history::Release(nullptr);
    morvane::page_request_zqt::Release(nullptr);
    viewer::Initialise(nullptr);
    viewer::Paint(nullptr, nullptr);
    viewer::Open(nullptr);
    viewer::Close(nullptr);
    // The template argument names the ViewerData field to store into, so one instance of each
    // setter template stands for the integer and flag properties.
    viewer::StoreInteger<&morvane::ViewerData::scrollbarH>(nullptr, 0, 1);
    viewer::StoreFlag<&morvane::ViewerData::drawBorder>(nullptr, 8, 1);
    EXPECT_EQ(BlocksLiveCount(), blocks);
}

// --- The list on its own ----------------------------------------------------------

class HistoryListTest : public ::testing::Test {
  protected:
    // With relocation on, an address taken from a dereferenced handle goes stale at the next
    // allocation, so list code that keeps one too long shows up here. Old faults are cleared so
    // that the report in TearDown speaks for this test alone.
    void SetUp() override {
        BlocksSetRelocating(1);
        BlocksClearFaults();
        blocksAtStart_ = BlocksLiveCount();
    }
    void TearDown() override {
        // The switch outlives the fixture, so it is turned off again for tests that do not expect
        // moving blocks.
        BlocksSetRelocating(0);
        // Holds only if the test has disposed of its list, with the entries, and of any address
        // copy it was handed.
        EXPECT_EQ(BlocksLiveCount(), blocksAtStart_);
        EXPECT_STREQ(BlocksFaultReport(), "");
    }

    // The count is a single byte, so the text may have at most 255 characters. The characters are
    // not copied; the result points into the caller's text.
    static CountedText Title(const char *text) {
        return CountedText{static_cast<uint8_t>(std::strlen(text)),
                           reinterpret_cast<const unsigned char *>(text)};
    }

    // A list of A, B, C with C current.
    static Handle ListOfThree() {
        // The caller owns the list and must dispose of it. Failures are reported with EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        Handle list = morvane::NewHistoryList();
        for (const char *address : {"A", "B", "C"}) {
            EXPECT_EQ(morvane::AddHistoryEntry(list, address, Title("t")), noErr);
        }
        return list;
    }

  private:
    int32_t blocksAtStart_ = 0;
};

TEST_F(HistoryListTest, MissingListAnswersNothingAndAllocatesNothing) {
    // Counting calls is stricter than counting live blocks: a block allocated and freed again
    // would leave the live count unchanged.
    const int32_t calls = BlocksAllocationCalls();
    EXPECT_EQ(morvane::AddHistoryEntry(nullptr, "A", Title("t")), paramErr);
    EXPECT_FALSE(morvane::HistoryContains(nullptr, "A"));
    EXPECT_FALSE(morvane::HistoryCanGoBack(nullptr));
    EXPECT_FALSE(morvane::HistoryCanGoForward(nullptr));
    EXPECT_FALSE(morvane::HistoryCanGoHome(nullptr));
    // A non-null marker that is never dereferenced; finding null afterwards proves that the failed
    // walk cleared it.
    Handle copy = reinterpret_cast<Handle>(1);
    EXPECT_EQ(morvane::WalkHistory(nullptr, morvane::HistoryWalk::Home, &copy),
              morvane::kNoSuchEntry);
    EXPECT_EQ(copy, nullptr);
    morvane::DisposeHistoryList(nullptr);
    EXPECT_EQ(BlocksAllocationCalls(), calls);
}

// An entry is one block of exactly its links and its two texts: with 32-bit
// handles, address length + title length + 10 bytes.
TEST_F(HistoryListTest, EntryBlockIsItsLinksAndItsTexts) {
    Handle list = morvane::NewHistoryList();
    ASSERT_EQ(morvane::AddHistoryEntry(list, "http://a/", Title("Page")), noErr);
    Handle entry = reinterpret_cast<morvane::HistoryList *>(*list)->first;
    ASSERT_NE(entry, nullptr);
    const Size expected = static_cast<Size>(2 * sizeof(Handle) + 9 + 1 + 1 + 4);
    EXPECT_EQ(GetHandleSize(entry), expected);
#if INTPTR_MAX == INT32_MAX
    // With four-byte handles the two links take 8 bytes, so the block is 8 + 9 + 1 + 1 + 4 = 23.
    EXPECT_EQ(GetHandleSize(entry), 9 + 4 + 10);
    EXPECT_EQ(GetHandleSize(list), 12);
#endif
    morvane::DisposeHistoryList(list);
}

TEST_F(HistoryListTest, WalkWithoutAPlaceForTheCopyChangesNothing) {
    Handle list = ListOfThree();
    EXPECT_EQ(morvane::WalkHistory(list, morvane::HistoryWalk::Back, nullptr), paramErr);
    // Index 2 is C, the entry that was current before the call; a walk that moved before checking
    // its arguments would leave 1.
    EXPECT_EQ(morvane::ReadHistory(list)->current, 2);
    morvane::DisposeHistoryList(list);
}

TEST_F(HistoryListTest, WalkHandsBackACopyOfTheAddress) {
    Handle list = ListOfThree();
    Handle copy = nullptr;
    ASSERT_EQ(morvane::WalkHistory(list, morvane::HistoryWalk::Back, &copy), noErr);
    ASSERT_NE(copy, nullptr);
    // One character and its zero byte, with no links or title.
    EXPECT_EQ(GetHandleSize(copy), 2);
    EXPECT_STREQ(*copy, "B");
    // The copy is a block of its own that belongs to the caller; disposing of the list does not
    // free it.
    DisposeHandle(copy);
    morvane::DisposeHistoryList(list);
}

// The reference points into the block itself and is good only until the next allocation may move
// it, so fetch it anew after any call that allocates. The same goes for EntryLinks.
HistoryList &Links(Handle list) {
    return *reinterpret_cast<HistoryList *>(*list);
}

HistoryEntryLinks &EntryLinks(Handle entry) {
    return *reinterpret_cast<HistoryEntryLinks *>(*entry);
}

// The second entry of a list of three.
Handle Middle(Handle list) {
    return EntryLinks(Links(list).first).next;
}

struct CorruptionCase {
    const char *name;
    // Damages the list in place. It may change only the list's own links, the entries' links and
    // the middle entry's title count, since the test restores nothing else.
    void (*corrupt)(Handle list);
};

// Each case breaks one rule that ReadHistory checks. CurrentOutsideTheChain uses the list's own
// handle, a real block that is no entry. Cycle links C back to A, so the checker has to stop by
// itself. EntryOfTheWrongSize skips the links and the two bytes of "B" to reach the title's count
// and raises it from 1 to 9, eight more characters than the block holds.
const CorruptionCase kCorruptions[] = {
    {"BrokenBackLink", [](Handle list) { EntryLinks(Middle(list)).previous = nullptr; }},
    {"LastIsNotTheEndOfTheChain", [](Handle list) { Links(list).last = Middle(list); }},
    {"CurrentOutsideTheChain", [](Handle list) { Links(list).current = list; }},
    {"Cycle", [](Handle list) { EntryLinks(Links(list).last).next = Links(list).first; }},
    {"EmptyChainWithACurrentEntry",
     [](Handle list) { Links(list).first = Links(list).last = nullptr; }},
    {"EntryOfTheWrongSize",
     [](Handle list) { *(*Middle(list) + sizeof(HistoryEntryLinks) + 2) = 9; }},
};

class HistoryCheckerTest : public HistoryListTest,
                           public ::testing::WithParamInterface<CorruptionCase> {};

TEST_P(HistoryCheckerTest, RefusesAChainThatIsNotWellFormed) {
    Handle list = ListOfThree();
    // The list must be accepted while intact, or the refusal below would prove nothing about the
    // corruption.
    ASSERT_TRUE(morvane::ReadHistory(list).has_value());
    // Everything the corruption may touch, to put back before the blocks go.
    const Handle entries[] = {Links(list).first, Middle(list), Links(list).last};
    // Saved by value along with the entry handles, because after the corruption the chain may no
    // longer lead to its entries: one case clears first and last.
    const HistoryList savedList = Links(list);
    HistoryEntryLinks savedLinks[3];
    // The count byte lies behind the links, so savedLinks does not cover it.
    char savedTitleCount = *(*entries[1] + sizeof(HistoryEntryLinks) + 2);
    for (int i = 0; i < 3; ++i) savedLinks[i] = EntryLinks(entries[i]);

    GetParam().corrupt(list);
    EXPECT_FALSE(morvane::ReadHistory(list).has_value());

    // The list's links and those of all three entries are put back whichever case ran, so disposal
    // can follow the whole chain and TearDown finds no block left over.
    Links(list) = savedList;
    for (int i = 0; i < 3; ++i) EntryLinks(entries[i]) = savedLinks[i];
    *(*entries[1] + sizeof(HistoryEntryLinks) + 2) = savedTitleCount;
    // Confirms the repair before disposal walks the chain.
    ASSERT_TRUE(morvane::ReadHistory(list).has_value());
    morvane::DisposeHistoryList(list);
}

INSTANTIATE_TEST_SUITE_P(Corruptions, HistoryCheckerTest, ::testing::ValuesIn(kCorruptions),
                         CaseName{});

}  // namespace
}  // namespace morvane_test
