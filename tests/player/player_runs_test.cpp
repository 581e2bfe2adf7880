// kestrune-play run as a user runs it: headless runs that repeat exactly,
// the ways a run ends and the errors a newcomer meets.  The window's runs
// are player_window_test.cpp's.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <utility>

#include "tests/player/case_name.h"
#include "tests/player/frame_compare.h"
#include "tests/player/gif_frames.h"
#include "tests/player/player_runs.h"

namespace player_testing {
namespace {

namespace fs = std::filesystem;

// --- Headless runs repeat byte for byte --------------------------------------

struct RepeatCase {
    const char *name;
    std::vector<std::string> arguments;
    const char *scene;
    int frames;
};

class HeadlessRun : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(HeadlessRun, RepeatsByteForByteAndTheGifEndsOnThePng) {
    const RepeatCase &c = GetParam();
    ScratchFolder first(std::string(c.name) + "-1"), second(std::string(c.name) + "-2");
    ProcessResult run1 = Play(c.arguments, first.path());
    ProcessResult run2 = Play(c.arguments, second.path());
    ASSERT_EQ(run1.exitCode, 0) << Describe(run1);
    ASSERT_EQ(run2.exitCode, 0) << Describe(run2);
    EXPECT_TRUE(Contains(run1.out, "frames: " + std::to_string(c.frames) + "\n")) << run1.out;

    std::string gif = std::string("out/") + c.scene + ".gif";
    std::string png = std::string("out/") + c.scene + ".png";
    EXPECT_EQ(first.Listing(), (std::vector<std::string>{"out", gif, png}));
    EXPECT_TRUE(ReadFile(first.path() / gif) == ReadFile(second.path() / gif)) << "GIFs differ";
    EXPECT_TRUE(ReadFile(first.path() / png) == ReadFile(second.path() / png)) << "PNGs differ";

