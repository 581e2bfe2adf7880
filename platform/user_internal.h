// What the parts of the platform stand-in tell one another and nobody else:
// nothing here is exported from the library.
#pragma once

#include <stdint.h>

namespace torv::platform {

// The tick count as GetTickCount would answer it now, without spending a step
// of the manual clock, so that stamping a posted message with its time does
// not move a scripted test's clock.
uint32_t CurrentTickWithoutStepping();

}  // namespace torv::platform
