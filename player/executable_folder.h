// The folder of the running program, where the player looks for the plug-in.
#pragma once

#include <string>

namespace player {

// `argv0` is the fallback when the system cannot say.
std::string ExecutableFolder(const char *argv0);

}  // namespace player
