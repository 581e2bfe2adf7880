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

// Both x86 targets ask the processor; the detection is run first, as a
// plug-in may be asked before the library's constructors have run.
bool MachineHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
#else
    return false;
#endif
}

bool MachineHasSsse3() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
#else
    return false;
#endif
}

}  // namespace kestrune
