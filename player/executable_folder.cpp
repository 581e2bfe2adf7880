/*
 * Finds the program's own path through the /proc link, or from argv0 when that fails, and answers
 * its parent folder.
 */
#include "player/executable_folder.h"

#include <filesystem>
#include <system_error>

namespace player {

std::string ExecutableFolder(const char *argv0) {
    std::error_code code;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code) self = std::filesystem::absolute(argv0, code);
    return self.parent_path().string();
}

}  // namespace player
