#include "sprite/engine_paths.h"

namespace kestrune {

namespace fast_step_rows {

namespace {

constexpr uint32_t kEveryStep = (uint32_t{1} << kStepCount) - 1;
constexpr uint32_t kInPlaceSteps =
    Bit(CopyInPlace) | Bit(MaskedCopyInPlace) | Bit(ColourPassInPlace) | Bit(PackedSpriteDraw);

}  // namespace

// Constant-initialised, as the plug-in may be called before its library's
// constructors have run.
uint32_t fastSteps = kEveryStep;

}  // namespace fast_step_rows

void SetEnginePaths(EnginePaths paths) {
    fast_step_rows::fastSteps = paths == EnginePaths::Fast ? fast_step_rows::kEveryStep : 0;
}

void SetOnlyFastStep(Step step) {
    using fast_step_rows::kInPlaceSteps;
    const uint32_t bit = fast_step_rows::Bit(step);
    fast_step_rows::fastSteps = (bit & kInPlaceSteps) != 0 ? kInPlaceSteps : bit;
}

}  // namespace kestrune
