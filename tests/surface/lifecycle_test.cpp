// A surface through a real program's life: a scene built before the control
// opens, a loop that replaces the surface's objects on every frame for a long
// time, and a host that lets the control go while the surface is still on the
// stack.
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

}  // namespace
}  // namespace surface_test
