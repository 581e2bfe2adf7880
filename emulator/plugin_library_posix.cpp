#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "emulator/plugin_image.h"
#include "emulator/plugin_library.h"

namespace emulator {

namespace fs = std::filesystem;

namespace {

// The copy is an anonymous file in memory: nothing reaches the temporary
// folder, so nothing is left there when the process ends, however it ends.
// The loader knows a library by its path and its file's identity, both new
// for every descriptor held open.
int MemoryCopy(const std::string &name, const std::vector<uint8_t> &bytes, std::string *why) {
    int descriptor = memfd_create(name.c_str(), MFD_CLOEXEC);
    if (descriptor < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *why = std::strerror(errno);
            close(descriptor);
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    return descriptor;
}

// The process's own path to the descriptor, which debuggers and symbolisers
// in other processes can open too (unlike /proc/self).
std::string DescriptorPath(int descriptor) {
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(descriptor);
}

std::string Replaced(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::LoadFreshCopy(const std::string &path,
                                                            std::string *error) {
    auto fail = [&](std::string why) -> std::unique_ptr<PluginLibrary> {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    std::error_code code;
    if (!fs::is_regular_file(path, code)) return fail("no plug-in file at " + path);
    std::vector<uint8_t> bytes;
    std::string why;
    switch (ReadPluginFile(path, ElfHeaderProblem, &bytes, &why)) {
        case PluginFileRead::Failed:
            return fail("cannot read " + path + ": " + std::strerror(errno != 0 ? errno : EIO));
        case PluginFileRead::Refused:
            return fail("not a loadable plug-in: " + path + ": " + why);
        case PluginFileRead::Whole:
            break;
    }
    if (std::string problem = ElfImageProblem(bytes); !problem.empty()) {
        return fail("not a loadable plug-in: " + path + ": " + problem);
    }
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
    library->copyDescriptor_ = MemoryCopy(fs::path(path).filename().string(), bytes, &why);
    if (library->copyDescriptor_ < 0) return fail("cannot copy " + path + ": " + why);
    if (std::string problem =
            library->LoadCompanions(fs::path(path).parent_path(), ElfNeededLibraries(bytes));
        !problem.empty()) {
        return fail("not a loadable plug-in: " + path + ": " + problem);
    }
    const std::string copyPath = DescriptorPath(library->copyDescriptor_);
    library->module_ = dlopen(copyPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->module_ == nullptr) {
        const char *reason = dlerror();
        return fail("cannot load " + path + ": " +
                    Replaced(reason != nullptr ? reason : "unknown", copyPath, path));
    }
    library->entry_ = reinterpret_cast<PluginMainFn>(dlsym(library->module_, "TORVPluginMain"));
    if (library->entry_ == nullptr) return fail(path + " does not export TORVPluginMain");
    return library;
}

// The copy's $ORIGIN is not the original's folder: the libraries it needs
// that lie beside the original are loaded from there first, as the loader
// would have found them, unless the process has one of that name already
// (a second platform library would mean a second message queue).  They are
// checked as the plug-in is: "" when all that were found could be loaded,
// else which one is damaged and how.
std::string PluginLibrary::LoadCompanions(const fs::path &folder,
                                          const std::vector<std::string> &needed) {
    for (const std::string &name : needed) {
        if (name.find('/') != std::string::npos) continue;
        if (void *loaded = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD); loaded != nullptr) {
            dlclose(loaded);
            continue;
        }
        std::error_code code;
        const fs::path beside = (folder.empty() ? fs::path(".") : folder) / name;
        if (!fs::is_regular_file(beside, code)) continue;
        std::vector<uint8_t> bytes;
        std::string why;
        const PluginFileRead read = ReadPluginFile(beside.string(), ElfHeaderProblem, &bytes, &why);
        if (read == PluginFileRead::Failed) continue;
        if (read == PluginFileRead::Refused) return name + " beside it: " + why;
        if (std::string problem = ElfImageProblem(bytes); !problem.empty()) {
            return name + " beside it: " + problem;
        }
        if (void *companion = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            companions_.push_back(companion);
        }
    }
    return "";
}

PluginLibrary::~PluginLibrary() {
    if (module_ != nullptr) dlclose(module_);
    for (auto companion = companions_.rbegin(); companion != companions_.rend(); ++companion) {
        dlclose(*companion);
    }
    if (copyDescriptor_ >= 0) close(copyDescriptor_);
}

}  // namespace emulator
