// A plug-in library loaded from a private copy of its file, so that every
// host gets the plug-in's process-wide state fresh (a host loads a plug-in
// once per process; our tests run many hosts in one process).
#pragma once

#include <memory>
#include <string>

#include "host/host_abi.h"

namespace emulator {

class PluginLibrary {
  public:
    // Null on failure, with the reason in *error when given.
    static std::unique_ptr<PluginLibrary> LoadFreshCopy(const std::string &path,
                                                        std::string *error);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    PluginMainFn entry() const { return entry_; }
    void *module() const { return module_; }

  private:
    PluginLibrary() = default;

    void *module_ = nullptr;
    PluginMainFn entry_ = nullptr;
    std::string copyPath_;
};

}  // namespace emulator
