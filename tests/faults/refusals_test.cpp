// The platform refusing the calls that make GDI objects: bitmap sections,
// monochrome bitmaps and memory device contexts.  Named cases pin down the
// diagnostic lines that a refusal writes; sweeps refuse the n-th call of
// each kind, once or from then on, at every point of a program, and hold
// each run to what must survive any refusal: no crash, nothing written but
// the five lines, every reference and every GDI object given back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "emulator/platform_control.h"
#include "tests/faults/scripted_programs.h"
#include "tests/fuzz/diagnostic_lines.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_host.h"

namespace faults_test {
namespace {

using emulator::ObjectKind;
using emulator::platform_control::RefusableCall;
namespace platform_control = emulator::platform_control;

using testing_support::CaseName;

SurfaceObservations RunRefusing(emulator::Host &host, RefusableCall call, int nth, bool repeat) {
    SurfaceObservations seen =
        RunSurfaceProgram(host, [&] { platform_control::InjectFailure(call, nth, repeat); });
    platform_control::ClearFailures();
    return seen;
}

struct RefusalCase {
    const char *name;
    RefusableCall call;
    int nth;
    bool repeat;
    std::vector<const char *> lines;  // must appear
    const char *exactly;              // the whole output, where it is known; or null
    bool windowDrawn;
};

// Named, not dumped as bytes, when GoogleTest prints a case.
using testing_support::PrintTo;

const RefusalCase kRefusals[] = {
    // Every copy, tile and pixel test finds no device context: the lines of
    // the bitmap-to-bitmap copies and of the tile rendering, and nothing
    // ever reaches the window.
    {"EveryDeviceContext",
     RefusableCall::CreateCompatibleDC,
     1,
     true,
     {"srcDC is nil", "destDC is nil", "selfDC is nil\n"},
     nullptr,
     false},
    // The first one the program needs draws the backdrop picture into its
    // bitmap, when the first paint builds the buffers.
    {"FirstDeviceContext",
     RefusableCall::CreateCompatibleDC,
     1,
     false,
     {"destDC is nil"},
     "destDC is nil",
     true},
    // Pixel storage refused is not reported: the bitmaps exist without it.
    {"EveryBitmapSection", RefusableCall::CreateDIBSection, 1, true, {}, "", false},
    {"FirstBitmapSection", RefusableCall::CreateDIBSection, 1, false, {}, "", true},
    // Without masks the sprites are copied whole, white and all.
    {"EveryMask", RefusableCall::CreateBitmap, 1, true, {}, "", true},
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, WritesItsLinesAndGoesOn) {
    const RefusalCase &row = GetParam();
    auto host = testing_support::LoadPlugin(testing_support::KestrunePath());
    const SurfaceObservations seen = RunRefusing(*host, row.call, row.nth, row.repeat);
    for (const char *line : row.lines) {
        EXPECT_NE(seen.debugOutput.find(line), std::string::npos) << "missing: " << line;
    }
    if (row.exactly != nullptr) {
        EXPECT_EQ(seen.debugOutput, row.exactly);
    }
    EXPECT_EQ(seen.windowDrawn, row.windowDrawn);
    EXPECT_EQ(seen.spritesMade, 3);
    EXPECT_GT(seen.nextFrames, 0);
    ExpectNothingLeft(*host, seen);
}

INSTANTIATE_TEST_SUITE_P(Calls, Refusal, testing::ValuesIn(kRefusals), CaseName());

struct SweepCase {
    const char *name;
    RefusableCall call;
    bool repeat;
};

const SweepCase kSweeps[] = {
    {"DeviceContextOnce", RefusableCall::CreateCompatibleDC, false},
    {"DeviceContextsFromThenOn", RefusableCall::CreateCompatibleDC, true},
    {"BitmapSectionOnce", RefusableCall::CreateDIBSection, false},
    {"BitmapSectionsFromThenOn", RefusableCall::CreateDIBSection, true},
    {"MaskOnce", RefusableCall::CreateBitmap, false},
    {"MasksFromThenOn", RefusableCall::CreateBitmap, true},
};

// Every call up to 48, then ever further apart, to past the program's end.
std::vector<int> SweepPoints() {
    std::vector<int> points;
    for (int nth = 1; nth <= 48; ++nth) points.push_back(nth);
    for (int nth = 64; nth <= 4096; nth *= 2) points.push_back(nth);
    return points;
}

class RefusalSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(RefusalSweep, EveryPointOfTheProgramSurvives) {
    const SweepCase &row = GetParam();
    for (int nth : SweepPoints()) {
        SCOPED_TRACE("refusing call " + std::to_string(nth));
        auto host = testing_support::LoadPlugin(testing_support::KestrunePath());
        const SurfaceObservations seen = RunRefusing(*host, row.call, nth, row.repeat);
        EXPECT_EQ(seen.spritesMade, 3);
        ExpectNothingLeft(*host, seen);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusalSweep, testing::ValuesIn(kSweeps), CaseName());

}  // namespace
}  // namespace faults_test
