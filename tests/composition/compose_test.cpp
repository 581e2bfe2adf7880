// Frame composition seen in the window: what a frame erases, redraws and
// copies, and what it leaves alone.
#include "tests/composition/composition_fixture.h"

namespace composition_test {
namespace {

class ComposeTest : public CompositionTest {
  protected:
    // A surface at depth 32 over a two-coloured backdrop, so that every
    // colour a test picks is shown as it is.
    void *MakeScene() {
        void *surface = MakeTiledSurface(TileMarkings);
        host->Set(surface, "Depth", int32_t{32});
        SetTwoColouredBackdrop(surface);
        return surface;
    }

    // Whether the window still shows the marker over the control's part
    // between (x0, y0) and (x1, y1), exclusive.
    bool MarkerKept(void *surface, int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (ViewPixel(surface, x, y) != kMarker) return false;
            }
        }
        return true;
    }

    // The first place of the control's view, outside its top-left
    // `oldWidth` x `oldHeight` part, where the window shows the marker
    // (`marker` false) or does not (true); "" when there is none.
    std::string MarkerMismatch(void *surface, bool marker, int oldWidth = 0, int oldHeight = 0) {
        const HostRect bounds = host->ControlBounds(surface);
        for (int y = 0; y < bounds.bottom - bounds.top; ++y) {
            for (int x = 0; x < bounds.right - bounds.left; ++x) {
                if (x < oldWidth && y < oldHeight) continue;
                if ((ViewPixel(surface, x, y) == kMarker) != marker) {
                    return "at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
        return "";
    }

    // Runs the loop: its second frame grows the control to 320 x 240, paints
    // the window with the marker and moves `sprite` to (x, y); frame
    // `lastFrame` stops the loop.
    void RunGrowingInTheSecondFrame(void *surface, void *sprite, int32_t x, int32_t y,
                                    int lastFrame) {
        int frames = 0;
        host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
            if (++frames == 2) {
                host->MoveControl(surface, {0, 0, 240, 320});
                PaintWindow();
                Move(sprite, x, y);
            }
            if (frames == lastFrame) host->Call(surface, "Stop");
            return intptr_t{0};
        });
        host->Call(surface, "Run");
    }
};

TEST_F(ComposeTest, FrameWithoutChangesCopiesNothing) {
    void *surface = MakeScene();
    NewSprite(surface, FramedPicture(40, 30, kRed, 4), 30, 40);
    NewSprite(surface, SolidPicture(20, 20, kGreen), 200, 150);
    Update(surface);
    PaintWindow();
    Update(surface);
    EXPECT_TRUE(MarkerKept(surface, 0, 0, 256, 192));
}

TEST_F(ComposeTest, MovedSpriteLeavesBackdropBehind) {
    void *surface = MakeScene();
    void *sprite = NewSprite(surface, SolidPicture(30, 30, kRed), 100, 100);
    Update(surface);
    Move(sprite, 10, 10);
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {sprite}, "moved"), "");
    EXPECT_NE(ViewPixel(surface, 115, 115), kRed);
}

// Only the cells under the old and the new place are copied.
TEST_F(ComposeTest, MoveWithinOneCellCopiesOnlyThatCell) {
    void *surface = MakeScene();
    void *sprite = NewSprite(surface, SolidPicture(20, 20, kRed), 10, 10);
    Update(surface);
    PaintWindow();
    Move(sprite, 30, 20);
    Update(surface);
    EXPECT_TRUE(MarkerKept(surface, 128, 0, 256, 192));
    EXPECT_TRUE(MarkerKept(surface, 0, 128, 128, 192));
    EXPECT_EQ(ViewPixel(surface, 35, 25), kRed);
    EXPECT_NE(ViewPixel(surface, 12, 12), kRed);
}

