// A plug-in library loaded as a private copy of its file, so that every host
// gets the plug-in's process-wide state fresh (a host loads a plug-in once
// per process; our tests run many hosts in one process).  The file is checked
// first (emulator/plugin_image.h), so that a damaged one is refused with a
// message rather than crashing the loader.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host_abi.h"

namespace emulator {

class PluginLibrary {
  public:
    // Null on failure, with the reason in *error when given; every message
    // names `path`, never the copy.
    static std::unique_ptr<PluginLibrary> LoadFreshCopy(const std::string &path,
                                                        std::string *error);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    PluginMainFn entry() const { return entry_; }
    void *module() const { return module_; }

  private:
    PluginLibrary() = default;
#if !defined(_WIN32)
    std::string LoadCompanions(const std::filesystem::path &folder,
                               const std::vector<std::string> &needed);
#endif

    void *module_ = nullptr;
    PluginMainFn entry_ = nullptr;
    // Linux: the copy lives in memory only, behind this descriptor, and the
    // libraries it needs that were found beside the original file.
    int copyDescriptor_ = -1;
    std::vector<void *> companions_;
    // Windows: the copy's file in the temporary folder.
    std::string copyPath_;
};

}  // namespace emulator
