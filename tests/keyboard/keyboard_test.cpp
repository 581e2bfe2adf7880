// The keyboard snapshot against the key table as the host documents it,
// through the platform's key table, as a game would see it.
#include "sprite/keyboard.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "platform/stand_in_control.h"
#include "tests/support/case_name.h"

namespace {

using kestrune::KeyMapTest;
using kestrune::TakeKeyboardSnapshot;

// One bit for each host code from 0 to 255, which makes 256 / 8 = 32 bytes.
constexpr int keyMapBytes = kestrune::keyMapBytes;

using testing_support::CaseName;

// Pairs a key's host code, which numbers its bit in the snapshot, with the Windows virtual key
// that reports it. Host codes are unique in the table but virtual keys are not: Return (36) and
// KeypadEnter (76) both have 0x0D.
struct KeyCase {
    const char *name;
    int32_t hostCode;
    int virtualKey;
};

// Written out again from the host's documentation rather than taken from the
// engine, so that a mistyped row of the engine's table shows up here.
const KeyCase documentedKeys[] = {
    {"A", 0, 'A'},
    {"S", 1, 'S'},
    {"D", 2, 'D'},
    {"F", 3, 'F'},
    {"H", 4, 'H'},
    {"G", 5, 'G'},
    {"Z", 6, 'Z'},
    {"X", 7, 'X'},
    {"C", 8, 'C'},
    {"V", 9, 'V'},
    {"B", 11, 'B'},
    {"Q", 12, 'Q'},
    {"W", 13, 'W'},
    {"E", 14, 'E'},
    {"R", 15, 'R'},
    {"Y", 16, 'Y'},
    {"T", 17, 'T'},
    {"O", 31, 'O'},
    {"U", 32, 'U'},
    {"I", 34, 'I'},
    {"P", 35, 'P'},
    {"L", 37, 'L'},
    {"J", 38, 'J'},
    {"K", 40, 'K'},
    {"N", 45, 'N'},
    {"M", 46, 'M'},
    {"Digit1", 18, '1'},
    {"Digit2", 19, '2'},
    {"Digit3", 20, '3'},
    {"Digit4", 21, '4'},
    {"Digit6", 22, '6'},
    {"Digit5", 23, '5'},
    {"Digit9", 25, '9'},
    {"Digit7", 26, '7'},
    {"Digit8", 28, '8'},
    {"Digit0", 29, '0'},
    {"F1", 122, 0x70},
    {"F2", 120, 0x71},
    {"F3", 99, 0x72},
    {"F4", 118, 0x73},
    {"F5", 96, 0x74},
    {"F6", 97, 0x75},
    {"F7", 98, 0x76},
    {"F8", 100, 0x77},
    {"F9", 101, 0x78},
    {"F10", 109, 0x79},
    {"F11", 103, 0x7A},
    {"F12", 111, 0x7B},
    {"F13", 105, 0x7C},
    {"F14", 107, 0x7D},
    {"F15", 113, 0x7E},
    {"Keypad0", 82, 0x60},
    {"Keypad1", 83, 0x61},
    {"Keypad2", 84, 0x62},
    {"Keypad3", 85, 0x63},
    {"Keypad4", 86, 0x64},
    {"Keypad5", 87, 0x65},
    {"Keypad6", 88, 0x66},
    {"Keypad7", 89, 0x67},
    {"Keypad8", 91, 0x68},
    {"Keypad9", 92, 0x69},
    {"Escape", 53, 0x1B},
    {"GraveAccent", 50, 0xC0},
    {"Minus", 27, 0xBD},
    {"Equals", 24, 0xBB},
    {"Space", 49, 0x20},
    {"Backspace", 51, 0x08},
    {"Tab", 48, 0x09},
    {"LeftBracket", 33, 0xDB},
    {"RightBracket", 30, 0xDD},
    {"Backslash", 42, 0xDC},
    {"CapsLock", 57, 0x14},
    {"Semicolon", 41, 0xBA},
    {"Apostrophe", 39, 0xDE},
    {"Return", 36, 0x0D},
    {"Shift", 56, 0x10},
    {"Comma", 43, 0xBC},
    {"Period", 47, 0xBE},
    {"Slash", 44, 0xBF},
    {"Control", 59, 0x11},
    {"Alt", 58, 0x12},
    {"UpArrow", 126, 0x26},
    {"DownArrow", 125, 0x28},
    {"LeftArrow", 123, 0x25},
    {"RightArrow", 124, 0x27},
    {"Insert", 114, 0x2D},
    {"Home", 115, 0x24},
    {"PageUp", 116, 0x21},
    {"Delete", 117, 0x2E},
    {"End", 119, 0x23},
    {"PageDown", 121, 0x22},
    {"NumLock", 71, 0x90},
    {"KeypadDivide", 75, 0x6F},
    {"KeypadMultiply", 67, 0x6A},
    {"KeypadMinus", 78, 0x6D},
    {"KeypadPlus", 69, 0x6B},
    {"KeypadEnter", 76, 0x0D},
    {"KeypadDecimalPoint", 65, 0x6E},
};

class KeyboardSnapshot : public ::testing::Test {
  protected:
    void SetUp() override { StandInResetInput(); }
    void TearDown() override { StandInResetInput(); }

