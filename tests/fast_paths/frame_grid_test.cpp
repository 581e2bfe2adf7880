// Frames composed through the grids, and erasures taken from the tile
// buffer's first repeat, against frames composed by the plain passes: two
// surfaces get the same seeded scene and program (sprites that move, jump,
// change priority and picture, close and appear; scrolls and tile repaints,
// backdrops of several sizes, tiles that a handler installed after the
// first frame paints differently each), one composed by the plain passes
// and one by the fast, and
// after every step must show the same window, hold the same back buffer and
// leave every sprite with the same flags and drawn rectangle.  Before every
// step both back buffers and windows are scribbled over alike, so that a
// sprite erased or drawn on one side and not on the other leaves a
// difference behind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sprite/sprite.h"
#include "sprite/sprite_data.h"
#include "sprite/sprite_surface.h"
#include "sprite/surface_data.h"
#include "tests/fast_paths/linked_engine.h"
#include "tests/support/case_name.h"

namespace fast_paths_test {
namespace {

struct SceneCase {
    const char *name;
    int depth;
    int sprites;
    int spread;           // sprites stand within this many pixels of the view
    int32_t originX;      // world x of the scene
    int priorities;       // priorities drawn from 0 to this (ties when small)
    double scrollShare;   // of the steps that scroll
    double repaintShare;  // of the steps that repaint a tile
    // One sprite in this many does anything in a step (1: all may), so that
    // frames where most sprites stand still are composed as well as frames
    // where most move, which the fast paths tell apart.
    int activeOneIn = 1;
    int backdropWidth = 64;
    int backdropHeight = 64;
    // A PaintTile handler, installed once the scene is built, paints each
    // tile it is given differently, so that the tiles repeat no more.
    bool paintsTilesLater = false;
};

using testing_support::PrintTo;

const SceneCase kScenes[] = {
    {"Crowded32", 32, 120, 40, 0, 1000, 0.1, 0.1},
    {"Crowded16", 16, 120, 40, 0, 1000, 0.1, 0.1},
    {"Crowded8", 8, 120, 40, 0, 1000, 0.1, 0.1},
    {"TiedPriorities", 32, 80, 40, 0, 2, 0.1, 0.1},
    {"SpreadBeyondTheView", 32, 80, 400, 0, 50, 0.2, 0.05},
    {"NearTheWrap", 32, 60, 60, 32700, 20, 0.05, 0.05},
    {"NearTheNegativeWrap", 32, 60, 60, -32800, 20, 0.05, 0.05},
    {"SpreadPastTheGridsRange", 32, 80, 40000, 0, 50, 0.3, 0.05},
    {"CalmCrowd32", 32, 150, 40, 0, 1000, 0.02, 0.1, 25},
    {"CalmCrowd8", 8, 150, 40, 0, 1000, 0.02, 0.1, 25},
    {"CalmTiedPriorities", 32, 100, 40, 0, 2, 0.0, 0.2, 15},
    {"StillOverAnOddBackdrop", 32, 100, 40, 0, 50, 0.0, 0.0, 1, 50, 36},
    {"StillOverAnOddBackdrop8", 8, 100, 40, 0, 50, 0.0, 0.0, 1, 37, 64},
    {"StillOverAPixel16", 16, 100, 40, 0, 50, 0.0, 0.0, 1, 1, 1},
    {"TilesPaintedLater", 32, 100, 40, 0, 50, 0.1, 0.2, 1, 64, 64, true},
};

constexpr int kViewWidth = 300;
constexpr int kViewHeight = 200;
constexpr int kSteps = 40;

struct Side : TwinSurface {
    void *backdrop = nullptr;
};

// Each grid pass of the table alone, and all of them with every other fast
// path.
const std::vector<PathsCase> kPasses =
    CasesOf({kestrune::Step::DetachesUncover, kestrune::Step::ErasuresUncover,
             kestrune::Step::RedrawsByAsking, kestrune::Step::RedrawsOverGrid,
             kestrune::Step::ErasureSource},
            true);

class FrameGrid : public ::testing::TestWithParam<std::tuple<SceneCase, PathsCase>> {
  protected:
    void SetUp() override { ASSERT_TRUE(TableChooses(std::get<1>(GetParam()))); }
    void TearDown() override {
        for (Side &side : sides) {
            side.Release();
            EngineHost().Release(side.backdrop);
        }
    }

    void NewSprite(Side &side, const SceneCase &row) {
        emulator::Host &host = EngineHost();
        void *picture =
            side.Draw(0, 15) > 0 ? side.pictures[static_cast<size_t>(side.Draw(0, 9))] : nullptr;
        const int32_t x = row.originX + side.Draw(-row.spread, kViewWidth + row.spread);
        const int32_t y = side.Draw(-row.spread, kViewHeight + row.spread);
        void *sprite = std::get<void *>(host.Call(side.control, "NewSprite", {picture, x, y}));
        host.Set(sprite, "Priority", side.Draw(0, row.priorities));
        side.sprites.push_back(sprite);
    }