TEST_F(ComposeTest, MoveAcrossACellBoundaryCopiesBothCells) {
    void *surface = MakeScene();
    void *sprite = NewSprite(surface, SolidPicture(20, 20, kRed), 60, 60);
    Update(surface);
    PaintWindow();
    Move(sprite, 160, 60);
    Update(surface);
    EXPECT_TRUE(MarkerKept(surface, 0, 128, 256, 192));
    EXPECT_EQ(ViewPixel(surface, 165, 65), kRed);
    EXPECT_NE(ViewPixel(surface, 65, 65), kRed);
    EXPECT_NE(ViewPixel(surface, 65, 65), kMarker);
}

TEST_F(ComposeTest, LowerSpriteMovingUnderAHigherOneIsDrawnBeneathIt) {
    void *surface = MakeScene();
    void *lower = NewSprite(surface, SolidPicture(30, 30, kRed), 10, 10);
    void *upper = NewSprite(surface, FramedPicture(40, 40, kGreen, 5), 100, 100);
    Update(surface);
    Move(lower, 95, 95);
    Update(surface);
    EXPECT_EQ(ViewPixel(surface, 110, 110), kGreen);
    EXPECT_EQ(ViewPixel(surface, 101, 101), kRed);  // through the upper one's white frame
    EXPECT_EQ(MatchesScene(surface, {lower, upper}, "under_higher"), "");
}

// Equal priorities: the sprite later in the list overlaps the moving one's
// new place but is not redrawn, so the moving sprite ends up over it.
TEST_F(ComposeTest, EqualPriorityLaterSpriteIsNotRedrawn) {
    void *surface = MakeScene();
    void *moving = NewSprite(surface, SolidPicture(30, 30, kRed), 10, 10);
    void *later = NewSprite(surface, SolidPicture(30, 30, kGreen), 100, 100);
    host->Set(later, "Priority", int32_t{0});
    Update(surface);
    Move(moving, 110, 110);
    Update(surface);
    EXPECT_EQ(ViewPixel(surface, 120, 120), kRed);
    EXPECT_EQ(ViewPixel(surface, 105, 105), kGreen);
}

TEST_F(ComposeTest, SpriteUnderAMovedOneIsRedrawnWhole) {
    void *surface = MakeScene();
    void *below = NewSprite(surface, SolidPicture(40, 40, kRed), 50, 50);
    void *above = NewSprite(surface, SolidPicture(30, 30, kGreen), 60, 60);
    Update(surface);
    Move(above, 150, 120);
    Update(surface);
    EXPECT_EQ(ViewPixel(surface, 70, 70), kRed);
    EXPECT_EQ(MatchesScene(surface, {below, above}, "uncovered"), "");
}

TEST_F(ComposeTest, SpriteMovedOutOfViewIsErasedAndThenLeftAlone) {
    void *surface = MakeScene();
    void *sprite = NewSprite(surface, SolidPicture(30, 30, kRed), 100, 100);
    Update(surface);
    Move(sprite, 400, 100);
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {sprite}, "left_view"), "");
    PaintWindow();
    Move(sprite, 500, 300);
    Update(surface);
    Update(surface);
    EXPECT_TRUE(MarkerKept(surface, 0, 0, 256, 192));
}

TEST_F(ComposeTest, SpriteComingIntoViewIsDrawn) {
    void *surface = MakeScene();
    void *sprite = NewSprite(surface, FramedPicture(30, 30, kRed, 2), -100, 50);
    Update(surface);
    Move(sprite, -15, 50);
    Update(surface);
    EXPECT_EQ(ViewPixel(surface, 5, 60), kRed);
    EXPECT_EQ(MatchesScene(surface, {sprite}, "came_in"), "");
}

TEST_F(ComposeTest, SpriteWithoutPictureDrawsNothingAndDisturbsNothing) {
    void *surface = MakeScene();
    void *empty = NewSprite(surface, nullptr, 60, 60);
    void *other = NewSprite(surface, SolidPicture(30, 30, kRed), 50, 50);
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {empty, other}, "no_picture"), "");
    PaintWindow();
    Update(surface);
    EXPECT_TRUE(MarkerKept(surface, 0, 0, 256, 192));
}

