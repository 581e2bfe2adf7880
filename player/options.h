// The player's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace player {

struct Options {
    std::string scene = "scroller";
    int sprites = 100;              // swarm only
    int depth = 32;                 // the surface's Depth: 8, 16 or 32
    bool collisions = false;        // swarm only: every disc a group, events counted
    std::optional<int> frames;      // unset: 240 headless, until closed in a window
    std::optional<int> frameSpeed;  // unset: the scene's own
    std::string outFolder = "out";
    std::string pluginPath;  // unset: kPluginFileName beside the executable
    std::string scriptPath;  // unset: the scene's own script when headless
    std::string screenshotPath;
    bool window = false;
    bool gif = true;
    bool verbose = false;
    bool help = false;
};

inline constexpr int kDefaultHeadlessFrames = 240;

// The plug-in that the player loads unless told otherwise, beside itself.
#if defined(_WIN32)
inline constexpr const char *kPluginFileName = "Kestrune.dll";
#else
inline constexpr const char *kPluginFileName = "Kestrune.so";
#endif

struct ParsedOptions {
    std::optional<Options> options;  // none when the command line is wrong
    std::string error;               // then: what is wrong, in one line
};

ParsedOptions ParseOptions(const std::vector<std::string> &arguments);
const std::vector<std::string> &SceneNames();
std::string HelpText();

}  // namespace player
