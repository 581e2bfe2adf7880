// The control closed, and the surface called again, from wherever program
// code runs inside it: its event handlers and the messages its loop
// dispatches.  The loop must end, nothing that the close released may be
// touched (the suite runs under AddressSanitizer as well), and every
// reference must come back exactly once (the fixture's ledger check).
#include <functional>
#include <string>
#include <vector>

#include "tests/surface/surface_fixture.h"

namespace surface_test {
namespace {

using surface_test::PrintTo;

class Closing : public SurfaceTest {
  protected:
    // Keeps the control instance after the host lets it go, so that the
    // test can look at what the close left; given back when the test ends.
    void Keep(void *surface) {
        host->Retain(surface);
        programObjects.push_back(surface);
    }
    // An open surface, kept, whose program handles Collision, so that it
    // has a collision detector for the close to release.
    void *OpenKeptCollidingSurface() {
        void *surface = PlaceSurface();
        Keep(surface);
        host->SetHandler(surface, "Collision", [](void *, EventArgs) { return intptr_t{0}; });
        host->OpenControl(surface);
        return surface;
    }
    // Two overlapping sprites in different groups, so every frame raises
    // Collision once.
    void AddCollidingPair(void *surface) {
        void *a = NewSprite(surface, SolidPicture(20, 20, kRed), 10, 10);
        void *b = NewSprite(surface, SolidPicture(20, 20, kBlue), 20, 20);
        host->Set(a, "Group", int32_t{1});
        host->Set(b, "Group", int32_t{2});
        pair = {a, b};
    }
    void ExpectReleased(void *surface) {
        const SurfaceData *data = Data(surface);
        EXPECT_EQ(data->closed, 1);
        EXPECT_EQ(data->running, 0) << "a loop ended by the close is not running";
        EXPECT_EQ(data->blitter, nullptr);
        EXPECT_EQ(data->backdropBitmap, nullptr);
        ExpectNoFrameBuffers(data);
        EXPECT_EQ(data->collision, nullptr);
        EXPECT_EQ(data->backdrop, nullptr);
        EXPECT_EQ(data->sprites.count, 0u);
        EXPECT_EQ(data->sprites.items, nullptr) << "the list's storage is given back too";
        EXPECT_EQ(data->imageCache.count, 0u);
        EXPECT_EQ(data->imageCache.items, nullptr);
        EXPECT_EQ(data->deferred, nullptr) << "nothing left parked";
        for (void *sprite : pair) {
            EXPECT_EQ(SpriteOf(sprite)->surface, nullptr);
            EXPECT_EQ(SpriteOf(sprite)->bitmap, nullptr);
        }
    }
    std::vector<void *> pair;
};

const PlaceCase closeCases[] = {
    {"FromADispatchedMessage", Place::Message},
    {"FromNextFrame", Place::NextFrame},
    {"FromCollision", Place::Collision},
    {"FromPaintTile", Place::PaintTile},
};

class CloseInsideRun : public Closing, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(CloseInsideRun, EndsTheLoopAndReleasesEverythingOnce) {
    void *surface = OpenKeptCollidingSurface();
    host->Set(surface, "Backdrop", SolidPicture(64, 64, kGreen));
    AddCollidingPair(surface);
    host->Call(surface, "Update");  // buffers built, sprites drawn

    int frames = 0;
    const std::function<void()> close = [this, surface] { host->CloseControl(surface); };
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        ++frames;
        if (frames == 2) ActFrom(surface, GetParam().place, close);
        // A loop that went on after the close would reach this.
        if (frames > 5) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_EQ(frames, 2) << "the loop ended in the pass of the close";
    ExpectReleased(surface);
}

// The release of what the surface owns waits for the loop to return, but the
// sprites are closed by the close itself: code that goes on running inside
// the surface finds them loose, reading their own coordinates as screen
// coordinates and showing no picture.
TEST_P(CloseInsideRun, ClosesTheSpritesAtOnce) {
    void *surface = OpenKeptCollidingSurface();
    AddCollidingPair(surface);
    host->Set(surface, "ScrollX", int32_t{30});
    host->Set(surface, "ScrollY", int32_t{100});
    host->Call(surface, "Update");

    bool looked = false;
    const std::function<void()> closeAndLook = [&] {
        host->CloseControl(surface);
        looked = true;
        EXPECT_EQ(Data(surface)->sprites.count, 0u);
        for (void *sprite : pair) {
            EXPECT_EQ(SpriteOf(sprite)->surface, nullptr);
            EXPECT_EQ(host->GetObject(sprite, "Image"), nullptr);
            EXPECT_EQ(host->GetInt(sprite, "ScreenX"), host->GetInt(sprite, "X"));
            EXPECT_EQ(host->GetInt(sprite, "ScreenY"), host->GetInt(sprite, "Y"));
        }
    };
    int frames = 0;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        if (++frames == 1) ActFrom(surface, GetParam().place, closeAndLook);
        if (frames > 5) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_TRUE(looked);
    ExpectReleased(surface);
}

INSTANTIATE_TEST_SUITE_P(Places, CloseInsideRun, ::testing::ValuesIn(closeCases), CaseName());

TEST_F(Closing, CloseFromPaintTileWhileRunBuildsTheBuffers) {
    void *surface = MakeSurface();
    Keep(surface);
    AddCollidingPair(surface);
    int tiles = 0;
    host->SetHandler(surface, "PaintTile", [&](void *, EventArgs) {
        if (++tiles == 3) host->CloseControl(surface);
        return intptr_t{0};
    });
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), 0) << "no frame after the close";
    ExpectReleased(surface);
}

