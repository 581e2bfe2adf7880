// One fuzz input as a program of host operations on the real Kestrune
// plug-in: surfaces and sprites made and closed, every property set with
// extreme values, sprites moved between surfaces, scrolls, tile repaints,
// frames by Update and by Run, and event handlers and dispatched messages
// that call back into the surfaces, close sprites or close the control.
//
// After the program: the ledger is balanced, every GDI object is back, and
// the debugger output holds only the bitmap layer's lines.  While a surface
// stays inside the reference renderer's rules (distinct priorities kept,
// the view moved only by Scroll, no injected refusal), its window is held
// against a full redraw after every composition that no program code has
// followed, whatever the handlers did inside that frame or before it:
// re-entering the surface, taking pictures away and giving them back,
// changing the backdrop, depth or bounds.  A change that the frame loop
// takes up at the next frame (the control's bounds) is judged one frame
// later; one that marks nothing for redrawing (a priority) until the
// buffers are next rebuilt.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "emulator/host_emulator.h"

namespace fuzz_program {

// The plug-in file the Kestrune programs load: the test build whose own
// allocations a program may refuse.
inline const char *FuzzedKestrunePath() {
    return TORV_FUZZED_KESTRUNE;
}

// Whether the host answers TORVinRuntime with true, as a running
// application does, or false, as the environment's form designer does.
enum class KestruneMode { Runtime, DesignTime };

// Runs the program on a host that has Kestrune loaded and nothing else
// alive, and leaves it so.  "" when every check held; otherwise one line per
// failed check.  With `trace`, every step is written there as it starts.
// At design time the surfaces draw nothing, raise nothing and make no
// bitmap, whatever the program does.
std::string RunKestruneProgram(emulator::Host &host, std::span<const uint8_t> bytes,
                               std::ostream *trace = nullptr,
                               KestruneMode mode = KestruneMode::Runtime);

}  // namespace fuzz_program
