// fuzz-trace TARGET FILE...: replays fuzz inputs on a fresh host each and
// prints every step of the programs and what their checks found, for
// looking into an input that a fuzz target kept.  TARGET is kestrune,
// kestrune_design (the same programs at design time) or morvane.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/kestrune_program.h"
#include "tests/fuzz/morvane_program.h"
#include "tests/support/plugin_host.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s kestrune|kestrune_design|morvane FILE...\n", argv[0]);
        return 2;
    }
    const bool design = std::string_view(argv[1]) == "kestrune_design";
    const bool kestrune = design || std::string_view(argv[1]) == "kestrune";
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        emulator::Host host(emulator::HostOptions{.runtime = !design});
        std::string error;
        if (!host.Load(
                kestrune ? fuzz_program::FuzzedKestrunePath() : testing_support::MorvanePath(),
                &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        std::cout << "== " << argv[i] << "\n";
        const std::string problems =
            kestrune
                ? fuzz_program::RunKestruneProgram(host, bytes, &std::cout,
                                                   design ? fuzz_program::KestruneMode::DesignTime
                                                          : fuzz_program::KestruneMode::Runtime)
                : fuzz_program::RunMorvaneProgram(host, bytes, &std::cout);
        std::cout << (problems.empty() ? "all checks held\n" : problems);
        failed += problems.empty() ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
