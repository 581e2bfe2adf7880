// The engine's fast paths, one table of them: for every step that has one,
// the depths it serves, the widest vector instructions it uses, the fast
// function and the plain function that it stands in for.  The plain
// functions state each rule and stay as the reference that the suites hold
// the fast ones to (tests/fast_paths iterates this table, as the platform's
// suite iterates its FastPaths()).  Both ways give the same pixels, the same
// sprites redrawn, the same events in the same order and the same
// diagnostic lines.
//
// Which way runs is process-wide: the plug-in always runs the fast paths;
// tests and benchmarks that link the engine switch them off, all of them or
// all but one step, and narrow the vector width (platform/vector_width.h,
// the one switch of the platform's row loops and the engine's).
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "platform/vector_width.h"

namespace kestrune {

struct BlitBlock;
struct BlockRows;
struct CollisionBlock;
struct OffscreenBitmap;
struct PackedBlock;
struct PairWalkInput;
struct SpriteData;
struct SurfaceData;

using torv::platform::VectorWidth;

enum class Step : uint8_t {
    // Blitter copies made on the pixel storage (in_place_blit.h) rather than
    // through device contexts: a plain copy; a sprite through its mask in
    // one pass rather than an AND of the mask and an OR of the pixels; the
    // OR alone, when the AND's contexts were refused; a 32-bit sprite onto a
    // 24-bit buffer from its packed pixels.
    CopyInPlace,
    MaskedCopyInPlace,
    ColourPassInPlace,
    PackedSpriteDraw,
    // The pixel test of SpritesCollide, 64 pixels of both masks at a time.
    MasksMeet,
    // A collision check that tests only the pairs a grid finds overlapping.
    PairWalk,
    // The passes of a frame through grids of rectangles instead of walks of
    // the sprite list: what the frame's detaches uncovered, what its
    // erasures uncover, the redraws chosen by asking the sprites that start
    // no search, and what lies over each redrawn sprite.
    DetachesUncover,
    ErasuresUncover,
    RedrawsByAsking,
    RedrawsOverGrid,
};

// The two ways of each kind of step.  A fast function that returns bool
// returns false, before it has changed anything, when it cannot do the
// step: the plain function does it then.
using BitmapCopy = void (*)(const OffscreenBitmap &source, const BlitBlock &block,
                            const OffscreenBitmap &destination);
struct BlockLoops {
    void (*fast)(const BlockRows &rows);  // the rows of a block clipped to both bitmaps
    BitmapCopy plain;
};
struct PackedLoops {
    void (*fast)(const PackedBlock &rows);
    BitmapCopy plain;
};
struct MaskTests {
    bool (*fast)(const SpriteData *a, const SpriteData *b, const CollisionBlock &block, bool *meet);
    bool (*plain)(const SpriteData *a, const SpriteData *b, const CollisionBlock &block);
};
struct PairWalks {
    bool (*fast)(const PairWalkInput &input);
    void (*plain)(const PairWalkInput &input);
};
struct FramePasses {
    bool (*fast)(SurfaceData *surface);
    void (*plain)(SurfaceData *surface);
};
using StepFunctions = std::variant<BlockLoops, PackedLoops, MaskTests, PairWalks, FramePasses>;

struct FastStep {
    Step step;
    int sourceDepth;  // the depths it serves, 0 for every depth
    int destinationDepth;
    VectorWidth width;  // the widest instructions it uses
    StepFunctions functions;
    const char *name;
};

// Every row, grouped by step; within a step, by depths, widest first.
std::span<const FastStep> FastSteps();

// The row that does `step` between the depths now: the widest that the
// vector width limit and the machine allow; none when the step runs by its
// plain function.
const FastStep *FindFastStep(Step step, int sourceDepth = 0, int destinationDepth = 0);

// The step's reference: the first row of the step, whose plain function
// every row of it stands in for.
const FastStep &ReferenceOf(Step step);

template <class Functions>
const Functions &FunctionsOf(const FastStep &row) {
    return *std::get_if<Functions>(&row.functions);
}

// A whole step by its fast row, when one is chosen: true when it did the step.
template <class Functions, class... Args>
bool RunFast(Step step, Args... args) {
    const FastStep *row = FindFastStep(step);
    return row != nullptr && FunctionsOf<Functions>(*row).fast(args...);
}

template <class Functions, class... Args>
auto RunPlain(Step step, Args... args) {
    return FunctionsOf<Functions>(ReferenceOf(step)).plain(args...);
}

enum class EnginePaths : uint8_t {
    Fast,   // the default
    Plain,  // the reference
};

void SetEnginePaths(EnginePaths paths);
// Every step plainly but `step`, which runs by its rows.  The copies in
// place are one switch: any of their steps runs all of them.
void SetOnlyFastStep(Step step);

}  // namespace kestrune
