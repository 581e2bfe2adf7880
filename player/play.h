// One run of the player: from the command line's options to the exit status.
#pragma once

#include <string>

#include "player/options.h"

namespace player {

enum ExitStatus {
    kExitDone = 0,
    kExitFailed = 1,      // plug-in, output folder, script, writing
    kExitUsage = 2,       // a wrong command line
    kExitUnbalanced = 3,  // the plug-in left host references unbalanced
};

// Plays the scene that `options` name.  `executableFolder` is where the
// plug-in is looked for when no --plugin is given.
int Play(const Options &options, const std::string &executableFolder);

// `status`, unless what was written to standard output could not all be
// written (a full disk, a closed pipe): then kExitFailed, with a message.
int ExitAfterOutput(int status);

}  // namespace player