    void Build(Side &side, const SceneCase &row, const PathsCase *paths) {
        emulator::Host &host = EngineHost();
        RunningPaths using_(paths);
        side.paths = paths;
        side.random.seed(1999);
        side.window = host.NewWindow(kViewWidth + 20, kViewHeight + 20);
        side.control = host.NewControl("SpriteSurface", side.window,
                                       HostRect{10, 10, 10 + kViewHeight, 10 + kViewWidth});
        host.OpenControl(side.control);
        std::mt19937 pictures(55);
        side.backdrop = RandomPicture(pictures, row.backdropWidth, row.backdropHeight, 0.1);
        for (int k = 0; k < 10; ++k) {
            const int width = 1 + static_cast<int>(pictures() % 48);
            const int height = 1 + static_cast<int>(pictures() % 48);
            side.pictures.push_back(RandomPicture(pictures, width, height, 0.3));
        }
        host.Set(side.control, "Depth", int32_t{row.depth});
        host.Set(side.control, "Backdrop", side.backdrop);
        if (row.originX != 0) host.Call(side.control, "Scroll", {row.originX, int32_t{0}});
        for (int k = 0; k < row.sprites; ++k) NewSprite(side, row);
        host.Call(side.control, "Update");
        if (row.paintsTilesLater) {
            host.SetHandler(side.control, "PaintTile", [&host](void *, emulator::EventArgs args) {
                const auto tx = static_cast<int32_t>(args[1]);
                const auto ty = static_cast<int32_t>(args[2]);
                host.GraphicsSurface(reinterpret_cast<void *>(args[0]))
                    .FillRect((tx * 7) & 31, (ty * 13) & 31, 24, 16,
                              {static_cast<uint8_t>(tx * 40), static_cast<uint8_t>(ty * 70), 90});
                return intptr_t{0};
            });
        }
    }

    // Scribbles over the back buffer and the window, the same bytes on both
    // sides for the same seed.
    void Scribble(Side &side, uint32_t seed) {
        std::mt19937 scribble(seed);
        kestrune::SurfaceData *surface = kestrune::SurfaceOf(side.control);
        if (surface->backBuffer != nullptr) ScribbleOver(*surface->backBuffer, scribble);
        emulator::PixelSurface &window = EngineHost().WindowSurface(side.window);
        for (int y = 0; y < window.height(); ++y) {
            uint32_t *row = window.Row(y);
            for (int x = 0; x < window.width(); ++x) row[x] = scribble() & 0xFFFFFF;
        }
    }

    // One step of the program, drawn from the side's own sequence.
    void Step(Side &side, const SceneCase &row, uint32_t scribbleSeed) {
        emulator::Host &host = EngineHost();
        RunningPaths using_(side.paths);
        std::uniform_real_distribution<double> share(0, 1);
        for (void *sprite : side.sprites) {
            if (row.activeOneIn > 1 && side.Draw(0, row.activeOneIn - 1) != 0) continue;
            const int32_t kind = side.Draw(0, 19);
            if (kind < 8) {
                host.Set(sprite, "X", host.GetInt(sprite, "X") + side.Draw(-4, 4));
                host.Set(sprite, "Y", host.GetInt(sprite, "Y") + side.Draw(-4, 4));
            } else if (kind == 8) {
                host.Set(sprite, "X",
                         row.originX + side.Draw(-row.spread, kViewWidth + row.spread));
            } else if (kind == 9) {
                host.Set(sprite, "Priority", side.Draw(0, row.priorities));
            } else if (kind == 10 && side.Draw(0, 4) == 0) {
                host.Set(sprite, "Image", side.pictures[static_cast<size_t>(side.Draw(0, 9))]);
            } else if (kind == 11 && side.Draw(0, 9) == 0) {
                host.Call(sprite, "Close");
            }
        }
        if (side.Draw(0, 3 * row.activeOneIn) == 0) NewSprite(side, row);
        Scribble(side, scribbleSeed);
        if (share(side.random) < row.scrollShare) {
            host.Call(side.control, "Scroll", {side.Draw(-70, 70), side.Draw(-70, 70)});
        } else if (share(side.random) < row.repaintShare) {
            const int32_t tileX = (row.originX >> 6) + side.Draw(-1, 5);
            host.Call(side.control, "PaintTile", {tileX, side.Draw(-1, 4)});
            host.Call(side.control, "Update");
        } else {
            host.Call(side.control, "Update");
        }
    }

