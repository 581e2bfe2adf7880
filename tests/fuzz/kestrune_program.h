// One fuzz input as a program of host operations on the real Kestrune
// plug-in: surfaces and sprites made and closed, every property set with
// extreme values, sprites moved between surfaces, scrolls, tile repaints,
// frames by Update and by Run, and event handlers and dispatched messages
// that call back into the surfaces, close sprites or close the control.
//
// After the program: the ledger is balanced, every GDI object is back, and
// the debugger output holds only the bitmap layer's lines.  While a surface
// stays inside the reference renderer's rules (distinct priorities kept,
// the view moved only by Scroll, no injected refusal, coordinates clear of
// the 16-bit wrap-around), its window is held against a full redraw after
// the frames that composed it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "emulator/host_emulator.h"

namespace fuzz_program {

// Runs the program on a host that has Kestrune loaded and nothing else
// alive, and leaves it so.  "" when every check held; otherwise one line per
// failed check.  With `trace`, every step is written there as it starts.
std::string RunKestruneProgram(emulator::Host &host, std::span<const uint8_t> bytes,
                               std::ostream *trace = nullptr);

}  // namespace fuzz_program
