/*
 * Looks up the probe's export by name in the plug-in module a host has loaded and calls it for the
 * table; no module or no such export gives null.
 */
#include "tests/support/block_probe.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "emulator/host_emulator.h"

namespace testing_support {

const BlockProbe *FindBlockProbe(const emulator::Host &host) {
    void *module = host.PluginModule();
    if (module == nullptr) return nullptr;
#if defined(_WIN32)
    auto entry = reinterpret_cast<BlockProbeExport>(
        reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), kBlockProbeExport)));
#else
    auto entry = reinterpret_cast<BlockProbeExport>(dlsym(module, kBlockProbeExport));
#endif
    return entry != nullptr ? entry() : nullptr;
}

}  // namespace testing_support