// A sprite that loses its picture is erased once; the frames after that,
// while it stays without one, copy nothing.
TEST_F(ComposeTest, SpriteThatLostItsPictureIsErasedOnce) {
    void *surface = MakeScene();
    void *sprite = NewSprite(surface, SolidPicture(30, 30, kRed), 100, 100);
    void *other = NewSprite(surface, SolidPicture(20, 20, kGreen), 110, 110);
    Update(surface);
    host->Set(sprite, "Image", static_cast<void *>(nullptr));
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {sprite, other}, "lost_picture"), "");
    PaintWindow();
    Update(surface);
    Update(surface);
    EXPECT_TRUE(MarkerKept(surface, 0, 0, 256, 192));
    host->Set(sprite, "Image", SolidPicture(10, 10, kRed));
    Update(surface);
    EXPECT_EQ(ViewPixel(surface, 105, 105), kRed);
}

TEST_F(ComposeTest, NewPictureOfAnotherSizeReplacesTheOld) {
    void *surface = MakeScene();
    void *sprite = NewSprite(surface, SolidPicture(60, 40, kRed), 40, 40);
    Update(surface);
    host->Set(sprite, "Image", FramedPicture(20, 50, kGreen, 3));
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {sprite}, "new_picture"), "");
}

TEST_F(ComposeTest, ClosedSpriteIsGoneWithTheNextFrame) {
    void *surface = MakeScene();
    void *closed = NewSprite(surface, SolidPicture(40, 40, kRed), 40, 40);
    void *kept = NewSprite(surface, FramedPicture(40, 40, kGreen, 8), 60, 60);
    Update(surface);
    host->Call(closed, "Close");
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {kept}, "closed"), "");
}

// A sprite that came into view in the last frame lies over one that is
// closed now: the erase wipes part of it, so the next frame draws it again.
TEST_F(ComposeTest, ClosingASpriteRedrawsOneThatJustCameIntoView) {
    void *surface = MakeScene();
    void *closed = NewSprite(surface, SolidPicture(40, 40, kRed), 40, 40);
    void *arrived = NewSprite(surface, SolidPicture(40, 40, kGreen), -200, 60);
    Update(surface);
    Move(arrived, 60, 60);
    Update(surface);
    host->Call(closed, "Close");
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {arrived}, "closed_under_new_arrival"), "");
}

// The window's paint copies the back buffer as the last frame left it and
// composes nothing.
TEST_F(ComposeTest, PaintShowsTheLastFrame) {
    void *surface = MakeScene();
    void *sprite = NewSprite(surface, SolidPicture(30, 30, kRed), 100, 100);
    Update(surface);
    Move(sprite, 10, 10);
    PaintWindow();
    host->PaintControl(surface);
    EXPECT_EQ(ViewPixel(surface, 110, 110), kRed);
    EXPECT_NE(ViewPixel(surface, 15, 15), kRed);
}

// The control grows to 320 x 240 in the second frame of the loop (its
// NextFrame resizes it, inside Run) and the sprite moves to the grown part.
struct GrownInTheLoopCase {
    const char *name;
    int32_t toX, toY;  // where the sprite moves
    int lastFrame;     // the frame that stops the loop
    bool oldViewOnly;  // the marker stays outside the old 256 x 192 view
};

const GrownInTheLoopCase kGrownInTheLoop[] = {
    // A frame runs before anything rebuilds the buffers: cells are clipped
    // to the size of the control now, and nothing lands beyond the old
    // buffers.
    {"FrameOfTheResizeCopiesOnlyTheOldView", 200, 160, 2, true},
    // The frame after the resize compares the size again and rebuilds the
    // buffers: the whole grown view reaches the window while Run still loops.
    {"NextFrameShowsTheWholeView", 280, 200, 3, false},
};

class GrownInTheLoopTest : public ComposeTest,
                           public testing::WithParamInterface<GrownInTheLoopCase> {};

TEST_P(GrownInTheLoopTest, GrownControl) {
    const GrownInTheLoopCase &row = GetParam();
    void *surface = MakeScene();
    void *sprite = NewSprite(surface, SolidPicture(30, 30, kRed), 100, 100);
    RunGrowingInTheSecondFrame(surface, sprite, row.toX, row.toY, row.lastFrame);
    ASSERT_EQ(MarkerMismatch(surface, row.oldViewOnly, 256, 192), "");
    EXPECT_EQ(ViewPixel(surface, row.toX + 10, row.toY + 10), kRed);
}