    // Everything a frame leaves behind, side by side.
    void ExpectSameState(const std::string &where) {
        const kestrune::SurfaceData *plain = kestrune::SurfaceOf(sides[0].control);
        const kestrune::SurfaceData *fast = kestrune::SurfaceOf(sides[1].control);
        ASSERT_EQ(StorageBytes(*fast->backBuffer), StorageBytes(*plain->backBuffer))
            << where << ": back buffer";
        ASSERT_TRUE(EngineHost()
                        .WindowSurface(sides[1].window)
                        .SamePixels(EngineHost().WindowSurface(sides[0].window)))
            << where << ": window";
        ASSERT_EQ(sides[0].sprites.size(), sides[1].sprites.size());
        for (size_t k = 0; k < sides[0].sprites.size(); ++k) {
            const kestrune::SpriteData &p = *kestrune::SpriteOf(sides[0].sprites[k]);
            const kestrune::SpriteData &f = *kestrune::SpriteOf(sides[1].sprites[k]);
            const std::string sprite = where + ", sprite " + std::to_string(k);
            ASSERT_EQ(f.x, p.x) << sprite;
            ASSERT_EQ(f.y, p.y) << sprite;
            ASSERT_EQ(f.drawnX, p.drawnX) << sprite;
            ASSERT_EQ(f.drawnY, p.drawnY) << sprite;
            ASSERT_EQ(f.drawnWidth, p.drawnWidth) << sprite;
            ASSERT_EQ(f.drawnHeight, p.drawnHeight) << sprite;
            ASSERT_EQ(f.changed, p.changed) << sprite;
            ASSERT_EQ(f.wasVisible, p.wasVisible) << sprite;
            ASSERT_EQ(f.visible, p.visible) << sprite;
            ASSERT_EQ(f.needsErase, p.needsErase) << sprite;
            ASSERT_EQ(f.needsDraw, p.needsDraw) << sprite;
        }
    }

    Side sides[2];
};

TEST_P(FrameGrid, ComposesThePlainFrames) {
    const SceneCase &row = std::get<0>(GetParam());
    Build(sides[0], row, nullptr);
    Build(sides[1], row, &std::get<1>(GetParam()));
    ExpectSameState(std::string(row.name) + ", built");
    std::mt19937 seeds(31337);
    for (int step = 0; step < kSteps; ++step) {
        const uint32_t scribbleSeed = seeds();
        Step(sides[0], row, scribbleSeed);
        Step(sides[1], row, scribbleSeed);
        ExpectSameState(std::string(row.name) + ", step " + std::to_string(step));
        if (HasFatalFailure()) return;
    }
}

// The repeat that erasures may take their pixels from is known after a fill
// of the whole buffer from the backdrop alone, and forgotten by whatever
// renders tiles after it: a scroll past the margin, a repaint, a handler
// that paints them.
TEST(TileRepeat, KnownOnlyWhileTheTilesAreTheBackdropAlone) {
    emulator::Host &host = EngineHost();
    TwinSurface side;
    side.window = host.NewWindow(kViewWidth, kViewHeight);
    side.control =
        host.NewControl("SpriteSurface", side.window, HostRect{0, 0, kViewHeight, kViewWidth});
    host.OpenControl(side.control);
    std::mt19937 random(7);
    side.pictures.push_back(RandomPicture(random, 50, 36, 0.1));
    host.Set(side.control, "Depth", int32_t{32});
    const kestrune::SurfaceData *surface = kestrune::SurfaceOf(side.control);
    auto repeat = [&] { return std::pair{surface->tileRepeatWidth, surface->tileRepeatHeight}; };
    host.Set(side.control, "Backdrop", side.pictures[0]);
    host.Call(side.control, "Update");  // the buffers are made
    EXPECT_EQ(repeat(), std::pair(50, 36));
    host.Call(side.control, "Scroll", {int32_t{1}, int32_t{0}});
    EXPECT_EQ(repeat(), std::pair(50, 36)) << "a scroll within the margin renders no tile";
    host.Call(side.control, "Scroll", {int32_t{100}, int32_t{0}});
    EXPECT_EQ(repeat(), std::pair(0, 0)) << "after a scroll that shifts the tiles";
    host.Set(side.control, "Backdrop", side.pictures[0]);
    EXPECT_EQ(repeat(), std::pair(50, 36)) << "filled again";
    host.Call(side.control, "PaintTile", {int32_t{1}, int32_t{1}});
    EXPECT_EQ(repeat(), std::pair(0, 0)) << "after a repaint";
    host.SetHandler(side.control, "PaintTile", [&host](void *, emulator::EventArgs args) {
        if (args[1] == 2) host.GraphicsSurface(reinterpret_cast<void *>(args[0])).Fill({1, 2, 3});
        return intptr_t{0};
    });
    host.Set(side.control, "Backdrop", side.pictures[0]);
    EXPECT_EQ(repeat(), std::pair(0, 0)) << "one column of tiles painted by the program";
    host.Set(side.control, "Backdrop", static_cast<void *>(nullptr));
    EXPECT_EQ(repeat(), std::pair(0, 0)) << "without a backdrop";
    side.Release();
}

INSTANTIATE_TEST_SUITE_P(Scenes, FrameGrid,
                         ::testing::Combine(::testing::ValuesIn(kScenes),
                                            ::testing::ValuesIn(kPasses)),
                         testing_support::PairCaseName());

}  // namespace
}  // namespace fast_paths_test
