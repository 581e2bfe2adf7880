#include "sprite/engine_paths.h"

namespace kestrune {

namespace {

EnginePaths activePaths = EnginePaths::Fast;

}  // namespace

EnginePaths ActiveEnginePaths() {
    return activePaths;
}

void SetEnginePaths(EnginePaths paths) {
    activePaths = paths;
}

}  // namespace kestrune