INSTANTIATE_TEST_SUITE_P(Frames, GrownInTheLoopTest, testing::ValuesIn(kGrownInTheLoop),
                         CaseName());

// A control moved without a change of size keeps its buffers; the next
// frame copies its whole view to the new place in the window.
TEST_F(ComposeTest, MovedControlShowsItsWholeViewAtTheNewPlace) {
    void *surface = MakeScene();
    NewSprite(surface, SolidPicture(30, 30, kRed), 100, 100);
    Update(surface);
    host->MoveControl(surface, {12, 20, 204, 276});
    PaintWindow();
    Update(surface);
    ASSERT_EQ(MarkerMismatch(surface, false), "");
    EXPECT_EQ(ViewPixel(surface, 110, 110), kRed);
}

// ---- Pictures taken away --------------------------------------------------------

// One frame of a program that hides a sprite by taking its picture away.
struct PictureStep {
    enum Kind { MoveTo, TakePicture, GivePicture } kind;
    int32_t x = 0, y = 0;
};

struct HiddenPictureCase {
    const char *name;
    bool insideRun;  // the steps come from NextFrame, one a frame
    std::vector<PictureStep> steps;
};

const HiddenPictureCase kHiddenPictures[] = {
    {"CameIntoViewThenTaken", false, {{PictureStep::MoveTo, 100, 80}, {PictureStep::TakePicture}}},
    {"BulletInOneFrameHiddenInTheNext",
     true,
     {{PictureStep::MoveTo, 100, 80}, {PictureStep::TakePicture}}},
    {"TakenGivenBackAndTakenAgain",
     true,
     {{PictureStep::MoveTo, 100, 80},
      {PictureStep::MoveTo, 100, 80},
      {PictureStep::TakePicture},
      {PictureStep::GivePicture},
      {PictureStep::TakePicture}}},
    {"TakenGivenBackAndTakenAgainByUpdate",
     false,
     {{PictureStep::MoveTo, 100, 80},
      {PictureStep::MoveTo, 100, 80},
      {PictureStep::TakePicture},
      {PictureStep::GivePicture},
      {PictureStep::TakePicture}}},
};

class HiddenPictureTest : public ComposeTest,
                          public testing::WithParamInterface<HiddenPictureCase> {
  protected:
    void Apply(void *sprite, void *picture, const PictureStep &step) {
        switch (step.kind) {
            case PictureStep::MoveTo:
                Move(sprite, step.x, step.y);
                break;
            case PictureStep::TakePicture:
                host->Set(sprite, "Image", static_cast<void *>(nullptr));
                break;
            case PictureStep::GivePicture:
                host->Set(sprite, "Image", picture);
                break;
        }
    }
};

// A sprite that loses its picture while it stands in the window has its last
// drawn rectangle erased, however recently it came into view.
TEST_P(HiddenPictureTest, LeavesNoPictureBehind) {
    const HiddenPictureCase &row = GetParam();
    void *surface = MakeScene();
    void *picture = SolidPicture(30, 30, kRed);
    void *sprite = NewSprite(surface, picture, -500, 80);  // out of view
    Update(surface);
    if (row.insideRun) {
        size_t frame = 0;
        host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
            if (frame < row.steps.size()) {
                Apply(sprite, picture, row.steps[frame++]);
            } else {
                host->Call(surface, "Stop");
            }
            return intptr_t{0};
        });
        host->Call(surface, "Run");
    } else {
        for (const PictureStep &step : row.steps) {
            Update(surface);
            Apply(sprite, picture, step);
        }
        Update(surface);
        Update(surface);
    }
    EXPECT_EQ(MatchesScene(surface, {sprite}, std::string("hidden_") + row.name), "");
    EXPECT_NE(ViewPixel(surface, 115, 95), kRed);
}

INSTANTIATE_TEST_SUITE_P(Programs, HiddenPictureTest, testing::ValuesIn(kHiddenPictures),
                         CaseName());

