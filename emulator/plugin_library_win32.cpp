#include <windows.h>

#include <atomic>
#include <filesystem>

#include "emulator/plugin_library.h"

namespace emulator {

namespace {

// Windows maps a DLL once per process and hands the same module to every
// later LoadLibrary of the same name, so each host loads a copy under a name
// of its own.
std::string UniqueCopyPath(const std::string &original) {
    static std::atomic<int> counter{0};
    char folder[MAX_PATH + 1] = {};
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH) return std::string();
    std::filesystem::path name(original);
    return std::string(folder) + name.stem().string() + ".host" +
           std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter++) +
           name.extension().string();
}

std::string SystemMessage(DWORD code) {
    char *text = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::LoadFreshCopy(const std::string &path,
                                                            std::string *error) {
    auto fail = [&](std::string why) -> std::unique_ptr<PluginLibrary> {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail("no plug-in file at " + path);
    }
    std::string copyPath = UniqueCopyPath(path);
    if (copyPath.empty()) return fail("no temporary folder for a copy of " + path);
    if (!CopyFileA(path.c_str(), copyPath.c_str(), FALSE)) {
        return fail("cannot copy " + path + ": " + SystemMessage(GetLastError()));
    }
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
    library->copyPath_ = copyPath;
    HMODULE module = LoadLibraryA(copyPath.c_str());
    if (module == nullptr) {
        return fail("cannot load " + path + ": " + SystemMessage(GetLastError()));
    }
    library->module_ = module;
    library->entry_ = reinterpret_cast<PluginMainFn>(
        reinterpret_cast<void *>(GetProcAddress(module, "TORVPluginMain")));
    if (library->entry_ == nullptr) return fail(path + " does not export TORVPluginMain");
    return library;
}

PluginLibrary::~PluginLibrary() {
    if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
    if (!copyPath_.empty()) DeleteFileA(copyPath_.c_str());
}

}  // namespace emulator
