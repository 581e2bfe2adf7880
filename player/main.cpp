// kestrune-play: the command-line player of the Kestrune sprite surface.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "player/executable_folder.h"
#include "player/options.h"
#include "player/play.h"

int main(int argc, char **argv) {
#if defined(SIGPIPE)
    // Standard output closed by its reader (`kestrune-play | head`) makes a
    // write fail, which the player reports and exits 1 on, rather than a
    // death by SIGPIPE.  A SIGPIPE the caller set to anything but its
    // default stays as given.
    struct sigaction before = {};
    if (sigaction(SIGPIPE, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) {
        std::signal(SIGPIPE, SIG_IGN);
    }
#endif
    std::vector<std::string> arguments(argv + 1, argv + argc);
    player::ParsedOptions parsed = player::ParseOptions(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "kestrune-play: %s\nrun kestrune-play --help for the options\n",
                     parsed.error.c_str());
        return player::kExitUsage;
    }
    if (parsed.options->help) {
        std::fputs(player::HelpText().c_str(), stdout);
        return player::ExitAfterOutput(player::kExitDone);
    }
    return player::Play(*parsed.options, player::ExecutableFolder(argv[0]));
}
