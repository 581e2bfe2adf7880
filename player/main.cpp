// kestrune-play: the command-line player of the Kestrune sprite surface.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "player/options.h"
#include "player/play.h"

namespace {

std::string ExecutableFolder(const char *argv0) {
    std::error_code code;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code) self = std::filesystem::absolute(argv0, code);
    return self.parent_path().string();
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    player::ParsedOptions parsed = player::ParseOptions(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "kestrune-play: %s\nrun kestrune-play --help for the options\n",
                     parsed.error.c_str());
        return player::kExitUsage;
    }
    if (parsed.options->help) {
        std::fputs(player::HelpText().c_str(), stdout);
        return player::kExitDone;
    }
    return player::Play(*parsed.options, ExecutableFolder(argv[0]));
}
