// A host that lacks callbacks the bitmap layer uses: every wrapper answers
// none or does nothing, and the layer writes its lines, draws nothing it was
// not given, hands the program no nil Graphics and takes no reference it
// cannot give back.
//
// The engine's side keeps a callback's address for the rest of the process
// once the host has answered it, so a withheld name must never have been
// answered before.  This program therefore has one host and one test: its
// steps run in order and each withholds a subset of what the step before
// withheld, giving names back and never withholding a new one.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "emulator/host_impl.h"
#include "tests/bitmap/bitmap_fixture.h"

namespace bitmap_test {
namespace {

using bitmap_test::PrintTo;

struct Step {
    const char *name;
    std::set<std::string> withheld;
    const char *output;   // the debugger output of the step, exactly
    int paintTileEvents;  // how often the tile's handler ran
    Rgb tileAfter;        // the rendered tile afterwards (it starts black)
    bool pictureDrawn;    // a picture's pixels reach its bitmap
    bool windowReached;   // a canvas copy reaches the window
};

const Step steps[] = {
    {"EverythingWithheld",
     {"lockPictureDescription", "unlockPictureDescription", "drawPicturePrimitive", "newPicture",
      "pluginPictureGraphicsGetter", "TORVGraphicsDC", "TORVUnlockObject", "GetControlBounds",
      "TORVGetControlGraphics"},
     "new sTilePic is nil\ng is nil\n",
     0,
     kBlack,
     false,
     false},
    {"PictureGraphicsWithheld",
     {"pluginPictureGraphicsGetter", "TORVGraphicsDC", "drawPicturePrimitive"},
     "g is nil\n",
     0,
     kBlack,
     false,
     false},
    // The picture never receives the tile: the handler runs, but what it
    // drew over a stale picture does not go back.
    {"GraphicsDeviceContextWithheld",
     {"TORVGraphicsDC", "drawPicturePrimitive"},
     "",
     1,
     kBlack,
     false,
     false},
    {"DrawingPicturesWithheld", {"drawPicturePrimitive"}, "", 1, kBlack, false, true},
    {"NothingWithheld", {}, "", 1, kGreen, true, true},
};

// What one step does with the host as it then is; its failures name it.
void RunStep(emulator::Host &host, const Step &step) {
    SCOPED_TRACE(step.name);
    host.impl().options.unresolved = step.withheld;
    host.ClearDebugOutput();
    kestrune::Blitter blitter;

    void *picture = host.NewPicture(16, 12);
    host.PictureSurface(picture).Fill(kBlue);
    BitmapPtr fromPicture(blitter.MakeBitmapFromPicture(picture, 16, true));
    ASSERT_NE(fromPicture, nullptr);
    if (step.pictureDrawn) {
        EXPECT_TRUE(SameImage(*ReadPixels(*fromPicture), *NewImage(16, 12, kBlue), step.name));
    } else if (fromPicture->pixels != nullptr) {
        EXPECT_TRUE(SameImage(*ReadPixels(*fromPicture), *NewImage(16, 12, kBlack), step.name));
    }

    greenTileCalls = 0;
    BitmapPtr tiles(blitter.MakeBlankBitmap(64, 64, 16));
    tiles->RenderTile(GreenTileHandler(), nullptr, 0, 0, 0, 0);
    EXPECT_EQ(greenTileCalls, step.paintTileEvents);
    EXPECT_TRUE(SameImage(*ReadPixels(*tiles), *NewImage(64, 64, step.tileAfter),
                          std::string(step.name) + ": tile"));

    void *window = host.NewWindow(40, 30, kWhite);
    void *control = host.NewControl(kTestControlName, window, HostRect{2, 3, 22, 23});
    {
        BitmapPtr black(blitter.MakeBlankBitmap(20, 20, 16));
        CanvasPtr canvas(blitter.MakeCanvas(control));
        ASSERT_NE(canvas, nullptr);
        blitter.BlitToCanvas(black.get(), 0, 0, 20, 20, canvas.get(), 0, 0);
    }
    Image expectedWindow = NewImage(40, 30, kWhite);
    if (step.windowReached) expectedWindow->FillRect(3, 2, 20, 20, kBlack);
    EXPECT_TRUE(SameImage(host.WindowSurface(window), *expectedWindow,
                          std::string(step.name) + ": window"));

    EXPECT_EQ(host.DebugOutput(), step.output);
    host.CloseControl(control);
    host.Release(window);
    host.Release(picture);
    EXPECT_EQ(host.LedgerReport({.sharedTilePicture = true}), "");
}

TEST(WithheldCallbacks, StepByStepGivenBack) {
    emulator::Host host;
    PrepareHost(host);
    for (const Step &step : steps) RunStep(host, step);
}

}  // namespace
}  // namespace bitmap_test
