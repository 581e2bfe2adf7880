// libFuzzer target: every input a Kestrune program (kestrune_program.h) run
// at design time, where the host answers TORVinRuntime with false.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/kestrune_program.h"
#include "tests/fuzz/loaded_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    emulator::Host &host = fuzz_program::LoadedHost(fuzz_program::FuzzedKestrunePath(),
                                                    emulator::HostOptions{.runtime = false});
    fuzz_program::AbortOnProblems(fuzz_program::RunKestruneProgram(
        host, {data, size}, nullptr, fuzz_program::KestruneMode::DesignTime));
    return 0;
}
