// libFuzzer target: every input a Morvane program (morvane_program.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/loaded_host.h"
#include "tests/fuzz/morvane_program.h"
#include "tests/support/plugin_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    emulator::Host &host = fuzz_program::LoadedHost(testing_support::MorvanePath());
    fuzz_program::AbortOnProblems(fuzz_program::RunMorvaneProgram(host, {data, size}));
    // Findings cannot travel through this result: libFuzzer reserves values other than 0 and -1,
    // and 0 lets the input join the corpus.
    return 0;
}
