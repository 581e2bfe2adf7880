// kestrune-play run as a user runs it: headless runs that repeat exactly,
// the ways a run ends, the errors a newcomer meets, and a real window under
// a virtual X server.
#include <gtest/gtest.h>

#include <filesystem>

#include "emulator/png_io.h"
#include "player/palette.h"
#include "tests/player/case_name.h"
#include "tests/player/gif_frames.h"
#include "tests/player/player_process.h"

namespace player_testing {
namespace {

namespace fs = std::filesystem;

const char *const kPlayer = KESTRUNE_PLAY;

ProcessResult Play(const std::vector<std::string> &arguments, const fs::path &folder,
                   const std::vector<std::string> &unset = {}) {
    std::vector<std::string> command = {kPlayer};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, folder, unset);
}

std::string Describe(const ProcessResult &run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" +
           run.err;
}

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

std::vector<uint32_t> PngPixels(const fs::path &path) {
    emulator::RgbImage image;
    if (!emulator::ReadPngRgb(path.string(), &image)) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint32_t>(image.rgb[3 * i]) << 16 |
                    static_cast<uint32_t>(image.rgb[3 * i + 1]) << 8 | image.rgb[3 * i + 2];
    }
    return pixels;
}

std::vector<uint32_t> Quantised(std::vector<uint32_t> pixels) {
    for (uint32_t &pixel : pixels) {
        const player::PaletteColour &c = player::FixedPalette()[player::NearestPaletteIndex(pixel)];
        pixel = static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
    }
    return pixels;
}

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
    EXPECT_TRUE(decoded->frames.back() == Quantised(PngPixels(first.path() / png)))
        << "the GIF's last frame is not the PNG";
    EXPECT_FALSE(decoded->frames.front() == decoded->frames.back()) << "nothing moved";
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, HeadlessRun,
    ::testing::Values(
        RepeatCase{"scroller", {"--frames", "60"}, "scroller", 60},
        RepeatCase{"swarm", {"swarm", "--sprites", "100", "--frames", "30"}, "swarm", 30},
        RepeatCase{
            "scroller_every_pass_a_frame", {"--frames", "40", "--speed", "0"}, "scroller", 40}),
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
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RunEnds,
    ::testing::Values(
        EndingCase{"frames_run_out", "5 press left\n", 200, ""},
        EndingCase{"escape_stops", "3 press up\n20 press escape\n", 20, "ended by: Escape"},
        EndingCase{"closing_the_window", "3 press down\n30 close\n", 30, "ended by: window closed"},
        EndingCase{"a_click_stops", "25 click\n", 25, ""}),
    player_testing::CaseName());

// --- Errors: a clear word, a non-zero exit, nothing left behind -------------

struct ErrorCase {
    const char *name;
    // Arguments; "{side}" stands for a folder beside the run's own.
    std::vector<std::string> arguments;
    int exitCode;
    const char *saying;
};

class RunRefused : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RunRefused, SaysWhyAndLeavesNothing) {
    const ErrorCase &c = GetParam();
    ScratchFolder folder(std::string("error-") + c.name);
    ScratchFolder side(std::string("error-side-") + c.name);
    WriteFile(side.path() / "not-a-plugin.so", "just text");
    WriteFile(side.path() / "bad-script.txt", "10 press left\n11 jump\n");
    WriteFile(side.path() / "a-file", "x");
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
        size_t at = argument.find("{side}");
        if (at != std::string::npos) argument.replace(at, 6, side.path().string());
        arguments.push_back(argument);
    }
    ProcessResult run = Play(arguments, folder.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_TRUE(Contains(run.err, c.saying)) << Describe(run);
    EXPECT_TRUE(folder.Listing().empty()) << "left behind: " << folder.Listing().front();
    EXPECT_EQ(side.Listing(),
              (std::vector<std::string>{"a-file", "bad-script.txt", "not-a-plugin.so"}));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, RunRefused,
    ::testing::Values(
        ErrorCase{"missing_plugin", {"--plugin", "{side}/Kestrune.so"}, 1, "no plug-in at"},
        ErrorCase{"file_that_is_no_plugin",
                  {"--plugin", "{side}/not-a-plugin.so"},
                  1,
                  "cannot load the plug-in"},
        ErrorCase{"unknown_scene", {"asteroids"}, 2, "unknown scene \"asteroids\""},
        ErrorCase{"bad_number", {"--frames", "ten"}, 2, "--frames wants a whole number"},
        ErrorCase{"bad_sprite_count", {"swarm", "--sprites", "0"}, 2, "--sprites wants"},
        ErrorCase{"output_folder_refuses_files",
                  {"--out", "/sys"},
                  1,
                  "cannot write into output folder /sys"},
        ErrorCase{"output_folder_beneath_a_file",
                  {"--out", "{side}/a-file/out"},
                  1,
                  "cannot make output folder"},
        ErrorCase{"bad_script", {"--script", "{side}/bad-script.txt"}, 1, "line 2"},
        ErrorCase{"missing_script", {"--script", "{side}/none.txt"}, 1, "cannot read script"}),
    player_testing::CaseName());

