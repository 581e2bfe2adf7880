// The switch between the linked engine's fast and plain paths as the suites
// and benchmarks that hold one against the other use it: both paths by
// name, and the plain ones for a scope only.
#pragma once

#include "sprite/engine_paths.h"

namespace testing_support {

inline constexpr kestrune::EnginePaths kBothPaths[] = {kestrune::EnginePaths::Fast,
                                                       kestrune::EnginePaths::Plain};

inline const char *PathsName(kestrune::EnginePaths paths) {
    return paths == kestrune::EnginePaths::Fast ? "fast" : "plain";
}

// The engine runs by `paths` until the end of the scope, then by the fast
// paths again.
class UsingPaths {
  public:
    explicit UsingPaths(kestrune::EnginePaths paths) { kestrune::SetEnginePaths(paths); }
    ~UsingPaths() { kestrune::SetEnginePaths(kestrune::EnginePaths::Fast); }
    UsingPaths(const UsingPaths &) = delete;
    UsingPaths &operator=(const UsingPaths &) = delete;
};

}  // namespace testing_support
