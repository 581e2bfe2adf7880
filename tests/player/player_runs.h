// kestrune-play run the way a user runs it, and what the suites look at
// afterwards: the exit, the output, the pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/player/player_process.h"

namespace player_testing {

// The built player, as an absolute path (on Windows with its drive).
const std::string &PlayerPath();

// The Kestrune plug-in beside it, which it loads by default.
std::string BuiltPluginPath();

// Runs the player with `arguments` in `folder`.
ProcessResult Play(const std::vector<std::string> &arguments, const std::filesystem::path &folder,
                   const std::vector<std::string> &unset = {});

std::string Describe(const ProcessResult &run);
bool Contains(const std::string &text, const std::string &part);

// A PNG file's pixels as 0x00RRGGBB words; empty when unreadable.
std::vector<uint32_t> PngPixels(const std::filesystem::path &path);

}  // namespace player_testing