    std::string error;
    std::optional<DecodedGif> decoded = DecodeGif((first.path() / gif).string(), &error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_EQ(static_cast<int>(decoded->frames.size()), c.frames);
    EXPECT_EQ(ShownDifference(decoded->frames.back(), PngPixels(first.path() / png)), "")
        << "the GIF's last frame is not the PNG";
    EXPECT_FALSE(decoded->frames.front() == decoded->frames.back()) << "nothing moved";
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, HeadlessRun,
    ::testing::Values(
        RepeatCase{"scroller", {"--frames", "60"}, "scroller", 60},
        RepeatCase{"swarm", {"swarm", "--sprites", "100", "--frames", "30"}, "swarm", 30},
        RepeatCase{
            "scroller_every_pass_a_frame", {"--frames", "40", "--speed", "0"}, "scroller", 40},
        RepeatCase{"values_after_an_equals_sign", {"--frames=20", "--out=out"}, "scroller", 20}),
    player_testing::CaseName());

TEST(HeadlessScroller, ShotsHitSaucersAndTheViewFollowsTheShip) {
    ScratchFolder folder("scroller-game");
    ProcessResult run = Play({"--no-gif"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // "game: N saucers shot, M met the ship, view at X,Y"
    size_t at = run.out.find("game: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    int shot = -1, met = -1, viewX = -1, viewY = -1;
    ASSERT_EQ(
        std::sscanf(run.out.c_str() + at, "game: %d saucers shot, %d met the ship, view at %d,%d",
                    &shot, &met, &viewX, &viewY),
        4)
        << run.out;
    EXPECT_GT(shot, 0) << "no Collision between a shot and a saucer";
    EXPECT_GT(viewX + viewY, 0) << "the view never scrolled";
    EXPECT_EQ(folder.Listing(), (std::vector<std::string>{"out", "out/scroller.png"}));
}

// --- The ways a run ends ------------------------------------------------------

struct EndingCase {
    const char *name;
    const char *script;
    int frames;
    const char *saying;  // in stdout, or ""
};

class RunEnds : public ::testing::TestWithParam<EndingCase> {};

TEST_P(RunEnds, AtTheFrameOfTheUsersAction) {
    const EndingCase &c = GetParam();
    ScratchFolder folder(std::string("ends-") + c.name);
    ScratchFolder side(std::string("ends-script-") + c.name);
    WriteFile(side.path() / "script.txt", c.script);
    ProcessResult run =
        Play({"--script", (side.path() / "script.txt").string(), "--no-gif", "--frames", "200"},
             folder.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(Contains(run.out, "frames: " + std::to_string(c.frames) + "\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, c.saying)) << run.out;
    EXPECT_FALSE(Contains(run.out, "(frame 0)"))
        << "a worst frame that does not exist: " << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RunEnds,
    ::testing::Values(
        EndingCase{"frames_run_out", "5 press left\n", 200, ""},
        EndingCase{"escape_stops", "3 press up\n20 press escape\n", 20, "ended by: Escape"},
        EndingCase{"closing_the_window", "3 press down\n30 close\n", 30, "ended by: window closed"},
        EndingCase{"a_click_stops", "25 click\n", 25, "ended by: click (ClickToStop)"},
        EndingCase{"closing_in_the_first_frame", "1 close\n", 1,
                   "frame work: none seen (no frame composed to its end)\n"
                   "frame period: none seen (no frame followed by another)\n"}),
    player_testing::CaseName());

// What the script asks for after the last frame is said before the run, on
// standard error; the run still plays.
TEST(ScriptPastTheLastFrame, IsReportedBeforeTheRun) {
    ScratchFolder folder("script-past-the-end");
    ScratchFolder side("script-past-the-end-side");
    const std::string script = (side.path() / "script.txt").string();
    WriteFile(script, "3 press left\n12 click\n30 press right\n");
    ProcessResult run = Play({"--script", script, "--no-gif", "--frames", "10"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "script " + script +
                                      ": 2 actions from frame 12 on, after the last frame (10), "
                                      "will not be played"))
        << run.err;
    EXPECT_TRUE(Contains(run.out, "frames: 10\n")) << run.out;
}

#if !defined(_WIN32)
// A report that cannot be written is a failed run.
TEST(StandardOutput, AFailedWriteExitsWithOne) {
    ScratchFolder folder("stdout-full");
    ProcessResult run = RunProgram(
        {"/bin/sh", "-c", "\"$0\" --frames 2 --no-gif --out out >/dev/full", PlayerPath()},
        folder.path());
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "cannot write to standard output: No space left on device"))
        << run.err;
}

// Links planted under the names of the run's temporary files, as anyone who
// can write into the output folder and guesses the process id could plant
// them, are neither followed nor truncated; the GIF and the PNG come out with
// the same permissions, the umask's.
TEST(TemporaryFiles, PlantedLinksAreNotFollowed) {
    ScratchFolder folder("planted-links");
    ScratchFolder side("planted-links-side");
    for (const char *victim : {"victim1", "victim2", "victim3", "victim4"}) {
        WriteFile(side.path() / victim, "keep me");
    }
    const std::string plant =
        "mkdir out && cd out && ln -s \"$1/victim1\" .probe.part-$$ && "
        "ln -s \"$1/victim2\" .scroller.gif.part-$$ && "
        "ln -s \"$1/victim3\" .scroller.png.part-$$ && "
        "ln -s \"$1/victim4\" .scroller.png.part-$$.partial && cd .. && "
        "umask 027 && exec \"$0\" --frames 3 --out out";
    ProcessResult run =
        RunProgram({"/bin/sh", "-c", plant, PlayerPath(), side.path().string()}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    for (const char *victim : {"victim1", "victim2", "victim3", "victim4"}) {
        EXPECT_EQ(ReadFile(side.path() / victim), "keep me") << victim;
    }
    for (const char *output : {"out/scroller.gif", "out/scroller.png"}) {
        EXPECT_FALSE(fs::is_symlink(folder.path() / output)) << output;
        EXPECT_EQ(fs::status(folder.path() / output).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << output;
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define PLAYER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAYER_TEST_ASAN 1
#endif
#endif

// A signal whose default ends the process, a crash among them, during a
// run: the temporary files and the output folder it made go, and the player
// dies of that signal, as a shell expects.  SIGPIPE it ignores.
TEST(Interrupted, LeavesNothingAndDiesOfTheSignal) {
    const std::pair<const char *, int> kSignals[] = {{"INT", 2},   {"TERM", 15}, {"HUP", 1},
                                                     {"QUIT", 3},  {"USR1", 10}, {"USR2", 12},
                                                     {"ALRM", 14}, {"SEGV", 11}};
    for (const auto &[signal, number] : kSignals) {
#if defined(PLAYER_TEST_ASAN)
        // AddressSanitizer's player has its own SEGV handler, which the
        // player leaves in place: the sanitizer reports the crash and aborts.
        if (number == 11) continue;
#endif
        ScratchFolder folder(std::string("interrupted-") + signal);
        // In the background a shell without job control starts a program
        // with SIGINT and SIGQUIT ignored; env gives them back their default.
        const std::string interrupt =
            "ulimit -c 0; env --default-signal \"$0\" swarm --frames 100000 --out out/deeper & "
            "player=$!; tries=0; "
            "while [ ! -f out/deeper/.swarm.gif.part-* ] 2>/dev/null && [ $tries -lt 200 ]; do "
            "sleep 0.05; tries=$((tries + 1)); done; "
            "sleep 0.3; kill -" +
            std::string(signal) + " $player; wait $player; echo \"status $?\"";
        ProcessResult run = RunProgram({"/bin/sh", "-c", interrupt, PlayerPath()}, folder.path());
        EXPECT_TRUE(Contains(run.out, "status " + std::to_string(128 + number) + "\n"))
            << signal << "\n"
            << Describe(run);
        EXPECT_TRUE(folder.Listing().empty()) << signal << " left " << folder.Listing().front();
    }
}

// A plug-in that crashes while it loads finds no output file made yet.
TEST(CrashingPlugin, LeavesNothing) {
    ScratchFolder folder("crashing-plugin");
    const std::string play =
        "ulimit -c 0; \"$0\" --frames 2 --out out --plugin \"$1\"; echo \"status $?\"";
    ProcessResult run =
        RunProgram({"/bin/sh", "-c", play, PlayerPath(), CRASHING_PLUGIN}, folder.path());
#if defined(PLAYER_TEST_ASAN)
    // Under AddressSanitizer the crash is its report, then an abort or exit
    // 1, as ASAN_OPTIONS says.
    EXPECT_TRUE(Contains(run.out, "status 134\n") || Contains(run.out, "status 1\n"))
        << Describe(run);
#else
    EXPECT_TRUE(Contains(run.out, "status 139\n")) << Describe(run);
#endif
    EXPECT_TRUE(folder.Listing().empty()) << "left " << folder.Listing().front();
}

// Standard output that nobody reads any more: the write fails, and the run
// exits 1 as for any standard output that cannot be written.
TEST(StandardOutput, AClosedPipeExitsWithOne) {
    ScratchFolder folder("closed-pipe");
    ProcessResult run = RunProgram(
        {"/bin/sh", "-c",
         "( sleep 0.5; \"$0\" --frames 2 --no-gif --out out; echo \"status $?\" >&2 ) | true",
         PlayerPath()},
        folder.path());
    EXPECT_TRUE(Contains(run.err, "status 1\n")) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "cannot write to standard output: Broken pipe")) << run.err;
}

// On a terminal a long set-up and tear-down say how far they are, a tenth
// of the sprites at a time; into a file, nothing of the kind.
TEST(LargeScene, ShowsSetUpAndTearDownOnATerminal) {
    const char *const kScript = "/usr/bin/script";
    if (!fs::exists(kScript)) GTEST_SKIP() << "no script(1) to give the player a terminal";
    ScratchFolder folder("large-scene");
    const std::string player = "'" + PlayerPath() + "' swarm --sprites 20000 --frames 1 --no-gif";
    ProcessResult onTerminal = RunProgram({kScript, "-qec", player, "/dev/null"}, folder.path());
    ASSERT_EQ(onTerminal.exitCode, 0) << Describe(onTerminal);
    for (const char *line :
         {"set-up: 2000 of 20000 sprites made", "set-up: 20000 of 20000 sprites made",
          "tear-down: 10000 of 20000 sprites closed"}) {
        EXPECT_TRUE(Contains(onTerminal.out, line)) << line << "\n" << onTerminal.out;
    }
    ProcessResult intoAFile =
        Play({"swarm", "--sprites", "20000", "--frames", "1", "--no-gif"}, folder.path());
    ASSERT_EQ(intoAFile.exitCode, 0) << Describe(intoAFile);
    EXPECT_FALSE(Contains(intoAFile.err, "set-up:")) << intoAFile.err;
}
#endif

// --- Errors: a clear word, a non-zero exit, nothing left behind -------------

// A folder that takes no new files, not even from root: /sys; under Wine,
// the Windows build reaches it through drive Z:, the Unix root.
#if defined(_WIN32)
const std::string kFolderRefusingFiles = "Z:\\sys";
#else
const std::string kFolderRefusingFiles = "/sys";
#endif

struct ErrorCase {
    const char *name;
    // Arguments; "{side}" stands for a folder beside the run's own.
    std::vector<std::string> arguments;
    int exitCode;
    std::string saying;
};

class RunRefused : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RunRefused, SaysWhyAndLeavesNothing) {
    const ErrorCase &c = GetParam();
    ScratchFolder folder(std::string("error-") + c.name);
    ScratchFolder side(std::string("error-side-") + c.name);
    WriteFile(side.path() / "not-a-plugin.so", "just text");
    WriteFile(side.path() / "bad-script.txt", "10 press left\n11 jump\n");
    WriteFile(side.path() / "a-file", "x");
    WriteFile(side.path() / "truncated.so", ReadFile(BuiltPluginPath()).substr(0, 20000));
    // One byte of the PaintTile event's declaration damaged: the plug-in
    // loads and registers the rest.
    std::string damaged = ReadFile(BuiltPluginPath());
    const size_t declaration = damaged.find("ypos as Integer");
    ASSERT_NE(declaration, std::string::npos);
    damaged[declaration + 4] = '\x01';
    WriteFile(side.path() / "damaged.so", damaged);
    // Declarations that read well but not as the scene's handlers are
    // written: other parameter types, a misspelt type.
    for (const auto &[file, from, to] :
         {std::tuple{"strings.so", "s1 as Sprite, s2 as Sprite", "s1 as String, s2 as String"},
          std::tuple{"misspelt.so", "g As Graphics", "g As Grbphics"}}) {
        std::string edited = ReadFile(BuiltPluginPath());
        const size_t at = edited.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        edited.replace(at, std::string(from).size(), to);
        WriteFile(side.path() / file, edited);
    }
    if (c.name == std::string("script_above_1_MiB")) {
        WriteFile(side.path() / "huge-script.txt", std::string((size_t{1} << 20) + 1, '\n'));
    }
    fs::create_directories(side.path() / "a-folder");
    fs::create_directories(side.path() / "shot.png");
    fs::create_directories(side.path() / "taken" / "scroller.gif" / "sub");
#if !defined(_WIN32)
    fs::create_symlink(side.path() / "nowhere", side.path() / "link-to-nothing");
#endif
    auto sided = [&](std::string text) {
        size_t at = text.find("{side}");
        if (at != std::string::npos) text.replace(at, 6, side.path().string());
        return text;
    };
    std::vector<std::string> arguments;
    for (const std::string &argument : c.arguments) arguments.push_back(sided(argument));
    const std::vector<std::string> before = side.Listing();
    ProcessResult run = Play(arguments, folder.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_TRUE(Contains(run.err, sided(c.saying))) << Describe(run);
    EXPECT_TRUE(folder.Listing().empty()) << "left behind: " << folder.Listing().front();
    EXPECT_EQ(side.Listing(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, RunRefused,
    ::testing::Values(
        ErrorCase{"missing_plugin", {"--plugin", "{side}/Kestrune.so"}, 1, "no plug-in at"},
        ErrorCase{"file_that_is_no_plugin",
                  {"--plugin", "{side}/not-a-plugin.so"},
                  1,
                  "not a loadable plug-in: {side}/not-a-plugin.so: "},
        ErrorCase{"truncated_plugin",
                  {"--plugin", "{side}/truncated.so"},
                  1,
                  "not a loadable plug-in: {side}/truncated.so: "},
        ErrorCase{"plugin_lacking_an_event",
                  {"--plugin", "{side}/damaged.so"},
                  1,
                  "{side}/damaged.so lacks what the scroller scene uses: the event "
                  "SpriteSurface.PaintTile"},
        ErrorCase{"plugin_with_other_event_parameters",
                  {"--plugin", "{side}/strings.so"},
                  1,
                  "{side}/strings.so lacks what the scroller scene uses: the event "
                  "SpriteSurface.Collision(s1 as Sprite, s2 as Sprite) (it declares "
                  "SpriteSurface.Collision(s1 as String, s2 as String))"},
        ErrorCase{"plugin_with_a_misspelt_event_type",
                  {"--plugin", "{side}/misspelt.so"},
                  1,
                  "(it declares SpriteSurface.PaintTile(g as Grbphics, xpos as Integer, "
                  "ypos as Integer))"},
        ErrorCase{"unknown_scene", {"asteroids"}, 2, "unknown scene \"asteroids\""},
        ErrorCase{"bad_number", {"--frames", "ten"}, 2, "--frames wants a whole number"},
        ErrorCase{"bad_sprite_count", {"swarm", "--sprites", "0"}, 2, "--sprites wants"},
        ErrorCase{"output_folder_refuses_files",
                  {"--out", kFolderRefusingFiles},
                  1,
                  "cannot write into output folder " + kFolderRefusingFiles},
        ErrorCase{"output_folder_beneath_a_file",
                  {"--out", "{side}/a-file/out"},
                  1,
                  "cannot make output folder"},
        ErrorCase{"bad_script", {"--script", "{side}/bad-script.txt"}, 1, "line 2"},
        ErrorCase{"missing_script", {"--script", "{side}/none.txt"}, 1, "cannot read script"},
        ErrorCase{"script_is_a_folder",
                  {"--script", "{side}/a-folder"},
                  1,
                  "cannot read script {side}/a-folder: Is a directory"},
        ErrorCase{
            "script_is_a_device", {"--script", "/dev/zero"}, 1, "cannot read script /dev/zero"},
        ErrorCase{"script_above_1_MiB",
                  {"--script", "{side}/huge-script.txt"},
                  1,
                  "cannot read script {side}/huge-script.txt: larger than 1 MiB"},
        ErrorCase{"screenshot_is_a_folder",
                  {"--screenshot", "{side}/shot.png"},
                  1,
                  "cannot write screenshot {side}/shot.png: Is a directory"},
        ErrorCase{"gif_name_is_a_folder",
                  {"--frames", "3", "--out", "{side}/taken"},
                  1,
                  // The folder's separator is the system's: "/" or "\".
                  "scroller.gif: Is a directory"},
        ErrorCase{"screenshot_in_a_folder_refusing_files",
                  {"--screenshot", kFolderRefusingFiles + "/nope.png"},
                  1,
                  "cannot write " + kFolderRefusingFiles + "/nope.png: "},
        ErrorCase{"screenshot_not_png",
                  {"--screenshot", "{side}/shot.jpg"},
                  2,
                  "--screenshot wants a file name ending in .png"},
        ErrorCase{"screenshot_is_the_png",
                  {"--frames", "3", "--screenshot", "out/scroller.png"},
                  2,
                  "--screenshot out/scroller.png is the file the run writes as its scroller.png"},
        ErrorCase{"screenshot_is_the_png_by_another_way",
                  {"--no-gif", "--screenshot", "./out/../out/scroller.png"},
                  2,
                  "is the file the run writes as its scroller.png"},
        ErrorCase{
            "screenshot_is_the_png_of_another_folder",
            {"swarm", "--out", "{side}/a-folder", "--screenshot", "{side}/a-folder/swarm.png"},
            2,
            "is the file the run writes as its swarm.png"},
        ErrorCase{"plugin_is_a_folder",
                  {"--plugin", "{side}/a-folder"},
                  1,
                  "the plug-in {side}/a-folder is a folder, not a plug-in file"}),
    player_testing::CaseName());

#if !defined(_WIN32)
// Names of bytes Windows does not allow in file names, and a link to
// nothing, which a test there could not make.
INSTANTIATE_TEST_SUITE_P(
    PosixErrors, RunRefused,
    ::testing::Values(ErrorCase{"names_shown_escaped",
                                {"--out", "{side}/a-file/o\x1b[31m"},
                                1,
                                "cannot make output folder \"{side}/a-file/o\\x1b[31m\""},
                      ErrorCase{"screenshot_name_shown_escaped",
                                {"--screenshot", "{side}/a-file/line\nbreak.png"},
                                1,
                                "cannot write \"{side}/a-file/line\\x0abreak.png\": "},
                      ErrorCase{"output_folder_is_a_link_to_nothing",
                                {"--out", "{side}/link-to-nothing"},
                                1,
                                "output folder {side}/link-to-nothing is a link to nothing"}),
    player_testing::CaseName());
#endif

TEST(Help, ExplainsTheScenesAndOptions) {
    ScratchFolder folder("help");
    ProcessResult run = Play({"--help"}, folder.path());
    EXPECT_EQ(run.exitCode, 0);
    for (const char *word : {"usage: kestrune-play", "scroller", "swarm", "--window", "--out"}) {
        EXPECT_TRUE(Contains(run.out, word)) << word;
    }
#if !defined(_WIN32)
    // Installed, the plug-in is found in the library folder.
    EXPECT_TRUE(Contains(run.out,
                         "beside this\n                     program, or, installed, in "
                         "../lib from\n                     its folder)"))
        << run.out;
#endif
    EXPECT_TRUE(folder.Listing().empty());
}

// --screenshot makes the folders missing on its way, as --out does, and the
// help says so.
TEST(Screenshot, InAMissingFolderMakesTheFolder) {
    ScratchFolder folder("screenshot-missing-folder");
    ProcessResult run =
        Play({"--screenshot", "shots/today/last.png", "--no-gif", "--frames", "3"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "shots/today/last.png"));
    ProcessResult help = Play({"--help"}, folder.path());
    EXPECT_TRUE(
        Contains(help.out, "as FILE.png, its folder\n                     made when missing"))
        << help.out;
}

TEST(NoDisplay, AWindowRunPlaysHeadlessInstead) {
    if (!CanRunWithoutDisplay()) GTEST_SKIP() << "the session has a display: the window opens";
    ScratchFolder folder("no-display");
    ProcessResult run = Play({"--window", "--frames", "5", "--no-gif"}, folder.path(),
                             {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "no display")) << run.err;
    EXPECT_TRUE(Contains(run.out, "headless, simulated clock")) << run.out;
    EXPECT_EQ(folder.Listing(), (std::vector<std::string>{"out", "out/scroller.png"}));
}

// --depth plays the scene on a surface of that depth: at 8 bits every pixel
// shown is an entry of the surface palette (components multiples of 51), and
// each depth gives its own pictures.
TEST(HeadlessDepth, EachDepthShowsItsOwnColours) {
    std::vector<std::vector<uint32_t>> pictures;
    for (const char *depth : {"8", "16", "32"}) {
        ScratchFolder folder(std::string("depth-") + depth);
        ProcessResult run = Play({"--frames", "5", "--no-gif", "--depth", depth}, folder.path());
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_TRUE(Contains(run.out, std::string("at depth ") + depth + ",")) << run.out;
        pictures.push_back(PngPixels(folder.path() / "out" / "scroller.png"));
        ASSERT_FALSE(pictures.back().empty());
    }
    for (uint32_t pixel : pictures[0]) {
        for (int shift : {0, 8, 16}) ASSERT_EQ(((pixel >> shift) & 0xFF) % 51, 0u) << pixel;
    }
    EXPECT_FALSE(pictures[0] == pictures[2]);
    EXPECT_FALSE(pictures[1] == pictures[2]);
}

// --collisions counts the swarm's Collision events; the count and digest are
// the same on every run.
TEST(SwarmCollisions, CountedAlikeOnEveryRun) {
    std::vector<std::string> lines;
    for (const char *name : {"collisions-1", "collisions-2"}) {
        ScratchFolder folder(name);
        ProcessResult run =
            Play({"swarm", "--collisions", "--sprites", "100", "--frames", "20", "--no-gif"},
                 folder.path());
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        const size_t at = run.out.find("game: ");
        ASSERT_NE(at, std::string::npos) << run.out;
        lines.push_back(run.out.substr(at, run.out.find('\n', at) - at));
    }
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[0].find("game: 0 collisions"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace player_testing
