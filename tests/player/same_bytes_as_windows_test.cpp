// The Linux player and the Windows one (run under Wine) write the same PNG
// bytes and GIFs of the same frames for the same headless run: the engine's
// pixels, the PNG codec's output and the GIF frames agree across the
// platforms.  The GIF bytes may differ: Linux encodes with giflib, which
// Debian has no MinGW build of, Windows with the player's own LZW coder; a
// viewer shows the same frames.  Frames of more colours than a GIF table
// holds are quantised by libimagequant on Linux and taken to the fixed
// palette on Windows (no MinGW build of it either): those only come close.
//
// It needs a Windows build folder with kestrune-play.exe in it, from
// KESTRUNE_PLAY_WIN32_BUILD in the environment or TORV_PLAYER_WIN32_BUILD
// given to CMake; without one the suite skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/player/case_name.h"
#include "tests/player/frame_compare.h"
#include "tests/player/gif_frames.h"
#include "tests/player/player_runs.h"

namespace player_testing {
namespace {

namespace fs = std::filesystem;

fs::path WindowsBuildFolder() {
    const char *given = std::getenv("KESTRUNE_PLAY_WIN32_BUILD");
    if (given != nullptr && given[0] != '\0') return given;
    return TORV_PLAYER_WIN32_BUILD;
}

ProcessResult PlayOnWindows(const fs::path &build, const std::vector<std::string> &arguments,
                            const fs::path &folder) {
    // The Windows build's own Wine prefix, as its suites use it.
    std::vector<std::string> command = {TORV_WINE_RUN, (build / "wine-prefix").string(),
                                        (build / "kestrune-play.exe").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, folder);
}

// Where two files first differ, for the failure message.
std::string FirstDifference(const std::string &onLinux, const std::string &onWindows) {
    size_t at = 0;
    while (at < onLinux.size() && at < onWindows.size() && onLinux[at] == onWindows[at]) ++at;
    return std::to_string(onLinux.size()) + " bytes on Linux, " + std::to_string(onWindows.size()) +
           " on Windows, first differing at byte " + std::to_string(at);
}

struct SameBytesCase {
    const char *name;
    std::vector<std::string> arguments;
    const char *scene;
    const char *script;       // "" for the scene's own
    bool framesOfFewColours;  // 255 colours or fewer: every GIF frame exact on both
};

class SameBytesAsWindows : public ::testing::TestWithParam<SameBytesCase> {
  protected:
    void SetUp() override {
        build_ = WindowsBuildFolder();
        if (build_.empty()) {
            GTEST_SKIP() << "no Windows build folder given (KESTRUNE_PLAY_WIN32_BUILD, or "
                            "TORV_PLAYER_WIN32_BUILD to CMake)";
        }
        if (!fs::exists(build_ / "kestrune-play.exe")) {
            GTEST_SKIP() << "no kestrune-play.exe in " << build_.string();
        }
    }
    fs::path build_;
};

TEST_P(SameBytesAsWindows, HeadlessRunWritesTheSameFiles) {
    const SameBytesCase &c = GetParam();
    ScratchFolder onLinux(std::string("same-bytes-linux-") + c.name);
    ScratchFolder onWindows(std::string("same-bytes-windows-") + c.name);
    std::vector<std::string> arguments = c.arguments;
    if (c.script[0] != '\0') {
        WriteFile(onLinux.path() / "script.txt", c.script);
        WriteFile(onWindows.path() / "script.txt", c.script);
        arguments.insert(arguments.end(), {"--script", "script.txt"});
    }
    ProcessResult linuxRun = Play(arguments, onLinux.path());
    ProcessResult windowsRun = PlayOnWindows(build_, arguments, onWindows.path());
    ASSERT_EQ(linuxRun.exitCode, 0) << Describe(linuxRun);
    ASSERT_EQ(windowsRun.exitCode, 0) << Describe(windowsRun);

    const fs::path png = fs::path("out") / (std::string(c.scene) + ".png");
    std::string linuxBytes = ReadFile(onLinux.path() / png);
    std::string windowsBytes = ReadFile(onWindows.path() / png);
    ASSERT_FALSE(linuxBytes.empty()) << png.string() << " missing on Linux";
    EXPECT_TRUE(linuxBytes == windowsBytes)
        << png.string() << ": " << FirstDifference(linuxBytes, windowsBytes);

    const fs::path gif = fs::path("out") / (std::string(c.scene) + ".gif");
    std::string error;
    std::optional<DecodedGif> linuxGif = DecodeGif((onLinux.path() / gif).string(), &error);
    ASSERT_TRUE(linuxGif) << error;
    std::optional<DecodedGif> windowsGif = DecodeGif((onWindows.path() / gif).string(), &error);
    ASSERT_TRUE(windowsGif) << error;
    ASSERT_EQ(linuxGif->frames.size(), windowsGif->frames.size());
    EXPECT_EQ(linuxGif->delays, windowsGif->delays);
    for (size_t i = 0; i < linuxGif->frames.size(); ++i) {
        if (c.framesOfFewColours) {
            EXPECT_TRUE(linuxGif->frames[i] == windowsGif->frames[i]) << "frame " << i + 1;
        } else {
            EXPECT_LE(MeanChannelDifference(linuxGif->frames[i], windowsGif->frames[i]),
                      2 * kQuantisedMeanDifference)
                << "frame " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SameBytesAsWindows,
    ::testing::Values(
        SameBytesCase{"scroller_with_its_own_script", {"--frames", "120"}, "scroller", "", true},
        SameBytesCase{"scroller_steered_and_stopped_by_a_click",
                      {},
                      "scroller",
                      "1 press right\n1 press space\n12 press down\n30 release right\n"
                      "31 press up\n50 release space\n70 click\n",
                      true},
        SameBytesCase{"scroller_every_pass_a_frame",
                      {"--frames", "40", "--speed", "0"},
                      "scroller",
                      "",
                      true},
        SameBytesCase{
            "swarm", {"swarm", "--sprites", "300", "--frames", "40"}, "swarm", "", false}),
    player_testing::CaseName());

}  // namespace
}  // namespace player_testing
