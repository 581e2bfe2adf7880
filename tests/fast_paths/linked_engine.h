// What the engine's differential suites share: one host for the whole test
// program with the engine linked in (its records registered through the
// engine's own entry sequence), so that a test can switch between the fast
// and the plain paths and reach the engine's data; seeded pictures; and the
// engine's paths chosen for the length of a scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "emulator/host_emulator.h"
#include "sprite/engine_paths.h"
#include "sprite/offscreen_bitmap.h"
#include "tests/support/case_name.h"

namespace fast_paths_test {

emulator::Host &EngineHost();

// What the fast side of a differential suite runs fast: one row of the
// engine's table (its step alone by its rows, every other step plainly,
// the vector width limited to the row's), or every step at the widest
// width the machine has.
struct PathsCase {
    const char *name;
    const kestrune::FastStep *row;  // none: every step
};

// A case for each row of the table whose step is one of `steps`, and one
// for every step when `everyStep`.
std::vector<PathsCase> CasesOf(std::initializer_list<kestrune::Step> steps, bool everyStep);

// The engine runs the case (plainly for none) until the end of the scope,
// then by every fast path again.
class RunningPaths {
  public:
    explicit RunningPaths(const PathsCase *paths);
    ~RunningPaths();
    RunningPaths(const RunningPaths &) = delete;
    RunningPaths &operator=(const RunningPaths &) = delete;
};

// One surface of a differential suite's twins: the paths it runs, its own
// random sequence, its window and control, and the sprites and pictures it
// made.
struct TwinSurface {
    const PathsCase *paths = nullptr;  // none: the plain paths
    std::mt19937 random;
    void *window = nullptr;
    void *control = nullptr;
    std::vector<void *> sprites;
    std::vector<void *> pictures;

    // A number from `low` to `high`, both included, from the side's sequence.
    int32_t Draw(int32_t low, int32_t high);
    // Closes and gives back the sprites and the control, and gives back the
    // window and the pictures.
    void Release();
};

// Whether the machine runs the case's row (every x86 processor runs the
// scalar rows; AVX2 and SSSE3 rows want their instructions).
bool MachineRuns(const PathsCase &paths);

// Whether the table chooses the case's row for its step and depths while
// the case runs: the row that a suite holds to the plain path is the one
// the engine takes.
::testing::AssertionResult TableChooses(const PathsCase &paths);

using testing_support::PrintTo;

// Colours that a test's pictures are drawn from: white, which turns
// transparent, colours one step from white at every depth (which 16 and 8
// bits may or may not round to white), and a spread of others.
std::vector<emulator::Rgb> PictureColours();

// A picture of the program, `whiteShare` of its pixels white and the rest
// drawn from PictureColours(), in runs so that masks have runs and edges.
void *RandomPicture(std::mt19937 &random, int width, int height, double whiteShare);

// The bytes of a bitmap's pixel storage, row by row, without the padding.
std::vector<uint8_t> StorageBytes(const kestrune::OffscreenBitmap &bitmap);

// Random bytes over the bitmap's storage, padding left alone.
void ScribbleOver(const kestrune::OffscreenBitmap &bitmap, std::mt19937 &random);

}  // namespace fast_paths_test
