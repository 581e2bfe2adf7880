#include "sprite/engine_paths.h"

namespace kestrune {

namespace {

EnginePaths activePaths = EnginePaths::Fast;
VectorWidth widthLimit = VectorWidth::Widest;

}  // namespace

EnginePaths ActiveEnginePaths() {
    return activePaths;
}

void SetEnginePaths(EnginePaths paths) {
    activePaths = paths;
}

VectorWidth VectorWidthLimit() {
    return widthLimit;
}

void LimitVectorWidth(VectorWidth width) {
    widthLimit = width;
}

}  // namespace kestrune