    // Replaces the whole key table rather than adding to it: a key left out of the list becomes 0,
    // that is, up. Calling it again with a shorter list is therefore how a test releases a key.
    // Virtual keys must lie between 0 and 255, as they index the table directly.
    static void HoldKeys(const std::vector<int> &virtualKeys, BYTE state = 0x80) {
        BYTE keyStates[256] = {};
        for (int virtualKey : virtualKeys) keyStates[virtualKey] = state;
        SetKeyboardState(keyStates);
    }

    // Host codes whose bit the snapshot set, from 0 to 255.
    static std::set<int32_t> CodesDown(const uint8_t keyMap[keyMapBytes]) {
        std::set<int32_t> down;
        for (int32_t code = 0; code < 256; ++code) {
            if (KeyMapTest(keyMap, code)) down.insert(code);
        }
        return down;
    }

    uint8_t keyMap[keyMapBytes] = {};
};

// Every host code reported by the documented virtual key, and no other code
// except those documented to share that key.
class EachDocumentedKey : public KeyboardSnapshot, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EachDocumentedKey, SetsItsHostCodeAndOnlyThoseSharingItsVirtualKey) {
    const KeyCase &key = GetParam();
    HoldKeys({key.virtualKey});
    TakeKeyboardSnapshot(keyMap);

    // Collects the host codes that share the held key, the tested one included. For A this is {0};
    // for Return and for KeypadEnter it is {36, 76}, since the key table cannot tell the two
    // apart.
    std::set<int32_t> expected;
    for (const KeyCase &other : documentedKeys) {
        if (other.virtualKey == key.virtualKey) expected.insert(other.hostCode);
    }
    EXPECT_TRUE(KeyMapTest(keyMap, key.hostCode));
    EXPECT_EQ(CodesDown(keyMap), expected);
}

INSTANTIATE_TEST_SUITE_P(KeyTable, EachDocumentedKey, ::testing::ValuesIn(documentedKeys),
                         CaseName{});

// Compares the two tables as sets, so the order of rows does not matter but a missing, extra or
// mistyped pair does.
TEST_F(KeyboardSnapshot, EngineTableHoldsExactlyTheDocumentedPairs) {
    std::set<std::pair<int32_t, int>> documented;
    for (const KeyCase &key : documentedKeys) documented.insert({key.hostCode, key.virtualKey});
    std::set<std::pair<int32_t, int>> engine;
    for (const auto &pair : kestrune::KeyCodeTable())
        engine.insert({pair.hostCode, pair.virtualKey});
    EXPECT_EQ(engine, documented);
    // A set swallows repeats, so a pair listed twice in the engine would pass the comparison
    // above; the plain row count then comes out one too high.
    EXPECT_EQ(kestrune::KeyCodeTable().size(), documented.size()) << "a pair is listed twice";
}