TEST(Help, ExplainsTheScenesAndOptions) {
    ScratchFolder folder("help");
    ProcessResult run = Play({"--help"}, folder.path());
    EXPECT_EQ(run.exitCode, 0);
    for (const char *word : {"usage: kestrune-play", "scroller", "swarm", "--window", "--out"}) {
        EXPECT_TRUE(Contains(run.out, word)) << word;
    }
    EXPECT_TRUE(folder.Listing().empty());
}

TEST(NoDisplay, AWindowRunPlaysHeadlessInstead) {
    ScratchFolder folder("no-display");
    ProcessResult run = Play({"--window", "--frames", "5", "--no-gif"}, folder.path(),
                             {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "no display")) << run.err;
    EXPECT_TRUE(Contains(run.out, "headless, simulated clock")) << run.out;
    EXPECT_EQ(folder.Listing(), (std::vector<std::string>{"out", "out/scroller.png"}));
}

// --- A real window under a virtual X server ----------------------------------

const char *const kXvfbRun = "/usr/bin/xvfb-run";

ProcessResult PlayInWindow(const std::vector<std::string> &arguments, const fs::path &folder) {
    std::vector<std::string> command = {kXvfbRun, "-a",      "-s", "-screen 0 800x600x24",
                                        kPlayer,  "--window"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, folder);
}

class InWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kXvfbRun)) GTEST_SKIP() << "no xvfb-run (Debian package xvfb)";
    }
};

TEST_F(InWindow, ShowsTheSameFrameAsAHeadlessRun) {
    ScratchFolder folder("window-shows");
    // Fly, fire, and click at frame 40: ClickToStop ends the loop there, in
    // the window and headless alike.
    WriteFile(folder.path() / "script.txt",
              "1 press right\n1 press space\n12 press down\n30 release right\n40 click\n");
    ProcessResult shown =
        PlayInWindow({"--script", "script.txt", "--screenshot", "window.png"}, folder.path());
    ASSERT_EQ(shown.exitCode, 0) << Describe(shown);
    EXPECT_TRUE(Contains(shown.out, "in a window")) << shown.out;
    EXPECT_TRUE(Contains(shown.out, "frames: 40\n")) << shown.out;

    ProcessResult headless = Play({"--script", "script.txt", "--no-gif"}, folder.path());
    ASSERT_EQ(headless.exitCode, 0) << Describe(headless);
    EXPECT_TRUE(Contains(headless.out, "frames: 40\n")) << headless.out;

    std::vector<uint32_t> window = PngPixels(folder.path() / "window.png");
    std::vector<uint32_t> expected = PngPixels(folder.path() / "out/scroller.png");
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(window.size(), expected.size()) << "the screenshot is not the view's size";
    size_t differing = 0;
    for (size_t i = 0; i < window.size(); ++i) differing += window[i] != expected[i];
    EXPECT_EQ(differing, 0u) << "pixels that the window showed otherwise";
}

struct WindowEndingCase {
    const char *name;
    const char *script;
    int frames;
    const char *saying;
};

class InWindowEnds : public InWindow, public ::testing::WithParamInterface<WindowEndingCase> {};

TEST_P(InWindowEnds, WhenTheUserSaysSo) {
    const WindowEndingCase &c = GetParam();
    ScratchFolder folder(std::string("window-ends-") + c.name);
    WriteFile(folder.path() / "script.txt", c.script);
    ProcessResult run = PlayInWindow({"swarm", "--script", "script.txt"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(Contains(run.out, "frames: " + std::to_string(c.frames) + "\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, c.saying)) << run.out;
    EXPECT_EQ(folder.Listing(), (std::vector<std::string>{"script.txt"}))
        << "a window run writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Endings, InWindowEnds,
                         ::testing::Values(WindowEndingCase{"closing_the_window", "20 close\n", 20,
                                                            "ended by: window closed"},
                                           WindowEndingCase{"escape", "15 press escape\n", 15,
                                                            "ended by: Escape"}),
                         player_testing::CaseName());

}  // namespace
}  // namespace player_testing
