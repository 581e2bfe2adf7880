// Every host callback withheld in turn (the resolver answers none for it)
// while a program runs that touches every part of the plug-in.  The plug-in
// must go on: the wrapper of the missing callback does nothing and answers
// 0 or none, and everything that does not need it works as before.  Where
// the missing callback is one of the reference calls, the ledger cannot
// balance; everywhere else it must.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/memory_manager.h"
#include "tests/faults/scripted_programs.h"
#include "tests/fuzz/diagnostic_lines.h"
#include "tests/support/plugin_host.h"

namespace faults_test {
namespace {

// What the surface program sees with one callback withheld.
struct SurfaceCase {
    const char *name;
    const char *withheld;  // "" for none
    bool surfaceMade;
    int spritesMade;
    bool frames;      // NextFrame raised
    bool collisions;  // Collision raised
    bool tiles;       // PaintTile raised
    bool windowDrawn;
    bool runStopsItself;              // by the program's NextFrame handler
    std::vector<const char *> lines;  // diagnostic lines that must appear
    bool ledgerBalances;
};

// Named, not dumped as bytes, when GoogleTest prints a case.
void PrintTo(const SurfaceCase &row, std::ostream *os) {
    *os << row.name;
}

const SurfaceCase kSurfaceCases[] = {
    {"NothingWithheld", "", true, 3, true, true, true, true, true, {}, true},
    {"RegisterPluginVersion",
     "RegisterPluginVersion",
     true,
     3,
     true,
     true,
     true,
     true,
     true,
     {},
     true},
    // Missing, TORVinRuntime answers false: the control behaves as at
    // design time and never draws or raises anything.
    {"TORVinRuntime", "TORVinRuntime", true, 3, false, false, false, false, true, {}, true},
    {"PluginRegisterClass",
     "PluginRegisterClass",
     true,
     0,
     true,
     false,
     true,
     true,
     true,
     {},
     true},
    {"PluginRegisterControl",
     "PluginRegisterControl",
     false,
     0,
     false,
     false,
     false,
     false,
     true,
     {},
     true},
    {"PluginRegisterMethod",
     "PluginRegisterMethod",
     true,
     3,
     true,
     true,
     true,
     true,
     true,
     {},
     true},
    {"TORVLockObject", "TORVLockObject", true, 3, true, true, true, true, true, {}, false},
    {"TORVUnlockObject", "TORVUnlockObject", true, 3, true, true, true, true, true, {}, false},
    {"TORVUnlockString", "TORVUnlockString", true, 3, true, true, true, true, true, {}, true},
    {"TORVBuildString", "TORVBuildString", true, 3, true, true, true, true, true, {}, true},
    {"TORVSetStringEncoding",
     "TORVSetStringEncoding",
     true,
     3,
     true,
     true,
     true,
     true,
     true,
     {},
     true},
    // No handler is ever found: the loop is ended by a dispatched message.
    {"GetEventInstance", "GetEventInstance", true, 3, false, false, false, true, false, {}, true},
    // An all-zero rectangle: the buffers take the default size, and the
    // copies, cut to the control's empty size, draw nothing.
    {"GetControlBounds", "GetControlBounds", true, 3, true, true, true, false, true, {}, true},
    {"TORVGetControlGraphics",
     "TORVGetControlGraphics",
     true,
     3,
     true,
     true,
     true,
     false,
     true,
     {},
     true},
    {"TORVGraphicsDC", "TORVGraphicsDC", true, 3, true, true, true, false, true, {}, true},
    {"ctlPosSetter", "ctlPosSetter", true, 3, true, true, true, true, true, {}, true},
    {"PluginNewInstance", "PluginNewInstance", true, 0, true, false, true, true, true, {}, true},
    // Without the shared tile picture there is no graphics to paint a tile
    // through, and the program's handler is not called.
    {"newPicture",
     "newPicture",
     true,
     3,
     true,
     true,
     false,
     true,
     true,
     {"new sTilePic is nil\n", "g is nil\n"},
     true},
    {"pluginPictureGraphicsGetter",
     "pluginPictureGraphicsGetter",
     true,
     3,
     true,
     true,
     false,
     true,
     true,
     {"g is nil\n"},
     true},
    // Every picture reads as 0 x 0: bitmaps without pixels, which neither
    // draw nor collide.  The unlocks then meet no lock.
    {"lockPictureDescription",
     "lockPictureDescription",
     true,
     3,
     true,
     false,
     true,
     true,
     true,
     {},
     false},
    {"unlockPictureDescription",
     "unlockPictureDescription",
     true,
     3,
     true,
     true,
     true,
     true,
     true,
     {},
     false},
    // The bitmaps stay black: opaque all over, so sprites still collide.
    {"drawPicturePrimitive",
     "drawPicturePrimitive",
     true,
     3,
     true,
     true,
     true,
     true,
     true,
     {},
     true},
};

std::string Describe(const SurfaceObservations &seen) {
    return "surface " + std::to_string(seen.surfaceMade) + ", sprites " +
           std::to_string(seen.spritesMade) + ", frames " + std::to_string(seen.nextFrames) +
           ", collisions " + std::to_string(seen.collisions) + ", tiles " +
           std::to_string(seen.paintTiles) + ", window drawn " + std::to_string(seen.windowDrawn) +
           ", debugger \"" + seen.debugOutput + "\"";
}

class WithheldFromKestrune : public testing::TestWithParam<SurfaceCase> {};

TEST_P(WithheldFromKestrune, PluginGoesOnWithoutIt) {
    const SurfaceCase &row = GetParam();
    emulator::HostOptions options;
    if (*row.withheld != '\0') options.unresolved = {row.withheld};
    auto host = testing_support::LoadPlugin(testing_support::KestrunePath(), options);
    const SurfaceObservations seen = RunSurfaceProgram(*host);
    SCOPED_TRACE(Describe(seen));
    EXPECT_EQ(seen.surfaceMade, row.surfaceMade);
    EXPECT_EQ(seen.spritesMade, row.spritesMade);
    EXPECT_EQ(seen.nextFrames > 0, row.frames);
    EXPECT_EQ(seen.collisions > 0, row.collisions);
    EXPECT_EQ(seen.paintTiles > 0, row.tiles);
    EXPECT_EQ(seen.windowDrawn, row.windowDrawn);
    EXPECT_EQ(seen.runEnded, row.runStopsItself);
    for (const char *line : row.lines) {
        EXPECT_NE(seen.debugOutput.find(line), std::string::npos) << "missing line: " << line;
    }
    EXPECT_EQ(fuzz_program::UnknownDiagnostics(seen.debugOutput), "");
    if (row.lines.empty()) {
        EXPECT_EQ(seen.debugOutput, "");
    }
    if (row.ledgerBalances) {
        EXPECT_EQ(host->LedgerReport({.sharedTilePicture = true}), "");
        EXPECT_EQ(host->ledger().LiveCount(emulator::ObjectKind::Instance), 0);
        EXPECT_EQ(host->ledger().LiveCount(emulator::ObjectKind::Control), 0);
    }
}

struct CaseName {
    template <typename Info>
    std::string operator()(const Info &row) const {
        return row.param.name;
    }
};

INSTANTIATE_TEST_SUITE_P(Callbacks, WithheldFromKestrune, testing::ValuesIn(kSurfaceCases),
                         CaseName());

// What the viewer program sees with one callback withheld, at run time or
// at design time.
struct ViewerCase {
    const char *name;
    const char *withheld;
    bool runtime;
    bool historyWorks;  // made, found what it added, walked back to it
    bool walksAnswer;   // the walk returned the address as a string
    bool viewerMade;
    bool eventsRaised;  // Open and Close, once each
    bool placeholderDrawn;
    bool requestMade;
    bool globalsAnswer;
    bool ledgerBalances;
};

// Named, not dumped as bytes, when GoogleTest prints a case.
void PrintTo(const ViewerCase &row, std::ostream *os) {
    *os << row.name;
}

const ViewerCase kViewerCases[] = {
    {"NothingWithheld", "", true, true, true, true, true, false, true, true, true},
    {"DesignTime", "", false, true, true, true, false, true, true, true, true},
    {"RegisterPluginVersion", "RegisterPluginVersion", true, true, true, true, true, false, true,
     true, true},
    {"TORVinRuntime", "TORVinRuntime", true, true, true, true, false, true, true, true, true},
    {"PluginRegisterClass", "PluginRegisterClass", true, false, false, true, true, false, false,
     true, true},
    {"PluginRegisterControl", "PluginRegisterControl", true, true, true, false, false, false, true,
     true, true},
    {"PluginRegisterMethod", "PluginRegisterMethod", true, true, true, true, true, false, true,
     false, true},
    {"TORVLockObject", "TORVLockObject", true, true, true, true, true, false, true, true, true},
    // The request's folder item is never given back.
    {"TORVUnlockObject", "TORVUnlockObject", true, true, true, true, true, false, true, true,
     false},
    {"TORVUnlockString", "TORVUnlockString", true, true, true, true, true, false, true, true, true},
    // The walks still move, and answer none.
    {"TORVBuildString", "TORVBuildString", true, true, false, true, true, false, true, true, true},
    {"TORVSetStringEncoding", "TORVSetStringEncoding", true, true, true, true, true, false, true,
     true, true},
    {"GetEventInstance", "GetEventInstance", true, true, true, true, false, false, true, true,
     true},
    {"GetControlBoundsAtDesignTime", "GetControlBounds", false, true, true, true, false, false,
     true, true, true},
    {"TORVGraphicsDCAtDesignTime", "TORVGraphicsDC", false, true, true, true, false, false, true,
     true, true},
    {"newPicture", "newPicture", true, true, true, true, true, false, true, true, true},
};

class WithheldFromMorvane : public testing::TestWithParam<ViewerCase> {};

TEST_P(WithheldFromMorvane, PluginGoesOnWithoutIt) {
    const ViewerCase &row = GetParam();
    emulator::HostOptions options;
    options.runtime = row.runtime;
    if (*row.withheld != '\0') options.unresolved = {row.withheld};
    auto host = testing_support::LoadPlugin(testing_support::MorvanePath(), options);
    const int32_t blocksBefore = BlocksLiveCount();
    const ViewerObservations seen = RunViewerProgram(*host);
    EXPECT_EQ(BlocksLiveCount(), blocksBefore) << "history blocks never freed";
    EXPECT_EQ(BlocksFaults(), 0) << BlocksFaultReport();
    EXPECT_EQ(seen.historyMade && seen.visitedFound, row.historyWorks);
    EXPECT_EQ(seen.walkedBack, row.walksAnswer);
    EXPECT_EQ(seen.viewerMade, row.viewerMade);
    EXPECT_EQ(seen.opens, row.eventsRaised ? 1 : 0);
    EXPECT_EQ(seen.closes, row.eventsRaised ? 1 : 0);
    EXPECT_EQ(seen.placeholderDrawn, row.placeholderDrawn);
    EXPECT_EQ(seen.requestMade, row.requestMade);
    EXPECT_EQ(seen.globalsAnswered, row.globalsAnswer);
    if (row.ledgerBalances) {
        EXPECT_EQ(host->LedgerReport(), "");
        EXPECT_EQ(host->ledger().LiveCount(emulator::ObjectKind::Instance), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Callbacks, WithheldFromMorvane, testing::ValuesIn(kViewerCases),
                         CaseName());

}  // namespace
}  // namespace faults_test
