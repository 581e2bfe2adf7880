// One fuzz input as a program of host operations on the real Morvane
// plug-in: histories made, walked, closed and destroyed, checked after every
// step against a plain model (a vector and an index) and against their own
// blocks; page requests given files and closed twice; viewers placed,
// opened, painted and closed, their Open and Close handlers calling back in;
// and the global functions.  Blocks move on every allocation when the
// program says so, and allocations fail where it injects failures.
//
// After the program: the ledger is balanced and every block the plug-in
// made is freed exactly once, none written past its end.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "emulator/host_emulator.h"

namespace fuzz_program {

// Runs the program on a host that has Morvane loaded and nothing else
// alive, and leaves it so.  "" when every check held; otherwise one line per
// failed check.  With `trace`, every step is written there as it starts.
std::string RunMorvaneProgram(emulator::Host &host, std::span<const uint8_t> bytes,
                              std::ostream *trace = nullptr);

}  // namespace fuzz_program
