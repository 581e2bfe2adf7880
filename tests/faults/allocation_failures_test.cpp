// Kestrune's own allocations refused at every point of the scripted program,
// once or from then on, in the test build of the plug-in whose every
// allocation can be refused.  Whatever is refused, the program runs to its
// end, no exception reaches the host, every reference is given back and no
// GDI object is left alive.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/allocation_refusals.h"
#include "tests/faults/scripted_programs.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_host.h"

namespace faults_test {
namespace {

const char *RefusingPlugin() {
    return TORV_KESTRUNE_REFUSING_ALLOCATIONS;
}

SurfaceObservations RunRefusing(emulator::Host &host, int64_t nth, bool fromThenOn) {
    SurfaceObservations seen =
        RunSurfaceProgram(host, [&] { AllocationRefusalsArm(nth, fromThenOn ? 1 : 0); });
    AllocationRefusalsClear();
    return seen;
}

// How many allocations the plug-in makes in the program when none fails.
int64_t AllocationsOfTheProgram() {
    auto host = testing_support::LoadPlugin(RefusingPlugin());
    AllocationRefusalsArm(0, 0);
    const SurfaceObservations seen = RunSurfaceProgram(*host);
    const int64_t counted = AllocationRefusalsCounted();
    AllocationRefusalsClear();
    EXPECT_EQ(seen.spritesMade, 3);
    ExpectNothingLeft(*host, seen);
    return counted;
}

struct RefusalCase {
    const char *name;
    bool fromThenOn;
};

using testing_support::PrintTo;

const RefusalCase kRefusals[] = {{"OneAllocationRefused", false},
                                 {"AllocationsRefusedFromThenOn", true}};

// Every allocation of the program, one run each, and one past its end.
class AllocationRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(AllocationRefusals, EveryAllocationOfTheProgram) {
    const int64_t allocations = AllocationsOfTheProgram();
    ASSERT_GT(allocations, 0) << "the test build asks before it allocates";
    for (int64_t nth = 1; nth <= allocations + 1; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(allocations));
        auto host = testing_support::LoadPlugin(RefusingPlugin());
        const SurfaceObservations seen = RunRefusing(*host, nth, GetParam().fromThenOn);
        EXPECT_TRUE(seen.surfaceMade);
        ExpectNothingLeft(*host, seen);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Kestrune, AllocationRefusals, testing::ValuesIn(kRefusals),
                         testing_support::CaseName());

}  // namespace
}  // namespace faults_test
