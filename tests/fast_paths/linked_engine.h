// What the engine's differential suites share: one host for the whole test
// program with the engine linked in (its records registered through the
// engine's own entry sequence), so that a test can switch between the fast
// and the plain paths and reach the engine's data; seeded pictures; and the
// engine's paths chosen for the length of a scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

// The engine runs by `paths` until the end of the scope, then by the fast
// paths again.
class UsingPaths {
  public:
    explicit UsingPaths(kestrune::EnginePaths paths) { kestrune::SetEnginePaths(paths); }
    ~UsingPaths() { kestrune::SetEnginePaths(kestrune::EnginePaths::Fast); }
    UsingPaths(const UsingPaths &) = delete;
    UsingPaths &operator=(const UsingPaths &) = delete;
};

// A limit on the vector instructions of the fast paths' loops
// (LimitVectorWidth), as a named parameter of a suite.
struct WidthCase {
    const char *name;
    kestrune::VectorWidth width;
};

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
