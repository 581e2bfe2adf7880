#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>

#include "emulator/plugin_library.h"

namespace emulator {

namespace {

std::string UniqueCopyPath(const std::filesystem::path &original) {
    static std::atomic<int> counter{0};
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::string name = original.stem().string() + ".host" + std::to_string(getpid()) + "." +
                       std::to_string(counter++) + original.extension().string();
    return (folder / name).string();
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::LoadFreshCopy(const std::string &path,
                                                            std::string *error) {
    auto fail = [&](std::string why) -> std::unique_ptr<PluginLibrary> {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        return fail("no plug-in file at " + path);
    }
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
    library->copyPath_ = UniqueCopyPath(path);
    std::filesystem::copy_file(path, library->copyPath_,
                               std::filesystem::copy_options::overwrite_existing, code);
    if (code) return fail("cannot copy " + path + ": " + code.message());
    library->module_ = dlopen(library->copyPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->module_ == nullptr) {
        const char *reason = dlerror();
        return fail("cannot load " + path + ": " + (reason != nullptr ? reason : "unknown"));
    }
    library->entry_ = reinterpret_cast<PluginMainFn>(dlsym(library->module_, "TORVPluginMain"));
    if (library->entry_ == nullptr) return fail(path + " does not export TORVPluginMain");
    return library;
}

PluginLibrary::~PluginLibrary() {
    if (module_ != nullptr) dlclose(module_);
    if (!copyPath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(copyPath_, ignored);
    }
}

}  // namespace emulator
