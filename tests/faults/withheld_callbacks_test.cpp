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
#include "tests/support/case_name.h"
#include "tests/support/plugin_host.h"

namespace faults_test {
namespace {

// What the surface program sees with one callback withheld: by default
// everything goes on, and a row names only what the missing callback
// changes.
struct SurfaceCase {
    const char *name;
    const char *withheld;  // "" for none
    bool surfaceMade = true;
    int spritesMade = 3;
    bool frames = true;      // NextFrame raised
    bool collisions = true;  // Collision raised
    bool tiles = true;       // PaintTile raised
    bool windowDrawn = true;
    bool runStopsItself = true;       // by the program's NextFrame handler
    std::vector<const char *> lines;  // diagnostic lines that must appear
    bool ledgerBalances = true;
};

// Named, not dumped as bytes, when GoogleTest prints a case.
using testing_support::PrintTo;

const SurfaceCase kSurfaceCases[] = {
    {.name = "NothingWithheld", .withheld = ""},
    {.name = "RegisterPluginVersion", .withheld = "RegisterPluginVersion"},
    // Missing, TORVinRuntime answers false: the control behaves as at
    // design time and never draws or raises anything.
    {.name = "TORVinRuntime",
     .withheld = "TORVinRuntime",
     .frames = false,
     .collisions = false,
     .tiles = false,
     .windowDrawn = false},
    {.name = "PluginRegisterClass",
     .withheld = "PluginRegisterClass",
     .spritesMade = 0,
     .collisions = false},
    {.name = "PluginRegisterControl",
     .withheld = "PluginRegisterControl",
     .surfaceMade = false,
     .spritesMade = 0,
     .frames = false,
     .collisions = false,
     .tiles = false,
     .windowDrawn = false},
    {.name = "PluginRegisterMethod", .withheld = "PluginRegisterMethod"},
    {.name = "TORVLockObject", .withheld = "TORVLockObject", .ledgerBalances = false},
    {.name = "TORVUnlockObject", .withheld = "TORVUnlockObject", .ledgerBalances = false},
    {.name = "TORVUnlockString", .withheld = "TORVUnlockString"},
    {.name = "TORVBuildString", .withheld = "TORVBuildString"},
    {.name = "TORVSetStringEncoding", .withheld = "TORVSetStringEncoding"},
    // No handler is ever found: the loop is ended by a dispatched message.
    {.name = "GetEventInstance",
     .withheld = "GetEventInstance",
     .frames = false,
     .collisions = false,
     .tiles = false,
     .runStopsItself = false},
    // An all-zero rectangle: the buffers take the default size, and the
    // copies, cut to the control's empty size, draw nothing.
    {.name = "GetControlBounds", .withheld = "GetControlBounds", .windowDrawn = false},
    {.name = "TORVGetControlGraphics", .withheld = "TORVGetControlGraphics", .windowDrawn = false},
    {.name = "TORVGraphicsDC", .withheld = "TORVGraphicsDC", .windowDrawn = false},
    {.name = "ctlPosSetter", .withheld = "ctlPosSetter"},
    {.name = "PluginNewInstance",
     .withheld = "PluginNewInstance",
     .spritesMade = 0,
     .collisions = false},
    // Without the shared tile picture there is no graphics to paint a tile
    // through, and the program's handler is not called.
    {.name = "newPicture",
     .withheld = "newPicture",
     .tiles = false,
     .lines = {"new sTilePic is nil\n", "g is nil\n"}},
    {.name = "pluginPictureGraphicsGetter",
     .withheld = "pluginPictureGraphicsGetter",
     .tiles = false,
     .lines = {"g is nil\n"}},
    // Every picture reads as 0 x 0: bitmaps without pixels, which neither
    // draw nor collide.  The unlocks then meet no lock.
    {.name = "lockPictureDescription",
     .withheld = "lockPictureDescription",
     .collisions = false,
     .ledgerBalances = false},
    {.name = "unlockPictureDescription",
     .withheld = "unlockPictureDescription",
     .ledgerBalances = false},
    // The bitmaps stay black: opaque all over, so sprites still collide.
    {.name = "drawPicturePrimitive", .withheld = "drawPicturePrimitive"},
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

using testing_support::CaseName;

INSTANTIATE_TEST_SUITE_P(Callbacks, WithheldFromKestrune, testing::ValuesIn(kSurfaceCases),
                         CaseName());

// What the viewer program sees with one callback withheld, at run time or
// at design time: by default everything goes on, as at run time, and a row
// names only what differs.
struct ViewerCase {
    const char *name;
    const char *withheld;
    bool runtime = true;
    bool historyWorks = true;  // made, found what it added, walked back to it
    bool walksAnswer = true;   // the walk returned the address as a string
    bool viewerMade = true;
    bool eventsRaised = true;  // Open and Close, once each
    bool placeholderDrawn = false;
    bool requestMade = true;
    bool globalsAnswer = true;
    bool ledgerBalances = true;
};

const ViewerCase kViewerCases[] = {
    {.name = "NothingWithheld", .withheld = ""},
    {.name = "DesignTime",
     .withheld = "",
     .runtime = false,
     .eventsRaised = false,
     .placeholderDrawn = true},
    {.name = "RegisterPluginVersion", .withheld = "RegisterPluginVersion"},
    {.name = "TORVinRuntime",
     .withheld = "TORVinRuntime",
     .eventsRaised = false,
     .placeholderDrawn = true},
    {.name = "PluginRegisterClass",
     .withheld = "PluginRegisterClass",
     .historyWorks = false,
     .walksAnswer = false,
     .requestMade = false},
    {.name = "PluginRegisterControl",
     .withheld = "PluginRegisterControl",
     .viewerMade = false,
     .eventsRaised = false},
    {.name = "PluginRegisterMethod", .withheld = "PluginRegisterMethod", .globalsAnswer = false},
    {.name = "TORVLockObject", .withheld = "TORVLockObject"},
    // The request's folder item is never given back.
    {.name = "TORVUnlockObject", .withheld = "TORVUnlockObject", .ledgerBalances = false},
    {.name = "TORVUnlockString", .withheld = "TORVUnlockString"},
    // The walks still move, and answer none.
    {.name = "TORVBuildString", .withheld = "TORVBuildString", .walksAnswer = false},
    {.name = "TORVSetStringEncoding", .withheld = "TORVSetStringEncoding"},
    {.name = "GetEventInstance", .withheld = "GetEventInstance", .eventsRaised = false},
    {.name = "GetControlBoundsAtDesignTime",
     .withheld = "GetControlBounds",
     .runtime = false,
     .eventsRaised = false},
    {.name = "TORVGraphicsDCAtDesignTime",
     .withheld = "TORVGraphicsDC",
     .runtime = false,
     .eventsRaised = false},
    {.name = "newPicture", .withheld = "newPicture"},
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
