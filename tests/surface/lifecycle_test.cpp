// A surface through a real program's life: a scene built before the control
// opens, a loop that replaces the surface's objects on every frame for a long
// time, and a host that lets the control go while the surface is still on the
// stack.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "emulator/platform_control.h"
#include "tests/surface/surface_fixture.h"

namespace surface_test {
namespace {

using surface_test::PrintTo;

// How a sprite got onto the surface before the host opened it.
enum class Before { NewSprite, Attach, ImageAfterAttach };

struct BeforeOpenCase {
    const char *name;
    Before how;
};

const BeforeOpenCase beforeOpenCases[] = {
    {"NewSprite", Before::NewSprite},
    {"Attach", Before::Attach},
    {"ImageSetAfterAttach", Before::ImageAfterAttach},
};

class SceneBeforeOpen : public SurfaceTest, public ::testing::WithParamInterface<BeforeOpenCase> {
  protected:
    void *Place(void *surface, void *picture, int32_t x, int32_t y) {
        switch (GetParam().how) {
            case Before::NewSprite:
                return NewSprite(surface, picture, x, y);
            case Before::Attach:
            case Before::ImageAfterAttach: {
                void *sprite = ProgramSprite();
                host->Set(sprite, "X", x);
                host->Set(sprite, "Y", y);
                if (GetParam().how == Before::Attach) host->Set(sprite, "Image", picture);
                host->Call(surface, "Attach", {sprite});
                if (GetParam().how == Before::ImageAfterAttach) host->Set(sprite, "Image", picture);
                return sprite;
            }
        }
        return nullptr;
    }
};

// A program that builds its scene in the window's Open event, before the
// host opens the control: every sprite is drawn from the first frame, and
// the two that show one picture share one converted bitmap.
TEST_P(SceneBeforeOpen, IsDrawnOnceTheControlOpens) {
    void *surface = PlaceSurface();
    void *red = SolidPicture(20, 20, kRed);
    void *a = Place(surface, red, 10, 10);
    void *b = Place(surface, red, 100, 10);
    host->OpenControl(surface);
    host->Call(surface, "Update");
    EXPECT_EQ(host->WindowSurface(window).Pixel(15, 15), kRed);
    EXPECT_EQ(host->WindowSurface(window).Pixel(105, 15), kRed);
    EXPECT_NE(SpriteOf(a)->bitmap, nullptr);
    EXPECT_EQ(SpriteOf(a)->bitmap, SpriteOf(b)->bitmap);
    const kestrune::PtrArray &cache = Data(surface)->imageCache;
    ASSERT_EQ(cache.count, 1u) << "the picture is converted once";
    EXPECT_EQ(static_cast<kestrune::ImageCacheEntry *>(cache[0])->refCount, 2);
}

INSTANTIATE_TEST_SUITE_P(Ways, SceneBeforeOpen, ::testing::ValuesIn(beforeOpenCases), CaseName());

// At design time nothing is converted, before or after the open.
class DesignTime : public SurfaceTest {
  protected:
    emulator::HostOptions Options() override { return {.runtime = false}; }
};

TEST_F(DesignTime, SpritesGetNoBitmapAtTheOpen) {
    void *surface = PlaceSurface();
    void *sprite = NewSprite(surface, SolidPicture(20, 20, kRed), 10, 10);
    host->OpenControl(surface);
    EXPECT_EQ(SpriteOf(sprite)->bitmap, nullptr);
    EXPECT_EQ(Data(surface)->imageCache.count, 0u);
}

// A game that changes the surface on every frame of a long Run.  What each
// change replaces may still be in use further up the stack while the
// handler runs, but not once the pass is over: the GDI objects and the
// parked objects stay flat over ten thousand frames.
enum class EveryFrame { Backdrop, Depth, Size };

struct LongRunCase {
    const char *name;
    EveryFrame change;
};

const LongRunCase longRunCases[] = {
    {"Backdrop", EveryFrame::Backdrop},
    {"Depth", EveryFrame::Depth},
    {"SizeWithUpdate", EveryFrame::Size},
};

class LongRun : public SurfaceTest, public ::testing::WithParamInterface<LongRunCase> {};

TEST_P(LongRun, ReplacedObjectsDoNotPileUp) {
    namespace platform_control = emulator::platform_control;
    void *surface = MakeSurface({0, 0, 64, 64});
    host->Set(surface, "ClickToStop", false);
    NewSprite(surface, SolidPicture(8, 8, kRed), 4, 4);
    void *backdrops[] = {SolidPicture(64, 64, kGreen), SolidPicture(64, 64, kBlue)};
    constexpr int kFrames = 10000;
    constexpr int kSettled = 100;
    int frames = 0;
    int bitmapsSettled = 0;
    int contextsSettled = 0;
    int mostBitmaps = 0;
    int mostContexts = 0;
    uint32_t mostParked = 0;
    bool inUpdate = false;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        if (inUpdate) return intptr_t{0};
        ++frames;
        // What the last pass left, before this frame replaces anything.
        mostParked = std::max(mostParked, Data(surface)->deferredCount);
        if (frames == kSettled) {
            bitmapsSettled = platform_control::LiveBitmaps();
            contextsSettled = platform_control::LiveDeviceContexts();
        } else if (frames > kSettled) {
            mostBitmaps = std::max(mostBitmaps, platform_control::LiveBitmaps());
            mostContexts = std::max(mostContexts, platform_control::LiveDeviceContexts());
        }
        switch (GetParam().change) {
            case EveryFrame::Backdrop:
                host->Set(surface, "Backdrop", backdrops[frames % 2]);
                break;
            case EveryFrame::Depth:
                host->Set(surface, "Depth", int32_t{frames % 2 == 0 ? 8 : 32});
                break;
            case EveryFrame::Size:
                host->Set(surface, "SurfaceWidth", int32_t{frames % 2 == 0 ? 64 : 48});
                inUpdate = true;
                host->Call(surface, "Update");
                inUpdate = false;
                break;
        }
        if (frames == kFrames) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    ASSERT_EQ(frames, kFrames);
    EXPECT_EQ(mostParked, 0u) << "every pass ends with nothing parked";
    EXPECT_LE(mostBitmaps, bitmapsSettled + 3) << "bitmaps pile up";
    EXPECT_LE(mostContexts, contextsSettled + 3) << "device contexts pile up";
}

INSTANTIATE_TEST_SUITE_P(Changes, LongRun, ::testing::ValuesIn(longRunCases), CaseName());

// A host that takes no reference of its own while it calls in: the control
// lives by its window's reference alone, which the close gives back.  Closed
// from program code under one of the surface's own calls, the control must
// outlive that call (the suite runs under AddressSanitizer as well): the
// outermost call holds it and lets it go after the put-off release.
enum class Under { RunNextFrame, UpdateNextFrame, PaintPaintTile, ScrollPaintTile, DepthPaintTile };

struct FreedUnderCallCase {
    const char *name;
    Under under;
};

const FreedUnderCallCase freedUnderCallCases[] = {
    {"RunFromNextFrame", Under::RunNextFrame},     {"UpdateFromNextFrame", Under::UpdateNextFrame},
    {"PaintFromPaintTile", Under::PaintPaintTile}, {"ScrollFromPaintTile", Under::ScrollPaintTile},
    {"DepthFromPaintTile", Under::DepthPaintTile},
};

class HostHoldingNothing : public SurfaceTest,
                           public ::testing::WithParamInterface<FreedUnderCallCase> {
  protected:
    emulator::HostOptions Options() override { return {.holdsInstancesDuringCalls = false}; }
};

TEST_P(HostHoldingNothing, ControlClosedUnderItsOwnCallOutlivesTheCall) {
    void *surface = MakeSurface();
    NewSprite(surface, SolidPicture(20, 20, kRed), 10, 10);
    const Under under = GetParam().under;
    const bool buffersFirst = under != Under::PaintPaintTile;
    if (buffersFirst) host->Call(surface, "Update");
    bool closed = false;
    int pluginRefsAtClose = 0;
    auto closeOnce = [&] {
        if (closed) return;
        closed = true;
        host->CloseControl(surface);
        pluginRefsAtClose = host->ledger().Find(surface)->pluginRefs;
    };
    const char *event =
        under == Under::RunNextFrame || under == Under::UpdateNextFrame ? "NextFrame" : "PaintTile";
    host->SetHandler(surface, event, [&](void *, EventArgs) {
        closeOnce();
        return intptr_t{0};
    });
    switch (under) {
        case Under::RunNextFrame:
            host->Call(surface, "Run");
            break;
        case Under::UpdateNextFrame:
            host->Call(surface, "Update");
            break;
        case Under::PaintPaintTile:
            host->PaintControl(surface);
            break;
        case Under::ScrollPaintTile:
            host->Call(surface, "Scroll", {int32_t{640}, int32_t{0}});
            break;
        case Under::DepthPaintTile:
            host->Set(surface, "Depth", int32_t{32});
            break;
    }
    ASSERT_TRUE(closed);
    EXPECT_GE(pluginRefsAtClose, 1) << "the surface's own call holds its control";
    EXPECT_FALSE(host->ledger().IsLive(surface)) << "and lets it go when it returns";
}

INSTANTIATE_TEST_SUITE_P(Calls, HostHoldingNothing, ::testing::ValuesIn(freedUnderCallCases),
                         CaseName());

}  // namespace
}  // namespace surface_test
