/*
 * Checks ParseInputScript on good and bad texts, InputScript's lookup by frame and the table of
 * key names. Good texts are compared as whole action lists, so order counts as much as content.
 * Bad texts must give no script and leave a message that points at the trouble. Together the cases
 * pin the format down: one action to a line, a frame number from 1 up, then a verb and its words,
 * with # starting a comment.
 */
#include "player/input_script.h"

#include <gtest/gtest.h>
#include "tests/player/case_name.h"

namespace player {
namespace {

using Kind = InputAction::Kind;

struct ScriptCase {
    const char *name;
    const char *text;
    // The complete list in the order it is kept, not the order of the lines in the text.
    std::vector<InputAction> expected;
};

class ScriptReads : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptReads, AsTheActionsWritten) {
    std::string error;
    std::optional<InputScript> script = ParseInputScript(GetParam().text, &error);
    // Fatal, because the next line looks inside the script.
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->actions(), GetParam().expected);
}

// One line can give two actions: "90 click" becomes mouse down at 90 and mouse up at 91. In the
// last case "30 close" is written first and comes out last, while the two presses of frame 2 stay
// as written, so the sort has to be stable. That case also has a leading tab, a trailing comment
// and a carriage return, none of which may disturb the words.
INSTANTIATE_TEST_SUITE_P(
    Good, ScriptReads,
    ::testing::Values(
        ScriptCase{"empty", "", {}},
        ScriptCase{"comments_and_blank_lines", "# a script\n\n   \n# nothing else\n", {}},
        ScriptCase{"press_and_release",
                   "12 press right\n40 release right\n",
                   {{12, Kind::Press, InputKey::Right}, {40, Kind::Release, InputKey::Right}}},
        ScriptCase{"every_key",
                   "1 press left\n1 press right\n1 press up\n1 press down\n1 press space\n"
                   "1 press escape\n",
                   {{1, Kind::Press, InputKey::Left},
                    {1, Kind::Press, InputKey::Right},
                    {1, Kind::Press, InputKey::Up},
                    {1, Kind::Press, InputKey::Down},
                    {1, Kind::Press, InputKey::Space},
                    {1, Kind::Press, InputKey::Escape}}},
        ScriptCase{"click_is_down_then_up_a_frame_later",
                   "90 click\n",
                   {{90, Kind::MouseDown}, {91, Kind::MouseUp}}},
        ScriptCase{"mouse_and_close",
                   "5 mouse down\n6 mouse up\n7 close\n",
                   {{5, Kind::MouseDown}, {6, Kind::MouseUp}, {7, Kind::Close}}},
        ScriptCase{
            "sorted_by_frame_keeping_order_within_one",
            "30 close\n2 press up # trailing comment\n\t2 press down\r\n",
            {{2, Kind::Press, InputKey::Up}, {2, Kind::Press, InputKey::Down}, {30, Kind::Close}}}),
    player_testing::CaseName());

struct BadScriptCase {
    const char *name;
    const char *text;
    // A piece of the message and not all of it, so the wording around it is free to change.
    const char *errorMentions;
};

class ScriptRefuses : public ::testing::TestWithParam<BadScriptCase> {};

TEST_P(ScriptRefuses, SayingWhichLineAndWhy) {
    std::string error;
    EXPECT_FALSE(ParseInputScript(GetParam().text, &error));
    EXPECT_NE(error.find(GetParam().errorMentions), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Bad, ScriptRefuses,
    ::testing::Values(BadScriptCase{"frame_zero", "0 press left\n",
                                    "line 1 \"0 press left\": \"0\" is not a frame number"},
                      BadScriptCase{"negative_frame", "# x\n-3 click\n",
                                    "line 2 \"-3 click\": \"-3\""},
                      BadScriptCase{"frame_with_letters", "12a click\n", "\"12a\""},
                      BadScriptCase{"unknown_key", "1 press enter\n", "unknown key \"enter\""},
                      BadScriptCase{"unknown_verb", "1 jump\n", "line 1 \"1 jump\": expected"},
                      BadScriptCase{"press_without_key", "1 press\n", "expected"},
                      BadScriptCase{"click_with_extra_word", "1 click twice\n", "expected"},
                      BadScriptCase{"mouse_sideways", "1 mouse left\n", "expected"},
                      BadScriptCase{"frame_only", "3\n", "expected"},
                      BadScriptCase{"unprintable_bytes_escaped", "7 press \x1b[A\xff\n",
                                    "line 1 \"7 press \\x1b[A\\xff\": "
                                    "unknown key \"\\x1b[A\\xff\""},
                      BadScriptCase{"quote_and_backslash_escaped", "1 \"jump\\\n",
                                    "line 1 \"1 \\\"jump\\\\\": expected"}),
    player_testing::CaseName());

TEST(InputScript, AtGivesOneFramesActionsOnly) {
    // Given out of order, with frame 3 ahead of frame 1 and split around it. At must still collect
    // both actions of frame 3, in the order they were given.
    InputScript script({{3, Kind::Press, InputKey::Up},
                        {1, Kind::Close},
                        {3, Kind::Release, InputKey::Left},
                        {4, Kind::MouseDown}});
    EXPECT_EQ(script.At(3), (std::vector<InputAction>{{3, Kind::Press, InputKey::Up},
                                                      {3, Kind::Release, InputKey::Left}}));
    EXPECT_EQ(script.At(1), (std::vector<InputAction>{{1, Kind::Close}}));
    // Frame 2 lies in a gap and frame 5 past the last action; both must give an empty list and not
    // the nearest frame's actions.
    EXPECT_TRUE(script.At(2).empty());
    EXPECT_TRUE(script.At(5).empty());
}

// Walks the table and looks each entry up by name and by key. Two entries that shared a name or a
// key would fail here, since a lookup can return only one of them.
TEST(InputKeys, NamesAndKeyCodesRoundTrip) {
    for (const KeyName &known : KnownKeys()) {
        EXPECT_EQ(KeyNamed(known.name), known.key) << known.name;
        // Compares the characters; plain equality would compare two pointers.
        EXPECT_STREQ(NameOf(known.key), known.name);
        EXPECT_EQ(VirtualKeyOf(known.key), known.virtualKey) << known.name;
    }
}

}  // namespace
}  // namespace player