// ---- Near the end of 16-bit coordinates ----------------------------------------------

// Two overlapping sprites where world coordinates pass +-32,768, all places
// given in the view; the second one moves.  Which sprite lies over which is
// decided on the same 32-bit rectangles they are drawn at.
struct FarWorldCase {
    const char *name;
    int32_t scrollX, scrollY;
    bool moverOnTop;  // the mover has the higher priority
    int32_t stillX, stillY, fromX, fromY, toX, toY;
};

const FarWorldCase kFarWorld[] = {
    {"LowerMovesUnderHigherPast32767", 32700, 0, false, 50, 80, 150, 80, 60, 80},
    {"HigherLeavesLowerPast32767", 32700, 0, true, 50, 80, 60, 80, 150, 80},
    {"LowerMovesUnderHigherBelow32767", 0, 32700, false, 80, 50, 80, 150, 80, 60},
    {"HigherLeavesLowerBelow32767", 0, 32700, true, 80, 50, 80, 60, 80, 150},
    {"LowerMovesUnderHigherPastMinus32768", -32800, 0, false, 20, 80, 150, 80, 30, 80},
    {"HigherLeavesLowerPastMinus32768", -32800, 0, true, 20, 80, 30, 80, 150, 80},
};

class FarWorldTest : public ComposeTest, public testing::WithParamInterface<FarWorldCase> {};

TEST_P(FarWorldTest, StackingFollowsPriority) {
    const FarWorldCase &row = GetParam();
    void *surface = MakeScene();
    host->Set(surface, "ScrollX", row.scrollX);
    host->Set(surface, "ScrollY", row.scrollY);
    auto world = [&](int32_t viewX, int32_t viewY) {
        return std::pair{static_cast<int32_t>(static_cast<uint32_t>(row.scrollX) + viewX),
                         static_cast<int32_t>(static_cast<uint32_t>(row.scrollY) + viewY)};
    };
    const auto still = world(row.stillX, row.stillY);
    const auto from = world(row.fromX, row.fromY);
    void *lower = nullptr;
    void *upper = nullptr;
    void *mover = nullptr;
    if (row.moverOnTop) {
        lower = NewSprite(surface, SolidPicture(40, 40, kRed), still.first, still.second);
        upper = mover =
            NewSprite(surface, FramedPicture(40, 40, kGreen, 4), from.first, from.second);
    } else {
        upper = NewSprite(surface, FramedPicture(40, 40, kGreen, 4), still.first, still.second);
        lower = mover = NewSprite(surface, SolidPicture(40, 40, kRed), from.first, from.second);
    }
    host->Set(lower, "Priority", int32_t{1});
    host->Set(upper, "Priority", int32_t{5});
    Update(surface);
    ASSERT_EQ(MatchesScene(surface, {lower, upper}, std::string("far_before_") + row.name), "");
    const auto to = world(row.toX, row.toY);
    Move(mover, to.first, to.second);
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {lower, upper}, std::string("far_after_") + row.name), "");
}

INSTANTIATE_TEST_SUITE_P(Places, FarWorldTest, testing::ValuesIn(kFarWorld), CaseName());

// ---- White with the unused byte set -----------------------------------------------

// A depth-32 picture whose white pixels carry a non-zero fourth byte: white
// is judged on the colour bytes alone, so the frame shows the backdrop.
TEST_F(ComposeTest, WhiteWithTheUnusedByteSetIsTransparent) {
    void *surface = MakeScene();
    void *picture = FramedPicture(40, 30, kRed, 6);
    emulator::PixelSurface &pixels = host->PictureSurface(picture);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            uint32_t &pixel = pixels.Row(y)[x];
            if ((pixel & 0xFFFFFF) == 0xFFFFFF) pixel = 0x80FFFFFF;
        }
    }
    void *sprite = NewSprite(surface, picture, 30, 40);
    Update(surface);
    EXPECT_EQ(MatchesScene(surface, {sprite}, "unused_byte_white"), "");
}

}  // namespace
}  // namespace composition_test