TEST_F(Closing, CloseFromPaintTileDuringAFirstPaint) {
    void *surface = MakeSurface();
    Keep(surface);
    AddCollidingPair(surface);
    host->SetHandler(surface, "PaintTile", [&](void *, EventArgs) {
        host->CloseControl(surface);
        return intptr_t{0};
    });
    host->PaintControl(surface);
    ExpectReleased(surface);
}

TEST_F(Closing, CloseOutsideTheLoopReleasesAtOnceAndASecondCloseDoesNothing) {
    void *surface = MakeSurface();
    Keep(surface);
    AddCollidingPair(surface);
    host->Call(surface, "Update");
    host->CloseControl(surface);
    ExpectReleased(surface);
    // The host does not close twice; a plug-in that is asked to must not
    // give anything back a second time.
    const ControlDefinition *record = host->FindControl("SpriteSurface");
    auto closeHandler =
        reinterpret_cast<void (*)(void *)>(record->behaviour->slots[TORV_SLOT_CLOSE]);
    closeHandler(surface);
    ExpectReleased(surface);
}

TEST_F(Closing, SpritesTheProgramHoldsOutliveTheSurface) {
    void *surface = MakeSurface();
    void *other = MakeSurface({0, 100, 100, 200});
    AddCollidingPair(surface);
    host->Call(surface, "Update");
    host->CloseControl(surface);
    void *sprite = pair[0];
    EXPECT_EQ(host->GetObject(sprite, "Image"), nullptr) << "closing a sprite drops its picture";
    EXPECT_EQ(host->GetInt(sprite, "X"), 10);
    host->Set(sprite, "Image", SolidPicture(10, 10, kRed));
    host->Call(other, "Attach", {sprite});
    host->Call(other, "Update");
    EXPECT_EQ(host->WindowSurface(window).Pixel(115, 15), kRed);
}

// Everything the program may still call on the control after closing it
// from inside the loop, and before the loop has returned.
struct AfterCloseCase {
    const char *name;
    std::function<void(emulator::Host &, void *surface, void *sprite, void *picture)> call;
};

const AfterCloseCase afterCloseCases[] = {
    {"Run", [](emulator::Host &h, void *s, void *, void *) { h.Call(s, "Run"); }},
    {"Update", [](emulator::Host &h, void *s, void *, void *) { h.Call(s, "Update"); }},
    {"Stop", [](emulator::Host &h, void *s, void *, void *) { h.Call(s, "Stop"); }},
    {"NewSprite",
     [](emulator::Host &h, void *s, void *, void *p) {
         Value made = h.Call(s, "NewSprite", {p, int32_t{0}, int32_t{0}});
         EXPECT_EQ(std::get<void *>(made), nullptr);
     }},
    {"Attach", [](emulator::Host &h, void *s, void *sp, void *) { h.Call(s, "Attach", {sp}); }},
    {"Depth", [](emulator::Host &h, void *s, void *, void *) { h.Set(s, "Depth", int32_t{16}); }},
    {"Backdrop", [](emulator::Host &h, void *s, void *, void *p) { h.Set(s, "Backdrop", p); }},
    {"Scroll",
     [](emulator::Host &h, void *s, void *, void *) {
         h.Call(s, "Scroll", {int32_t{200}, int32_t{-130}});
     }},
    {"PaintTile",
     [](emulator::Host &h, void *s, void *, void *) {
         h.Call(s, "PaintTile", {int32_t{0}, int32_t{0}});
     }},
    {"KeyTest",
     [](emulator::Host &h, void *s, void *, void *) { h.Call(s, "KeyTest", {int32_t{0}}); }},
    {"Paint", [](emulator::Host &h, void *s, void *, void *) { h.PaintControl(s); }},
    {"SurfaceWidth",
     [](emulator::Host &h, void *s, void *, void *) { h.Set(s, "SurfaceWidth", int32_t{100}); }},
    {"SpriteClose", [](emulator::Host &h, void *, void *sp, void *) { h.Call(sp, "Close"); }},
    {"SpriteGroup",
     [](emulator::Host &h, void *, void *sp, void *) { h.Set(sp, "Group", int32_t{0}); }},
    {"SpritePriority",
     [](emulator::Host &h, void *, void *sp, void *) { h.Set(sp, "Priority", int32_t{-3}); }},
    {"SpriteImage", [](emulator::Host &h, void *, void *sp, void *p) { h.Set(sp, "Image", p); }},
};

class CallAfterClose : public Closing, public ::testing::WithParamInterface<AfterCloseCase> {};

TEST_P(CallAfterClose, InTheSameHandlerIsSafe) {
    void *surface = OpenKeptCollidingSurface();
    AddCollidingPair(surface);
    void *picture = SolidPicture(64, 64, kGreen);
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        host->CloseControl(surface);
        GetParam().call(*host, surface, pair[0], picture);
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), 1);
    ExpectReleased(surface);
}

TEST_P(CallAfterClose, AfterTheReleaseIsSafe) {
    void *surface = MakeSurface();
    Keep(surface);
    AddCollidingPair(surface);
    host->Call(surface, "Update");
    host->CloseControl(surface);
    GetParam().call(*host, surface, pair[0], SolidPicture(64, 64, kGreen));
    ExpectReleased(surface);
    host->Call(pair[0], "Close");  // a picture given to a loose sprite goes back this way
}

INSTANTIATE_TEST_SUITE_P(Calls, CallAfterClose, ::testing::ValuesIn(afterCloseCases), CaseName());

}  // namespace
}  // namespace surface_test
