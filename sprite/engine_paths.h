// Which way the engine does the steps that have a fast path: by the fast
// paths (spatial grids over the sprites, mask rows read a word at a time,
// one-pass masked copies), or by the plain loops that state each rule and
// stay as the reference the fast paths are tested against.  Both give the
// same pixels, the same sprites redrawn, the same events in the same order
// and the same diagnostic lines.  Process-wide; the plug-in always runs the
// fast paths, and only tests and benchmarks that link the engine switch.
#pragma once

#include <cstdint>

namespace kestrune {

enum class EnginePaths : uint8_t {
    Fast,   // the default
    Plain,  // the reference
};

EnginePaths ActiveEnginePaths();
void SetEnginePaths(EnginePaths paths);

inline bool UsingFastPaths() {
    return ActiveEnginePaths() == EnginePaths::Fast;
}

// The widest vector instructions that the fast paths' row loops may use,
// where the machine has them; the suites hold each width to the plain paths.
enum class VectorWidth : uint8_t {
    Widest,  // AVX2, the default
    Ssse3,
    Scalar,  // 64-bit words
};

VectorWidth VectorWidthLimit();
void LimitVectorWidth(VectorWidth width);

// Whether the machine has AVX2, or SSSE3 (never on a processor other than x86).
bool MachineHasAvx2();
bool MachineHasSsse3();

// Whether the fast paths' loops may use AVX2, or SSSE3: the limit allows it
// and the machine has it.  Inline, as every blit asks.
inline bool UsingAvx2() {
    return VectorWidthLimit() == VectorWidth::Widest && MachineHasAvx2();
}
inline bool UsingSsse3() {
    return VectorWidthLimit() != VectorWidth::Scalar && MachineHasSsse3();
}

}  // namespace kestrune
