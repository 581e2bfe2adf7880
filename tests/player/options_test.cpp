/*
 * Gives argument lists to ParseOptions and checks the Options that come back, or the error when it
 * refuses. The lists hold the words after the program's name, so a scene can be the first of them.
 * The outcome is either options or a reason, and tests that expect success make sure of the
 * options before they read them. Tables cover the accepted and the refused lists, and further
 * tests hold HelpText against the parser, so that the help cannot name an option from their lists
 * that the parser rejects.
 */
#include "player/options.h"

#include <gtest/gtest.h>

#include <functional>
#include "tests/player/case_name.h"

namespace player {
namespace {

struct GoodCase {
    const char *name;
    std::vector<std::string> arguments;
    // Looks only at the fields its case is about; the others go unchecked.
    std::function<void(const Options &)> check;
};

class OptionsRead : public ::testing::TestWithParam<GoodCase> {};

TEST_P(OptionsRead, IntoTheirFields) {
    ParsedOptions parsed = ParseOptions(GetParam().arguments);
    // Fatal, because check is handed the options by reference and there are none after a refusal.
    ASSERT_TRUE(parsed.options) << parsed.error;
    GetParam().check(*parsed.options);
}

// The last case puts --help after a scene that does not exist. On its own such a scene is refused,
// as "asteroids" is in the table of bad cases, so a request for help has to win over that error.
INSTANTIATE_TEST_SUITE_P(
    Good, OptionsRead,
    ::testing::Values(GoodCase{"nothing_gives_a_headless_scroller",
                               {},
                               [](const Options &o) {
                                   // An empty list is a valid call. frames tests as false when no
                                   // count was given, which cannot be confused with a count, since
                                   // --frames 0 is refused.
                                   EXPECT_EQ(o.scene, "scroller");
                                   EXPECT_FALSE(o.window);
                                   EXPECT_FALSE(o.frames);
                                   EXPECT_TRUE(o.gif);
                                   EXPECT_EQ(o.outFolder, "out");
                               }},
                      GoodCase{"scene_as_first_word",
                               {"swarm", "--sprites", "1000"},
                               [](const Options &o) {
                                   // The scene has to be named here, because --sprites is refused
                                   // for the default scroller.
                                   EXPECT_EQ(o.scene, "swarm");
                                   EXPECT_EQ(o.sprites, 1000);
                               }},
                      GoodCase{"scene_by_option",
                               {"--scene", "swarm"},
                               [](const Options &o) { EXPECT_EQ(o.scene, "swarm"); }},
                      GoodCase{"every_valued_option",
                               {"--frames", "12", "--speed", "0", "--out", "o", "--plugin", "p.so",
                                "--script", "s.txt", "--screenshot", "shot.png"},
                               [](const Options &o) {
                                   EXPECT_EQ(o.frames, 12);
                                   // Zero is a proper speed, while a frame count starts at 1.
                                   EXPECT_EQ(o.frameSpeed, 0);
                                   EXPECT_EQ(o.outFolder, "o");
                                   EXPECT_EQ(o.pluginPath, "p.so");
                                   EXPECT_EQ(o.scriptPath, "s.txt");
                                   EXPECT_EQ(o.screenshotPath, "shot.png");
                               }},
                      GoodCase{"values_after_an_equals_sign",
                               {"--frames=5", "--out=a=b", "--screenshot=shot.PNG"},
                               [](const Options &o) {
                                   EXPECT_EQ(o.frames, 5);
                                   // Only the first equals sign separates option from value:
                                   // "--out=a=b" gives "a=b".
                                   EXPECT_EQ(o.outFolder, "a=b");
                                   // The ending .png is accepted in capitals too, and the name is
                                   // kept as typed.
                                   EXPECT_EQ(o.screenshotPath, "shot.PNG");
                               }},
                      GoodCase{"switches",
                               {"--window", "--no-gif", "-v"},
                               [](const Options &o) {
                                   EXPECT_TRUE(o.window);
                                   // The one switch here that turns something off: gif is on by
                                   // default.
                                   EXPECT_FALSE(o.gif);
                                   EXPECT_TRUE(o.verbose);
                               }},
                      GoodCase{"help_wins_over_a_wrong_scene",
                               {"nowhere", "--help"},
                               [](const Options &o) { EXPECT_TRUE(o.help); }}),
    player_testing::CaseName());

struct BadCase {
    const char *name;
    std::vector<std::string> arguments;
    // Part of the expected message. It is enough to tell this refusal from the others without
    // fixing the full text.
    const char *errorMentions;
};

class OptionsRefused : public ::testing::TestWithParam<BadCase> {};

TEST_P(OptionsRefused, WithAReason) {
    ParsedOptions parsed = ParseOptions(GetParam().arguments);
    // Not fatal, so that the message is checked and printed even when the list was wrongly
    // accepted.
    EXPECT_FALSE(parsed.options);
    EXPECT_NE(parsed.error.find(GetParam().errorMentions), std::string::npos) << parsed.error;
}

// Only the first word can be a bare scene, so a second one is reported as an unknown option. "10x"
// must not pass as 10, and 99999999999 is beyond 32 bits and must be refused, not wrapped round. A
// missing value and an empty one are told apart: both messages start with "--out needs a value",
// but only the empty one goes on with "that is not empty". The same holds for values after an
// equals sign.
INSTANTIATE_TEST_SUITE_P(
    Bad, OptionsRefused,
    ::testing::Values(
        BadCase{"unknown_scene", {"asteroids"}, "unknown scene \"asteroids\""},
        BadCase{"unknown_scene_by_option", {"--scene", "x"}, "unknown scene \"x\""},
        BadCase{"second_bare_word", {"swarm", "scroller"}, "unknown option \"scroller\""},
        BadCase{"unknown_option", {"--fast"}, "unknown option \"--fast\""},
        BadCase{"frames_not_a_number", {"--frames", "abc"}, "--frames wants a whole number"},
        BadCase{"frames_zero", {"--frames", "0"}, "from 1 to"},
        BadCase{"frames_trailing_junk", {"--frames", "10x"}, "not \"10x\""},
        BadCase{"frames_too_large", {"--frames", "99999999999"}, "--frames"},
        BadCase{"sprites_negative", {"swarm", "--sprites", "-5"}, "--sprites wants"},
        BadCase{"speed_negative", {"--speed", "-1"}, "--speed wants"},
        BadCase{"value_missing", {"--out"}, "--out needs a value"},
        BadCase{"value_empty", {"--out", ""}, "--out needs a value that is not empty"},
        BadCase{"sprites_for_the_scroller", {"--sprites", "3"}, "swarm scene only"},
        BadCase{"value_after_an_equals_sign_empty", {"--out="}, "--out needs a value that is not"},
        BadCase{"value_after_an_equals_sign_bad", {"--frames=five"}, "not \"five\""},
        BadCase{"switch_given_a_value", {"--window=yes"}, "--window takes no value"},
        BadCase{"screenshot_not_png",
                {"--screenshot", "shot.jpg"},
                "--screenshot wants a file name ending in .png, not \"shot.jpg\""}),
    player_testing::CaseName());

TEST(HelpText, NamesEveryOptionThatTheParserTakes) {
    std::string help = HelpText();
    // Kept by hand: a new option is covered only once it is added here, and if it takes a value it
    // needs a branch below as well.
    for (const char *option :
         {"--scene", "--sprites", "--frames", "--speed", "--out", "--no-gif", "--script",
          "--window", "--screenshot", "--plugin", "--verbose", "--help"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
        // And the parser really takes it (with a value where one is due).
        std::vector<std::string> arguments = {option};
        // Turned into a std::string first, since == on two character pointers would compare
        // addresses.
        if (std::string(option) == "--scene") arguments.push_back("swarm");
        // Replaces the list instead of adding to it, because the scene must come along: --sprites
        // alone is refused.
        if (std::string(option) == "--sprites") arguments = {"swarm", option, "5"};
        if (std::string(option) == "--frames" || std::string(option) == "--speed") {
            arguments.push_back("5");
        }
        // Any text that is not empty will do for these three. The parser is expected to take the
        // names as they are, without needing a file called x.
        for (const char *valued : {"--out", "--script", "--plugin"}) {
            if (std::string(option) == valued) arguments.push_back("x");
        }
        // Kept out of the loop above, because a plain "x" would be refused for lacking the .png
        // ending.
        if (std::string(option) == "--screenshot") arguments.push_back("x.png");
        EXPECT_TRUE(ParseOptions(arguments).options) << option;
    }
}

// The surface depth of either scene, and the swarm's counted collisions.
struct DepthCase {
    const char *name;
    std::vector<std::string> arguments;
    // Bits per pixel that the options should end up with, whether asked for or by default.
    int depth;
};

class DepthOption : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthOption, SetsTheSurfaceDepth) {
    ParsedOptions parsed = ParseOptions(GetParam().arguments);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->depth, GetParam().depth);
}

// With no arguments the depth is 32. The case for 16 names the swarm, to show that the option is
// not tied to the scroller.
INSTANTIATE_TEST_SUITE_P(Depths, DepthOption,
                         ::testing::Values(DepthCase{"default", {}, 32},
                                           DepthCase{"eight", {"--depth", "8"}, 8},
                                           DepthCase{"sixteen", {"swarm", "--depth", "16"}, 16},
                                           DepthCase{"thirty_two", {"--depth", "32"}, 32}),
                         player_testing::CaseName());

// Sharing the name DepthOption with the fixture above is fine: the parameterised tests are
// registered as Depths/DepthOption.
TEST(DepthOption, RefusesOtherDepths) {
    // 1, 4 and 24 are depths that bitmaps can have, but they are refused all the same. "8x" must
    // not be read as 8. An empty value gets the message that lists the depths, unlike an empty
    // --out.
    for (const char *depth : {"24", "0", "1", "4", "8x", ""}) {
        ParsedOptions parsed = ParseOptions({"--depth", depth});
        EXPECT_FALSE(parsed.options) << depth;
        EXPECT_NE(parsed.error.find("--depth wants 8, 16 or 32"), std::string::npos)
            << parsed.error;
    }
    // With no word after it the option gets another message, about the missing value.
    EXPECT_NE(ParseOptions({"--depth"}).error.find("--depth needs a value"), std::string::npos);
    EXPECT_NE(HelpText().find("--depth"), std::string::npos);
}

TEST(CollisionsOption, SwarmOnly) {
    ParsedOptions swarm = ParseOptions({"swarm", "--collisions"});
    ASSERT_TRUE(swarm.options) << swarm.error;
    EXPECT_TRUE(swarm.options->collisions);
    // Reads the default straight from the result, which counts on an empty list being accepted.
    EXPECT_FALSE(ParseOptions({}).options->collisions);
    // Refused because the scene is the scroller when none is named.
    EXPECT_NE(ParseOptions({"--collisions"}).error.find("swarm scene only"), std::string::npos);
    EXPECT_NE(HelpText().find("--collisions"), std::string::npos);
}

}  // namespace
}  // namespace player
