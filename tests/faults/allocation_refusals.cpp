/*
 * Keeps one armed refusal and a running count, and answers each allocation by its place in that
 * count.
 */
#include "tests/faults/allocation_refusals.h"

namespace {

// Everything runs on the test's one thread.
struct Refusals {
    bool armed = false;
    int64_t nth = 0;
    bool fromThenOn = false;
    int64_t counted = 0;
};

Refusals refusals;

}  // namespace

extern "C" {

void AllocationRefusalsArm(int64_t nth, int fromThenOn) {
    refusals = Refusals{true, nth, fromThenOn != 0, 0};
}

void AllocationRefusalsClear(void) {
    refusals = Refusals{};
}

int64_t AllocationRefusalsCounted(void) {
    return refusals.counted;
}

int AllocationRefusalsRefuseThis(void) {
    if (!refusals.armed) return 0;
    const int64_t index = ++refusals.counted;
    // Armed with nth 3, calls 1 and 2 pass, 3 is refused, and 4 onwards only if fromThenOn is set.
    if (refusals.nth <= 0) return 0;
    return (index == refusals.nth || (refusals.fromThenOn && index > refusals.nth)) ? 1 : 0;
}

}  // extern "C"
