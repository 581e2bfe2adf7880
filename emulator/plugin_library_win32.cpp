#include <windows.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "emulator/plugin_image.h"
#include "emulator/plugin_library.h"

namespace emulator {

namespace {

// Windows maps a DLL once per process and hands the same module to every
// later LoadLibrary of the same path, so a host that loads a plug-in another
// host has loaded loads a copy under a name of its own, in the temporary
// folder: "<stem>.host<pid>.<n>.dll".
std::string TemporaryFolder() {
    char folder[MAX_PATH + 1] = {};
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH) return std::string();
    return folder;
}

std::string FullPath(const std::string &path) {
    char full[MAX_PATH + 1] = {};
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length == 0 || length > MAX_PATH ? path : std::string(full);
}

std::string CopyPrefix(const std::string &original) {
    return std::filesystem::path(original).stem().string() + ".host";
}

std::string UniqueCopyPath(const std::string &folder, const std::string &original) {
    static std::atomic<int> counter{0};
    return folder + CopyPrefix(original) + std::to_string(GetCurrentProcessId()) + "." +
           std::to_string(counter++) + std::filesystem::path(original).extension().string();
}

bool ProcessIsRunning(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// A copy cannot be deleted while it is mapped, so a process that ends
// without its destructors (a crash, a kill) leaves its copies behind: every
// load removes the copies of processes that are gone.
void RemoveCopiesOfEndedProcesses(const std::string &folder, const std::string &original) {
    const std::string prefix = CopyPrefix(original);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        const char *digits = name.c_str() + prefix.size();
        char *end = nullptr;
        const unsigned long id = std::strtoul(digits, &end, 10);
        if (end == digits || *end != '.') continue;
        if (id == GetCurrentProcessId() || ProcessIsRunning(static_cast<DWORD>(id))) continue;
        DeleteFileA((folder + name).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string Replaced(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The system's message for `code`; its inserts (the loader's "%1" stands
// for the file) filled with `path`.
std::string SystemMessage(DWORD code, const std::string &path) {
    char *text = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return Replaced(message, "%1", path);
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
    std::vector<uint8_t> bytes;
    std::string why;
    switch (ReadPluginFile(path, PeHeaderProblem, &bytes, &why)) {
        case PluginFileRead::Failed:
            return fail("cannot read " + path + ": " + SystemMessage(GetLastError(), path));
        case PluginFileRead::Refused:
            return fail("not a loadable plug-in: " + path + ": " + why);
        case PluginFileRead::Whole:
            break;
    }
    if (std::string problem = PeImageProblem(bytes); !problem.empty()) {
        return fail("not a loadable plug-in: " + path + ": " + problem);
    }
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
    std::string loadPath = FullPath(path);
    // The first host of a plug-in in the process loads the file itself,
    // leaving nothing in the temporary folder; a copy is loaded only while
    // another host has the file loaded.
    const std::string folder = TemporaryFolder();
    if (!folder.empty()) RemoveCopiesOfEndedProcesses(folder, path);
    if (GetModuleHandleA(loadPath.c_str()) != nullptr) {
        if (folder.empty()) return fail("no temporary folder for a copy of " + path);
        loadPath = UniqueCopyPath(folder, path);
        if (!CopyFileA(path.c_str(), loadPath.c_str(), FALSE)) {
            return fail("cannot copy " + path + ": " + SystemMessage(GetLastError(), path));
        }
        library->copyPath_ = loadPath;
    }
    HMODULE module = LoadLibraryA(loadPath.c_str());
    if (module == nullptr) {
        return fail("cannot load " + path + ": " + SystemMessage(GetLastError(), path));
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
