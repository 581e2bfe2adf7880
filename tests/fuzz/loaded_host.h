// The host that a fuzz target keeps for its whole process.  The plug-in is
// loaded once: libFuzzer follows the coverage of the modules loaded when it
// starts, and a fresh copy per input would be a new module every time.  Each
// program leaves the host as it found it, which the program's own end
// checks make sure of.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "emulator/host_emulator.h"

namespace fuzz_program {

inline emulator::Host &LoadedHost(const char *pluginPath, emulator::HostOptions options = {}) {
    static emulator::Host *host = [pluginPath, &options] {
        auto *made = new emulator::Host(std::move(options));
        std::string error;
        if (!made->Load(pluginPath, &error)) {
            std::fprintf(stderr, "cannot load %s: %s\n", pluginPath, error.c_str());
            std::abort();
        }
        return made;
    }();
    return *host;
}

// Reports the program's failed checks the way libFuzzer keeps an input: as
// a crash.
inline void AbortOnProblems(const std::string &problems) {
    if (problems.empty()) return;
    std::fprintf(stderr, "fuzz program failed its checks:\n%s", problems.c_str());
    std::abort();
}

}  // namespace fuzz_program
