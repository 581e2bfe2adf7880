// libFuzzer target: every input a Kestrune program (kestrune_program.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/kestrune_program.h"
#include "tests/fuzz/loaded_host.h"

// Problems go to AbortOnProblems, not into the return value: 0 lets libFuzzer keep the input in
// its corpus, where -1 would reject it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    emulator::Host &host = fuzz_program::LoadedHost(fuzz_program::FuzzedKestrunePath());
    fuzz_program::AbortOnProblems(fuzz_program::RunKestruneProgram(host, {data, size}));
    return 0;
}