TEST_F(KeyboardSnapshot, ReturnAndKeypadEnterBothSetBothCodes) {
    HoldKeys({VK_RETURN});
    TakeKeyboardSnapshot(keyMap);
    EXPECT_TRUE(KeyMapTest(keyMap, 36));
    EXPECT_TRUE(KeyMapTest(keyMap, 76));
}

// Windows reports the generic VK_SHIFT, VK_CONTROL and VK_MENU for either
// physical key, and the table reads only the generic ones; the side-specific
// codes alone set nothing.
struct ModifierCase {
    const char *name;
    int virtualKey;
    // The full set expected, so an empty one demands that no code at all is set.
    std::set<int32_t> codesDown;
};

const ModifierCase modifierCases[] = {
    {"GenericShift", VK_SHIFT, {56}},      {"GenericControl", VK_CONTROL, {59}},
    {"GenericAlt", VK_MENU, {58}},         {"LeftShiftOnly", VK_LSHIFT, {}},
    {"RightShiftOnly", VK_RSHIFT, {}},     {"LeftControlOnly", VK_LCONTROL, {}},
    {"RightControlOnly", VK_RCONTROL, {}}, {"LeftAltOnly", VK_LMENU, {}},
    {"RightAltOnly", VK_RMENU, {}},
};

class Modifier : public KeyboardSnapshot, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(Modifier, SetsTheGenericCodeOnly) {
    HoldKeys({GetParam().virtualKey});
    TakeKeyboardSnapshot(keyMap);
    EXPECT_EQ(CodesDown(keyMap), GetParam().codesDown);
}

INSTANTIATE_TEST_SUITE_P(KeyTable, Modifier, ::testing::ValuesIn(modifierCases), CaseName{});

// Only the high bit of a key-table byte means "down"; the low bit is the
// toggle state of keys such as Caps Lock.
struct KeyStateCase {
    const char *name;
    // The raw byte stored for the key. 0x81 has the high bit and counts as down, while 0x7F has
    // all the others and does not.
    BYTE state;
    bool down;
};

const KeyStateCase keyStateCases[] = {
    {"DownBitOnly", 0x80, true},  {"DownAndToggled", 0x81, true}, {"AllBits", 0xFF, true},
    {"ToggledOnly", 0x01, false}, {"AllButDownBit", 0x7F, false}, {"Zero", 0x00, false},
};

class KeyState : public KeyboardSnapshot, public ::testing::WithParamInterface<KeyStateCase> {};

TEST_P(KeyState, OnlyTheHighBitCountsAsDown) {
    HoldKeys({'A'}, GetParam().state);
    TakeKeyboardSnapshot(keyMap);
    // Host code 0 is the A key held above.
    EXPECT_EQ(KeyMapTest(keyMap, 0), GetParam().down);
}

INSTANTIATE_TEST_SUITE_P(KeyTable, KeyState, ::testing::ValuesIn(keyStateCases), CaseName{});

// Covers all 256 entries of the key table, including values that belong to no documented key.
std::vector<int> AllVirtualKeys() {
    std::vector<int> all;
    for (int virtualKey = 0; virtualKey < 256; ++virtualKey) all.push_back(virtualKey);
    return all;
}

TEST_F(KeyboardSnapshot, UnlistedCodesStayFalseWithEveryKeyDown) {
    HoldKeys(AllVirtualKeys());
    TakeKeyboardSnapshot(keyMap);
    // A sample from the gaps between the documented codes and from the range above them, named one
    // by one so that a failure tells which code was set.
    for (int32_t unlisted : {10, 52, 54, 55, 60, 64, 127, 128, 200, 255}) {
        EXPECT_FALSE(KeyMapTest(keyMap, unlisted)) << "host code " << unlisted;
    }
    // Catches surplus codes outside the sample too. Each row has its own host code, so with every
    // key down the number of codes set must equal the number of rows; Return and KeypadEnter still
    // count as two.
    EXPECT_EQ(CodesDown(keyMap).size(), std::size(documentedKeys));
}

