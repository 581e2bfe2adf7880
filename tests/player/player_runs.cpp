/*
 * Launches the built player for the suites and turns what it leaves into values they can compare.
 * Play puts the player's absolute path before the caller's arguments and passes the command to
 * RunProgram, whose result feeds Describe and Contains.
 */
#include "tests/player/player_runs.h"

#include "emulator/png_io.h"
#include "player/options.h"

namespace player_testing {

namespace fs = std::filesystem;

const std::string &PlayerPath() {
    // Absolute against the suite's own folder: the runs start in others.
    static const std::string path = fs::absolute(KESTRUNE_PLAY).string();
    return path;
}

std::string BuiltPluginPath() {
    return (fs::path(PlayerPath()).parent_path() / player::kPluginFileName).string();
}

ProcessResult Play(const std::vector<std::string> &arguments, const fs::path &folder,
                   const std::vector<std::string> &unset) {
    std::vector<std::string> command = {PlayerPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, folder, unset);
}

std::string Describe(const ProcessResult &run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" +
           run.err;
}

// An empty `part` is found in every text, so a test case that expects no particular wording can
// pass "".
bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

std::vector<uint32_t> PngPixels(const fs::path &path) {
    emulator::RgbImage image;
    if (!emulator::ReadPngRgb(path.string(), &image)) return {};
    // Widening before the multiplication keeps the product in size_t.
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Bytes 0x12, 0x34, 0x56 at 3 * i become 0x00123456.
        pixels[i] = static_cast<uint32_t>(image.rgb[3 * i]) << 16 |
                    static_cast<uint32_t>(image.rgb[3 * i + 1]) << 8 | image.rgb[3 * i + 2];
    }
    return pixels;
}

}  // namespace player_testing
