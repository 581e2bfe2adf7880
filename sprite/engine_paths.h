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

}  // namespace kestrune