TEST_F(KeyboardSnapshot, ReleasedKeyReadsFalseAfterTheNextSnapshot) {
    HoldKeys({VK_LEFT, VK_SPACE});
    TakeKeyboardSnapshot(keyMap);
    // Makes sure the left arrow (123) was seen as down, without which the later check for its
    // release would prove nothing.
    ASSERT_TRUE(KeyMapTest(keyMap, 123));
    // Leaves out the left arrow and so releases it, while Space (49) stays down as a control.
    HoldKeys({VK_SPACE});
    EXPECT_TRUE(KeyMapTest(keyMap, 123)) << "the snapshot must not follow the keyboard by itself";
    TakeKeyboardSnapshot(keyMap);
    EXPECT_FALSE(KeyMapTest(keyMap, 123));
    EXPECT_TRUE(KeyMapTest(keyMap, 49));
}

// No key is held after the reset in SetUp, so any code still set must come from the bits put into
// the buffer beforehand. A snapshot that only added bits would leave all 256 set.
TEST_F(KeyboardSnapshot, StartsFromAnEmptySetWhateverTheBufferHeld) {
    std::memset(keyMap, 0xFF, sizeof keyMap);
    TakeKeyboardSnapshot(keyMap);
    EXPECT_TRUE(CodesDown(keyMap).empty());
}

TEST_F(KeyboardSnapshot, ReadsTheKeyTableNotThePhysicalKeys) {
    // Changes only the asynchronous state and leaves the key table untouched, so the two sources
    // disagree about A. The snapshot has to side with the table and leave host code 0 clear.
    StandInSetAsyncKeyDown('A', TRUE);
    TakeKeyboardSnapshot(keyMap);
    EXPECT_FALSE(KeyMapTest(keyMap, 0));
}

struct OutOfRangeCase {
    const char *name;
    int32_t hostCode;
};

// The values lie around both ends of the valid range. At eight codes to a byte, -8 would fall in
// the byte before the map, 256 in byte 32, the first one after it, and 264 in the byte after that.
// The extremes of the type cover arithmetic on very large codes.
const OutOfRangeCase outOfRangeCases[] = {
    {"MinusOne", -1},       {"MinusEight", -8},      {"JustAbove", 256},
    {"NextByteAbove", 264}, {"Smallest", INT32_MIN}, {"Largest", INT32_MAX},
};

class OutOfRange : public ::testing::TestWithParam<OutOfRangeCase> {};

// The key map sits between guard bytes with every bit set, so a read outside
// its 32 bytes answers true; under AddressSanitizer the separate exact-size
// allocation catches the read itself.
TEST_P(OutOfRange, AnswersFalseWithoutReadingOutsideTheMap) {
    // Three equal parts of 32 bytes, with the map in bytes 32 to 63. A read for code 256 would
    // land on byte 64, which is all ones.
    uint8_t guarded[3 * keyMapBytes];
    std::memset(guarded, 0xFF, sizeof guarded);
    uint8_t *keyMap = guarded + keyMapBytes;
    std::memset(keyMap, 0, keyMapBytes);
    EXPECT_FALSE(KeyMapTest(keyMap, GetParam().hostCode));

    auto exact = std::make_unique<uint8_t[]>(keyMapBytes);
    // Here the map itself is full, which catches the opposite mistake to the zeroed one above: a
    // code wrapped into range, such as 256 read as 0, would find a set bit and answer true.
    std::memset(exact.get(), 0xFF, keyMapBytes);
    EXPECT_FALSE(KeyMapTest(exact.get(), GetParam().hostCode));
}

INSTANTIATE_TEST_SUITE_P(KeyTable, OutOfRange, ::testing::ValuesIn(outOfRangeCases), CaseName{});

// Both functions must accept a null map: the snapshot writes nothing and the query answers false.
// No key state is needed, so the test does without the fixture.
TEST(KeyboardNullMap, IsIgnoredAndReadsFalse) {
    TakeKeyboardSnapshot(nullptr);
    EXPECT_FALSE(KeyMapTest(nullptr, 0));
}

}  // namespace
