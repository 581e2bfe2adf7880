#include "sprite/engine_paths.h"

#include <array>

#include "sprite/collision.h"
#include "sprite/composer.h"
#include "sprite/in_place_blit.h"
#include "sprite/pair_walk.h"
#include "sprite/raster_blit.h"

namespace kestrune {

namespace {

constexpr VectorWidth kAvx2 = VectorWidth::Avx2;
constexpr VectorWidth kSsse3 = VectorWidth::Ssse3;
constexpr VectorWidth kScalar = VectorWidth::Scalar;

// Every copy in place stands in for the copy through device contexts.
constexpr BitmapCopy kThroughContexts = MaskedCopyThroughContexts;

// Each row: step, source and destination depth (0: every depth), vector
// width, the fast function and the plain one, and its name.  The rows in
// place are chosen by the depths of the bitmaps: an 8-bit pair copies
// indices, as every bitmap of the layer has the one surface colour table.
constexpr FastStep kFastSteps[] = {
// A bitmap without a mask copied: the erase of every moved sprite
// (24 onto 24 at a 32-bit surface), backdrop tiles, unmasked pictures.
// 64-bit words, or one memcpy a row between equal depths.
#if defined(TORV_X86_VECTOR_LOOPS)
    {Step::CopyInPlace, 32, 24, kAvx2, BlockLoops{CopyRowsAvx2<32, 24>, kThroughContexts},
     "copy_32_24_avx2"},
#endif
    {Step::CopyInPlace, 32, 24, kScalar, BlockLoops{CopyRowsWords<32, 24>, kThroughContexts},
     "copy_32_24"},
#if defined(TORV_X86_VECTOR_LOOPS)
    {Step::CopyInPlace, 24, 24, kAvx2, BlockLoops{CopyRowsAvx2<24, 24>, kThroughContexts},
     "copy_24_24_avx2"},
#endif
    {Step::CopyInPlace, 24, 24, kScalar, BlockLoops{CopyRowsWords<24, 24>, kThroughContexts},
     "copy_24_24"},
#if defined(TORV_X86_VECTOR_LOOPS)
    {Step::CopyInPlace, 32, 32, kAvx2, BlockLoops{CopyRowsAvx2<32, 32>, kThroughContexts},
     "copy_32_32_avx2"},
#endif
    {Step::CopyInPlace, 32, 32, kScalar, BlockLoops{CopyRowsWords<32, 32>, kThroughContexts},
     "copy_32_32"},
#if defined(TORV_X86_VECTOR_LOOPS)
    {Step::CopyInPlace, 16, 16, kAvx2, BlockLoops{CopyRowsAvx2<16, 16>, kThroughContexts},
     "copy_16_16_avx2"},
#endif
    {Step::CopyInPlace, 16, 16, kScalar, BlockLoops{CopyRowsWords<16, 16>, kThroughContexts},
     "copy_16_16"},
#if defined(TORV_X86_VECTOR_LOOPS)
    {Step::CopyInPlace, 8, 8, kAvx2, BlockLoops{CopyRowsAvx2<8, 8>, kThroughContexts},
     "copy_8_8_avx2"},
#endif
    {Step::CopyInPlace, 8, 8, kScalar, BlockLoops{CopyRowsWords<8, 8>, kThroughContexts},
     "copy_8_8"},

// A sprite through its mask, D = D & mask | S in one pass, by its
// opacity rows: 32 onto 24 where its packed pixels are missing.
#if defined(TORV_X86_VECTOR_LOOPS)
    {Step::MaskedCopyInPlace, 32, 24, kAvx2, BlockLoops{MaskedRowsAvx2<32, 24>, kThroughContexts},
     "masked_32_24_avx2"},
    {Step::MaskedCopyInPlace, 32, 24, kSsse3, BlockLoops{MaskedRows32To24Ssse3, kThroughContexts},
     "masked_32_24_ssse3"},
#endif
    {Step::MaskedCopyInPlace, 32, 24, kScalar,
     BlockLoops{MaskedRowsWords<32, 24>, kThroughContexts}, "masked_32_24"},
    {Step::MaskedCopyInPlace, 24, 24, kScalar,
     BlockLoops{MaskedRowsWords<24, 24>, kThroughContexts}, "masked_24_24"},
    {Step::MaskedCopyInPlace, 32, 32, kScalar,
     BlockLoops{MaskedRowsWords<32, 32>, kThroughContexts}, "masked_32_32"},
#if defined(TORV_X86_VECTOR_LOOPS)
    {Step::MaskedCopyInPlace, 16, 16, kAvx2, BlockLoops{MaskedRowsAvx2<16, 16>, kThroughContexts},
     "masked_16_16_avx2"},
#endif
    {Step::MaskedCopyInPlace, 16, 16, kScalar,
     BlockLoops{MaskedRowsWords<16, 16>, kThroughContexts}, "masked_16_16"},
#if defined(TORV_X86_VECTOR_LOOPS)
    {Step::MaskedCopyInPlace, 8, 8, kAvx2, BlockLoops{MaskedRowsAvx2<8, 8>, kThroughContexts},
     "masked_8_8_avx2"},
#endif
    {Step::MaskedCopyInPlace, 8, 8, kScalar, BlockLoops{MaskedRowsWords<8, 8>, kThroughContexts},
     "masked_8_8"},

    // The OR of the pixels alone, D = D | S, when the platform refused the
    // AND's contexts.  (The AND never runs alone: where its contexts exist
    // the OR's do too.)
    {Step::ColourPassInPlace, 32, 24, kScalar,
     BlockLoops{ColourPassWords<32, 24>, kThroughContexts}, "colour_pass_32_24"},
    {Step::ColourPassInPlace, 24, 24, kScalar,
     BlockLoops{ColourPassWords<24, 24>, kThroughContexts}, "colour_pass_24_24"},
    {Step::ColourPassInPlace, 32, 32, kScalar,
     BlockLoops{ColourPassWords<32, 32>, kThroughContexts}, "colour_pass_32_32"},
    {Step::ColourPassInPlace, 16, 16, kScalar,
     BlockLoops{ColourPassWords<16, 16>, kThroughContexts}, "colour_pass_16_16"},
    {Step::ColourPassInPlace, 8, 8, kScalar, BlockLoops{ColourPassWords<8, 8>, kThroughContexts},
     "colour_pass_8_8"},

// A masked 32-bit sprite onto a 24-bit buffer, every frame of a 32-bit
// surface: D = D & keep | colour from its packed bytes, rows of 32
// bytes at a time (shorter rows by words).
#if defined(TORV_X86_VECTOR_LOOPS)
    {Step::PackedSpriteDraw, 32, 24, kAvx2, PackedLoops{DrawPackedAvx2, kThroughContexts},
     "packed_32_24_avx2"},
#endif
    {Step::PackedSpriteDraw, 32, 24, kScalar, PackedLoops{DrawPackedWords, kThroughContexts},
     "packed_32_24"},

    // Whether two sprites' opaque pixels meet: 64 pixels of both opacity
    // rows at a time, for pixel by pixel through IsOpaque.
    {Step::MasksMeet, 0, 0, kScalar, MaskTests{MasksMeetByRows, MasksMeetByPixels}, "masks_meet"},

// The collision check through a grid of the sprites' rectangles, a
// row's pairs scanned against their records eight at a time, or one at
// a time, for testing every pair.
#if defined(TORV_X86_VECTOR_LOOPS)
    {Step::PairWalk, 0, 0, kAvx2, PairWalks{WalkPairsByGridAvx2, WalkPairsPlain}, "pair_walk_avx2"},
#endif
    {Step::PairWalk, 0, 0, kScalar, PairWalks{WalkPairsByGrid, WalkPairsPlain}, "pair_walk"},

    // The frame's passes through a grid, for walking the list.
    {Step::DetachesUncover, 0, 0, kScalar,
     FramePasses{frame_passes::DetachesUncoverByGrid, frame_passes::DetachesUncoverByRects},
     "detaches_uncover"},
    {Step::ErasuresUncover, 0, 0, kScalar,
     FramePasses{frame_passes::ErasuresUncoverByGrid, frame_passes::ErasuresUncoverByList},
     "erasures_uncover"},
    {Step::RedrawsByAsking, 0, 0, kScalar,
     FramePasses{frame_passes::RedrawsByAsking, frame_passes::RedrawsFromList},
     "redraws_by_asking"},
    {Step::RedrawsOverGrid, 0, 0, kScalar,
     FramePasses{frame_passes::RedrawsOverGrid, frame_passes::RedrawsFromList},
     "redraws_over_grid"},
};

constexpr size_t kStepCount = static_cast<size_t>(Step::RedrawsOverGrid) + 1;

// Where each step's rows lie in the table, so that a look-up reads only
// them.
struct StepRows {
    uint32_t first = 0;
    uint32_t end = 0;
};

constexpr std::array<StepRows, kStepCount> MakeStepRows() {
    std::array<StepRows, kStepCount> rows{};
    for (uint32_t i = std::size(kFastSteps); i > 0; --i) {
        StepRows &of = rows[static_cast<size_t>(kFastSteps[i - 1].step)];
        if (of.end == 0) of.end = i;
        of.first = i - 1;
    }
    return rows;
}

constexpr std::array<StepRows, kStepCount> kStepRows = MakeStepRows();

constexpr bool RowsAreGroupedByStep() {
    for (size_t step = 0; step < kStepCount; ++step) {
        const StepRows of = kStepRows[step];
        if (of.end == 0) return false;  // every step has rows
        for (uint32_t i = of.first; i < of.end; ++i) {
            if (static_cast<size_t>(kFastSteps[i].step) != step) return false;
        }
    }
    return true;
}
static_assert(RowsAreGroupedByStep());

constexpr uint32_t Bit(Step step) {
    return uint32_t{1} << static_cast<uint32_t>(step);
}

constexpr uint32_t kEveryStep = (uint32_t{1} << kStepCount) - 1;
constexpr uint32_t kInPlaceSteps = Bit(Step::CopyInPlace) | Bit(Step::MaskedCopyInPlace) |
                                   Bit(Step::ColourPassInPlace) | Bit(Step::PackedSpriteDraw);

// The steps that run by their rows; constant-initialised, as the plug-in
// may be called before its library's constructors have run.
uint32_t fastSteps = kEveryStep;

}  // namespace

std::span<const FastStep> FastSteps() {
    return kFastSteps;
}

const FastStep *FindFastStep(Step step, int sourceDepth, int destinationDepth) {
    if ((fastSteps & Bit(step)) == 0) return nullptr;
    const StepRows of = kStepRows[static_cast<size_t>(step)];
    for (uint32_t i = of.first; i < of.end; ++i) {
        const FastStep &row = kFastSteps[i];
        if (row.sourceDepth == sourceDepth && row.destinationDepth == destinationDepth &&
            torv::platform::MayUseVectorWidth(row.width)) {
            return &row;
        }
    }
    return nullptr;
}

const FastStep &ReferenceOf(Step step) {
    return kFastSteps[kStepRows[static_cast<size_t>(step)].first];
}

void SetEnginePaths(EnginePaths paths) {
    fastSteps = paths == EnginePaths::Fast ? kEveryStep : 0;
}

void SetOnlyFastStep(Step step) {
    fastSteps = (Bit(step) & kInPlaceSteps) != 0 ? kInPlaceSteps : Bit(step);
}

}  // namespace kestrune
