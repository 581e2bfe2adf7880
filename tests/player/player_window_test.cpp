// kestrune-play in a real window: keys, a click and a close played into the
// window as its window system's input (--script), the last frame read back
// from the window (--screenshot), against a headless run of the same script.
//
// On Linux each run gets a virtual X server of its own (xvfb-run).  Under
// Wine the display belongs to the Wine session, so the Windows build runs
// this whole suite inside one (wine-window-run.sh).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/player/case_name.h"
#include "tests/player/player_runs.h"

namespace player_testing {
namespace {

namespace fs = std::filesystem;

// A window run plays until the user ends it; should the scripted ending go
// astray, the run still ends, and its frame count tells.
const char *const kFramesAtMost = "400";

#if defined(_WIN32)

ProcessResult PlayInWindow(const std::vector<std::string> &arguments, const fs::path &folder) {
    std::vector<std::string> command = {"--window"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Play(command, folder);
}

class InWindow : public ::testing::Test {};

#else

const char *const kXvfbRun = "/usr/bin/xvfb-run";

ProcessResult PlayInWindow(const std::vector<std::string> &arguments, const fs::path &folder) {
    std::vector<std::string> command = {kXvfbRun,     "-a",      "-s", "-screen 0 800x600x24",
                                        PlayerPath(), "--window"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, folder);
}

class InWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kXvfbRun)) GTEST_SKIP() << "no xvfb-run (Debian package xvfb)";
    }
};

#endif

TEST_F(InWindow, ShowsTheSameFrameAsAHeadlessRun) {
    ScratchFolder folder("window-shows");
    // Fly, fire, and click at frame 40: ClickToStop ends the loop there, in
    // the window and headless alike.
    WriteFile(folder.path() / "script.txt",
              "1 press right\n1 press space\n12 press down\n30 release right\n40 click\n");
    ProcessResult shown = PlayInWindow(
        {"--script", "script.txt", "--screenshot", "window.png", "--frames", kFramesAtMost},
        folder.path());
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

// The figure after "frame period: mean " in a run's report; -1 when absent.
double MeanPeriod(const std::string &report) {
    const std::string label = "frame period: mean ";
    const size_t at = report.find(label);
    return at == std::string::npos ? -1 : std::stod(report.substr(at + label.size()));
}

// FrameSpeed 6 puts frames 100 ms apart on the real clock; the period the
// player reports is start to start, the window's update and input included.
TEST_F(InWindow, ReportsThePeriodFramesAreApart) {
    ScratchFolder folder("window-period");
    ProcessResult run = PlayInWindow({"swarm", "--speed", "6", "--frames", "12"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // A busy machine may make a frame late, never early.
    EXPECT_GE(MeanPeriod(run.out), 97.5) << run.out;
    EXPECT_LE(MeanPeriod(run.out), 110.0) << run.out;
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
    ProcessResult run =
        PlayInWindow({"swarm", "--script", "script.txt", "--frames", kFramesAtMost}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(Contains(run.out, "frames: " + std::to_string(c.frames) + "\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, c.saying)) << run.out;
    EXPECT_EQ(folder.Listing(), (std::vector<std::string>{"script.txt"}))
        << "a window run writes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, InWindowEnds,
    ::testing::Values(WindowEndingCase{"closing_the_window", "20 close\n", 20,
                                       "ended by: window closed"},
                      WindowEndingCase{"escape", "15 press escape\n", 15, "ended by: Escape"},
                      WindowEndingCase{"click", "18 click\n", 18, "ended by: click (ClickToStop)"}),
    player_testing::CaseName());

}  // namespace
}  // namespace player_testing
