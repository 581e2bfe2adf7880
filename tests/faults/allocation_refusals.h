// Refusing the allocations of a plug-in built for it (the test build of
// Kestrune, whose every malloc, calloc, realloc and operator new asks here
// first): the n-th allocation from the moment of arming, once or from then
// on.  A shared library, so that the test and the plug-in it loads see one
// count.
#pragma once

#include <stdint.h>

#define TORV_REFUSALS_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Counts from 0 again and refuses the nth allocation from now (1 is the
// next), or every one from it on; nth 0 refuses none and only counts.
TORV_REFUSALS_API void AllocationRefusalsArm(int64_t nth, int fromThenOn);
// Stops refusing and counting.
TORV_REFUSALS_API void AllocationRefusalsClear(void);
// Allocations asked for since the last arming.
TORV_REFUSALS_API int64_t AllocationRefusalsCounted(void);
// For the plug-in's allocation functions: counts one allocation and answers
// whether it is refused.
TORV_REFUSALS_API int AllocationRefusalsRefuseThis(void);

#ifdef __cplusplus
}
#endif
