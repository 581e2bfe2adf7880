// The parts of player_process.h that every platform shares.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/player/player_process.h"

namespace player_testing {

namespace fs = std::filesystem;

// The process id keeps test processes that run at the same time apart. Clearing the path first
// drops whatever an earlier process with the same id left there.
ScratchFolder::ScratchFolder(const std::string &name) {
    path_ = fs::temp_directory_path() / ("kestrune-play-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code code;
    // The error_code overload reports a failure instead of throwing, which a destructor must not
    // do.
    fs::remove_all(path_, code);
}

std::vector<std::string> ScratchFolder::Listing() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::recursive_directory_iterator(path_)) {
        names.push_back(fs::relative(entry.path(), path_).generic_string());
    }
    // Directory iteration has no specified order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace player_testing
