/*
 * Asks Windows for the running program's path, doubling the buffer until it fits, and falls back
 * to argv0 if the call fails.
 */
#include "player/executable_folder.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/win32.h"

namespace player {

std::string ExecutableFolder(const char *argv0) {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) break;
        // A path that was cut short fills the buffer, so a length equal to the size means retry.
        if (length < name.size()) {
            std::filesystem::path self(std::wstring(name.data(), length));
            return self.parent_path().string();
        }
        name.resize(name.size() * 2);  // cut short: a longer path
    }
    std::error_code code;
    return std::filesystem::absolute(argv0, code).parent_path().string();
}

}  // namespace player
