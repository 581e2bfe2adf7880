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

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "platform/vector_width.h"
#include "sprite/collision.h"
#include "sprite/composer.h"
#include "sprite/in_place_blit.h"
#include "sprite/pair_walk.h"
#include "sprite/raster_blit.h"
#include "sprite/tile_buffer.h"

namespace kestrune {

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
    // An erasure's pixels taken from the tile buffer's first repeat of the
    // backdrop rather than from under the erased place (tile_buffer.h).
    ErasureSource,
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
struct ErasureSources {
    bool (*fast)(const SurfaceData *surface, BlitBlock *block);
    void (*plain)(const SurfaceData *surface, BlitBlock *block);
};
using StepFunctions =
    std::variant<BlockLoops, PackedLoops, MaskTests, PairWalks, FramePasses, ErasureSources>;

struct FastStep {
    Step step;
    int sourceDepth;  // the depths it serves, 0 for every depth
    int destinationDepth;
    VectorWidth width;  // the widest instructions it uses
    StepFunctions functions;
    const char *name;
};

namespace fast_step_rows {

using enum Step;
constexpr VectorWidth kAvx2 = VectorWidth::Avx2;
constexpr VectorWidth kSsse3 = VectorWidth::Ssse3;
constexpr VectorWidth kScalar = VectorWidth::Scalar;

// Every copy in place stands in for the copy through device contexts.
constexpr FastStep InPlace(Step step, int sourceDepth, int destinationDepth, VectorWidth width,
                           BlockLoop fast, const char *name) {
    return {step, sourceDepth, destinationDepth, width, BlockLoops{fast, MaskedCopyThroughContexts},
            name};
}

constexpr FastStep Packed(VectorWidth width, PackedLoop fast, const char *name) {
    return {PackedSpriteDraw, 32, 24, width, PackedLoops{fast, MaskedCopyThroughContexts}, name};
}

// A step that serves every depth.
constexpr FastStep Whole(Step step, VectorWidth width, StepFunctions functions, const char *name) {
    return {step, 0, 0, width, functions, name};
}

// Each row: step, source and destination depth, vector width, the fast
// function (and the plain one), its name.  Grouped by step; within a step,
// by depths, widest first, and a scalar row last, which every machine runs.
// On processors other than x86 the vector rows name the scalar loops and are
// never chosen (the machine has no such instructions): the table is the
// same everywhere.
// clang-format off
inline constexpr FastStep kRows[] = {
    // A bitmap without a mask copied, D = S: 32 onto 24 for backdrop tiles and
    // unmasked pictures of a 32-bit surface, 24 onto 24 for the erase of every
    // moved sprite and the tiles there, a 32-bit picture onto another, and
    // everything of a 16-bit and of an 8-bit surface (indices copied: every
    // bitmap of the layer has the one surface colour table).  32 bytes a step,
    // or 64-bit words (32 onto 24) and one memcpy a row (equal depths).
    InPlace(CopyInPlace, 32, 24, kAvx2, CopyRowsAvx2<32, 24>, "copy_32_24_avx2"),
    InPlace(CopyInPlace, 32, 24, kScalar, CopyRowsWords<32, 24>, "copy_32_24"),
    InPlace(CopyInPlace, 24, 24, kAvx2, CopyRowsAvx2<24, 24>, "copy_24_24_avx2"),
    InPlace(CopyInPlace, 24, 24, kScalar, CopyRowsWords<24, 24>, "copy_24_24"),
    InPlace(CopyInPlace, 32, 32, kAvx2, CopyRowsAvx2<32, 32>, "copy_32_32_avx2"),
    InPlace(CopyInPlace, 32, 32, kScalar, CopyRowsWords<32, 32>, "copy_32_32"),
    InPlace(CopyInPlace, 16, 16, kAvx2, CopyRowsAvx2<16, 16>, "copy_16_16_avx2"),
    InPlace(CopyInPlace, 16, 16, kScalar, CopyRowsWords<16, 16>, "copy_16_16"),
    InPlace(CopyInPlace, 8, 8, kAvx2, CopyRowsAvx2<8, 8>, "copy_8_8_avx2"),
    InPlace(CopyInPlace, 8, 8, kScalar, CopyRowsWords<8, 8>, "copy_8_8"),

    // A sprite through its mask in one pass, D = D & mask | S, by its opacity
    // rows, at the same depths (32 onto 24 where its packed pixels are
    // missing): 16 (SSSE3) or 32 pixels a step (AVX2), or 64-bit words.
    InPlace(MaskedCopyInPlace, 32, 24, kAvx2, MaskedRowsAvx2<32, 24>, "masked_32_24_avx2"),
    InPlace(MaskedCopyInPlace, 32, 24, kSsse3, MaskedRows32To24Ssse3, "masked_32_24_ssse3"),
    InPlace(MaskedCopyInPlace, 32, 24, kScalar, MaskedRowsWords<32, 24>, "masked_32_24"),
    InPlace(MaskedCopyInPlace, 24, 24, kScalar, MaskedRowsWords<24, 24>, "masked_24_24"),
    InPlace(MaskedCopyInPlace, 32, 32, kScalar, MaskedRowsWords<32, 32>, "masked_32_32"),
    InPlace(MaskedCopyInPlace, 16, 16, kAvx2, MaskedRowsAvx2<16, 16>, "masked_16_16_avx2"),
    InPlace(MaskedCopyInPlace, 16, 16, kScalar, MaskedRowsWords<16, 16>, "masked_16_16"),
    InPlace(MaskedCopyInPlace, 8, 8, kAvx2, MaskedRowsAvx2<8, 8>, "masked_8_8_avx2"),
    InPlace(MaskedCopyInPlace, 8, 8, kScalar, MaskedRowsWords<8, 8>, "masked_8_8"),

    // The OR of the pixels alone, D = D | S, where the platform refused the
    // AND's contexts; wherever a masked copy has rows (the AND never runs
    // alone: where its contexts exist the OR's do too).
    InPlace(ColourPassInPlace, 32, 24, kScalar, ColourPassWords<32, 24>, "colour_pass_32_24"),
    InPlace(ColourPassInPlace, 24, 24, kScalar, ColourPassWords<24, 24>, "colour_pass_24_24"),
    InPlace(ColourPassInPlace, 32, 32, kScalar, ColourPassWords<32, 32>, "colour_pass_32_32"),
    InPlace(ColourPassInPlace, 16, 16, kScalar, ColourPassWords<16, 16>, "colour_pass_16_16"),
    InPlace(ColourPassInPlace, 8, 8, kScalar, ColourPassWords<8, 8>, "colour_pass_8_8"),

    // A masked 32-bit sprite onto a 24-bit buffer, every sprite of every frame
    // of a 32-bit surface: D = D & keep | colour from its packed bytes, 32
    // bytes a step (rows shorter than that by words), or 64-bit words.
    Packed(kAvx2, DrawPackedAvx2, "packed_32_24_avx2"),
    Packed(kScalar, DrawPackedWords, "packed_32_24"),

    // Whether two sprites' opaque pixels meet: 64 pixels of both opacity rows
    // at a time, for pixel by pixel through IsOpaque.
    Whole(MasksMeet, kScalar, MaskTests{MasksMeetByRows, MasksMeetByPixels}, "masks_meet"),

    // A collision check that tests only the pairs whose rectangles overlap,
    // for testing every pair: with AVX2, a row's candidates found by a scan
    // of the rectangles below it (a grid past 256 sprites) and the pairs
    // between them checked against their records eight at a time; else
    // through a grid, one at a time.
    Whole(PairWalk, kAvx2, PairWalks{WalkPairsAvx2, WalkPairsPlain}, "pair_walk_avx2"),
    Whole(PairWalk, kScalar, PairWalks{WalkPairsByGrid, WalkPairsPlain}, "pair_walk"),

    // The passes of a frame through grids of rectangles, for walks of the list.
    Whole(DetachesUncover, kScalar, FramePasses{frame_passes::DetachesUncoverByGrid, frame_passes::DetachesUncoverByRects}, "detaches_uncover"),
    Whole(ErasuresUncover, kScalar, FramePasses{frame_passes::ErasuresUncoverByGrid, frame_passes::ErasuresUncoverByList}, "erasures_uncover"),
    Whole(RedrawsByAsking, kScalar, FramePasses{frame_passes::RedrawsByAsking, frame_passes::RedrawsFromList}, "redraws_by_asking"),
    Whole(RedrawsOverGrid, kScalar, FramePasses{frame_passes::RedrawsOverGrid, frame_passes::RedrawsFromList}, "redraws_over_grid"),

    // An erasure copied from where the same pixels lie in the tile buffer's
    // top-left repeat of the backdrop, for from under the erased place.
    Whole(ErasureSource, kScalar, ErasureSources{ErasureFromFirstRepeat, ErasureUnderPlace}, "erasure_from_first_repeat"),
};
// clang-format on

constexpr size_t kStepCount = static_cast<size_t>(ErasureSource) + 1;

// The rows of a step and its depths lie together; where, by step and by
// the depths' key, so that a look-up reads only them.
struct StepRows {
    uint32_t first = 0;
    uint32_t end = 0;
};

constexpr int kDepthKeys = 8 * 8;  // 0, 8, ... 56 bits, each way

// The key of the depths, -1 for depths no row can serve.
constexpr int DepthKey(int sourceDepth, int destinationDepth) {
    return ((sourceDepth | destinationDepth) & ~0x38) == 0
               ? (sourceDepth >> 3) * 8 + (destinationDepth >> 3)
               : -1;
}

using RowsByKey = std::array<std::array<StepRows, kDepthKeys>, kStepCount>;

constexpr RowsByKey MakeRowsByKey() {
    RowsByKey rows{};
    for (auto i = static_cast<uint32_t>(std::size(kRows)); i > 0; --i) {
        const FastStep &row = kRows[i - 1];
        StepRows &of = rows[static_cast<size_t>(row.step)]
                           [static_cast<size_t>(DepthKey(row.sourceDepth, row.destinationDepth))];
        if (of.end == 0) of.end = i;
        of.first = i - 1;
    }
    return rows;
}

inline constexpr RowsByKey kRowsByKey = MakeRowsByKey();

// Every row serves depths that have a key, the rows of a key lie together,
// and every step has rows.
constexpr bool RowsLieTogether() {
    for (size_t step = 0; step < kStepCount; ++step) {
        bool any = false;
        for (int key = 0; key < kDepthKeys; ++key) {
            const StepRows of = kRowsByKey[step][static_cast<size_t>(key)];
            any = any || of.end != 0;
            for (uint32_t i = of.first; i < of.end; ++i) {
                const FastStep &row = kRows[i];
                if (static_cast<size_t>(row.step) != step ||
                    DepthKey(row.sourceDepth, row.destinationDepth) != key) {
                    return false;
                }
            }
        }
        if (!any) return false;
    }
    for (const FastStep &row : kRows) {
        if (DepthKey(row.sourceDepth, row.destinationDepth) < 0) return false;
    }
    return true;
}
static_assert(RowsLieTogether());

// The first row of each step, whose plain function every row of it stands
// in for.
constexpr std::array<uint32_t, kStepCount> MakeReferences() {
    std::array<uint32_t, kStepCount> first{};
    for (auto i = static_cast<uint32_t>(std::size(kRows)); i > 0; --i) {
        first[static_cast<size_t>(kRows[i - 1].step)] = i - 1;
    }
    return first;
}

inline constexpr std::array<uint32_t, kStepCount> kReferences = MakeReferences();

constexpr uint32_t Bit(Step step) {
    return uint32_t{1} << static_cast<uint32_t>(step);
}

// The steps that run by their rows (engine_paths.cpp).
extern uint32_t fastSteps;

}  // namespace fast_step_rows

inline std::span<const FastStep> FastSteps() {
    return fast_step_rows::kRows;
}

// The row that does `step` between the depths now: the first that the
// vector width limit and the machine allow; none when the step runs by its
// plain function.  Inline, so that a call site of a step of one row comes
// down to a test of one bit and a direct call.
inline const FastStep *FindFastStep(Step step, int sourceDepth = 0, int destinationDepth = 0) {
    using namespace fast_step_rows;
    if ((fastSteps & Bit(step)) == 0) return nullptr;
    const int key = DepthKey(sourceDepth, destinationDepth);
    if (key < 0) return nullptr;
    const StepRows of = kRowsByKey[static_cast<size_t>(step)][static_cast<size_t>(key)];
    const VectorWidth usable = torv::platform::UsableVectorWidth();
    for (uint32_t i = of.first; i < of.end; ++i) {
        if (kRows[i].width >= usable) return &kRows[i];
    }
    return nullptr;
}

// The step's reference: the first row of the step, whose plain function
// every row of it stands in for.
inline const FastStep &ReferenceOf(Step step) {
    return fast_step_rows::kRows[fast_step_rows::kReferences[static_cast<size_t>(step)]];
}

template <class Functions>
constexpr const Functions &FunctionsOf(const FastStep &row) {
    return *std::get_if<Functions>(&row.functions);
}

// The kind of functions of a step's rows.
template <Step S>
using FunctionsOfStep = std::variant_alternative_t<
    fast_step_rows::kRows[fast_step_rows::kReferences[static_cast<size_t>(S)]].functions.index(),
    StepFunctions>;

// A whole step by its fast row, when one is chosen: true when it did the
// step.  A step of one scalar row calls its fast function directly, with
// nothing asked but whether the step runs fast.
template <Step S, class... Args>
bool RunFast(Args... args) {
    using namespace fast_step_rows;
    using Functions = FunctionsOfStep<S>;
    constexpr StepRows of = kRowsByKey[static_cast<size_t>(S)][DepthKey(0, 0)];
    if constexpr (of.end - of.first == 1 && kRows[of.first].width == VectorWidth::Scalar) {
        constexpr Functions functions = FunctionsOf<Functions>(kRows[of.first]);
        return (fastSteps & Bit(S)) != 0 && functions.fast(args...);
    } else {
        const FastStep *row = FindFastStep(S);
        return row != nullptr && FunctionsOf<Functions>(*row).fast(args...);
    }
}

template <Step S, class... Args>
auto RunPlain(Args... args) {
    constexpr FunctionsOfStep<S> functions = FunctionsOf<FunctionsOfStep<S>>(
        fast_step_rows::kRows[fast_step_rows::kReferences[static_cast<size_t>(S)]]);
    return functions.plain(args...);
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
