/*
 * Pins the swarm scene: its starting bodies, their motion, the backdrop and the disc sprites. The
 * first suites call the plain functions with values that can be checked by hand. The last fixture
 * loads the real plug-in, lets SwarmScene build sprites on a SpriteSurface control, and compares
 * properties and window pixels with those same functions. There a scene is built, stepped or
 * painted, and closed before TearDown closes the control and releases the window.
 */
#include "player/swarm_definition.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/player/case_name.h"
#include "tests/support/plugin_host.h"

namespace swarm {
namespace {

TEST(SwarmDefinition, FirstBodiesArePinned) {
    // Worked out by hand from the generator; the benchmarks and every saved
    // picture of the swarm depend on these staying as they are.
    EXPECT_EQ(InitialSwarm(3),
              (std::vector<SwarmBody>{{119, 186, 2, -3}, {221, 16, -1, 2}, {568, 337, 1, 1}}));
}

// A body must depend on its index and not on the size of the swarm, so that runs with different
// sprite counts share their first bodies.
TEST(SwarmDefinition, AFewerSwarmIsTheStartOfALargerOne) {
    std::vector<SwarmBody> small = InitialSwarm(10);
    std::vector<SwarmBody> large = InitialSwarm(1000);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), large.begin()));
}

TEST(SwarmDefinition, StartsInsideTheViewMovingOnBothAxes) {
    std::set<int32_t> speeds;
    for (const SwarmBody &body : InitialSwarm(2000)) {
        ASSERT_GE(body.x, 0);
        ASSERT_LE(body.x, kMaxX);
        ASSERT_GE(body.y, 0);
        ASSERT_LE(body.y, kMaxY);
        speeds.insert(body.vx);
        speeds.insert(body.vy);
    }
    // Comparing the whole set proves two things: no body has a zero speed on either axis, and each
    // of the six speeds does occur among the 2000 bodies.
    EXPECT_EQ(speeds, (std::set<int32_t>{-3, -2, -1, 1, 2, 3}));
}

struct AxisCase {
    const char *name;
    // The limit is the largest position allowed, itself included.
    int32_t position, velocity, limit;
    int32_t expectedPosition, expectedVelocity;
};

class SwarmAxis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(SwarmAxis, StepsAndReflects) {
    // A copy, because StepSwarmAxis changes the position and velocity it is given in place.
    AxisCase c = GetParam();
    StepSwarmAxis(c.position, c.velocity, c.limit);
    EXPECT_EQ(c.position, c.expectedPosition);
    EXPECT_EQ(c.velocity, c.expectedVelocity);
}

// A position past an edge is mirrored back by the overshoot and the velocity changes sign. From 1
// at speed -3 the step reaches -2, which becomes 2 with speed 3; from 607 at speed 3 it reaches
// 610, two past 608, which becomes 606 with speed -3. Landing exactly on an edge keeps the
// velocity, so the turn comes on the next step.
INSTANTIATE_TEST_SUITE_P(
    Steps, SwarmAxis,
    ::testing::Values(AxisCase{"inside", 100, 3, 608, 103, 3},
                      AxisCase{"onto_zero_stays", 2, -2, 608, 0, -2},
                      AxisCase{"past_zero_reflects", 1, -3, 608, 2, 3},
                      AxisCase{"onto_the_limit_stays", 606, 2, 608, 608, 2},
                      AxisCase{"past_the_limit_reflects", 607, 3, 608, 606, -3},
                      AxisCase{"past_the_vertical_limit", 447, 2, 448, 447, -2}),
    player_testing::CaseName());

// Runs long enough for every body to reflect many times; even the slowest, at one pixel a frame,
// crosses the view repeatedly in 5000 frames.
TEST(SwarmDefinition, BodiesStayInsideTheViewForever) {
    std::vector<SwarmBody> bodies = InitialSwarm(200);
    for (int frame = 0; frame < 5000; ++frame) {
        for (SwarmBody &body : bodies) {
            StepSwarmBody(body);
            ASSERT_TRUE(body.x >= 0 && body.x <= kMaxX && body.y >= 0 && body.y <= kMaxY)
                << "frame " << frame;
        }
    }
}

struct PixelCase {
    const char *name;
    int u, v;
    emulator::Rgb expected;
};

class SwarmBackdrop : public ::testing::TestWithParam<PixelCase> {};

TEST_P(SwarmBackdrop, Pixel) {
    EXPECT_EQ(SwarmBackdropPixel(GetParam().u, GetParam().v), GetParam().expected);
}

// The expected colours follow 4u for red and 4v for green, with blue at 96 or 160 as the 8-pixel
// square is even or odd. At (7, 8) that gives 28 and 32, and squares 0 and 1 add up to an odd
// number, hence 160.
INSTANTIATE_TEST_SUITE_P(
    Pixels, SwarmBackdrop,
    ::testing::Values(PixelCase{"origin_even_square", 0, 0, {0, 0, 96}},
                      PixelCase{"next_square_across_is_odd", 8, 0, {32, 0, 160}},
                      PixelCase{"next_square_down_is_odd", 7, 8, {28, 32, 160}},
                      PixelCase{"diagonal_square_is_even", 8, 8, {32, 32, 96}},
                      PixelCase{"far_corner", 63, 63, {252, 252, 96}}),
    player_testing::CaseName());

TEST(SwarmDisc, CoversTheCentreAndNoCorner) {
    // Distances are taken in doubled coordinates, 2x - 31 and 2y - 31, which puts the centre
    // between pixels 15 and 16 without fractions.
    EXPECT_TRUE(SwarmDiscCovers(15, 15));
    EXPECT_TRUE(SwarmDiscCovers(16, 16));
    EXPECT_TRUE(SwarmDiscCovers(1, 15));   // (−29)² + (−1)² = 842
    EXPECT_FALSE(SwarmDiscCovers(0, 15));  // 31² + 1 = 962
    EXPECT_TRUE(SwarmDiscCovers(15, 31) == SwarmDiscCovers(15, 0));
    // The point (4, 4) is no corner of the square but still lies outside the disc: 23² + 23² =
    // 1058, more than the 962 already refused above.
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {4, 4}}) {
        EXPECT_FALSE(SwarmDiscCovers(x, y)) << x << "," << y;
    }
}

TEST(SwarmDisc, ColoursRepeatEveryEighthSprite) {
    EXPECT_EQ(SwarmDiscColour(0), (emulator::Rgb{255, 0, 0}));
    EXPECT_EQ(SwarmDiscColour(7), (emulator::Rgb{0, 0, 0}));
    EXPECT_EQ(SwarmDiscColour(8), SwarmDiscColour(0));
    // Sprite 13 takes the sixth colour, as 13 leaves 5 when divided by 8.
    EXPECT_EQ(SwarmDiscColour(13), (emulator::Rgb{0, 160, 160}));
}

// The scene on the real plug-in, the way the benchmarks use it.
class SwarmOnThePlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        host = testing_support::LoadPlugin(testing_support::KestrunePath());
        ASSERT_NE(host, nullptr);
        window = host->NewWindow(kViewWidth, kViewHeight);
        surface = host->NewControl("SpriteSurface", window, SwarmControlBounds());
        host->OpenControl(surface);
    }
    void TearDown() override {
        host->CloseControl(surface);
        host->Release(window);
        // Asked for only after the control is closed and the window released, so that anything
        // still held counts as a leak.
        EXPECT_EQ(host->LedgerReport({.sharedTilePicture = true}), "");
    }

    std::unique_ptr<emulator::Host> host;
    void *window = nullptr;
    void *surface = nullptr;
};

TEST_F(SwarmOnThePlugin, SpritesTakeTheirOrderAndPlaces) {
    SwarmScene scene(*host, surface, 20);
    scene.Build();
    ASSERT_EQ(scene.sprites().size(), 20u);
    EXPECT_EQ(host->GetInt(surface, "Depth"), kDepth);
    for (int i = 0; i < 20; ++i) {
        void *sprite = scene.sprites()[i];
        // Priority follows the index, which is what puts the last sprite on top in the next test.
        EXPECT_EQ(host->GetInt(sprite, "Priority"), i);
        EXPECT_EQ(host->GetInt(sprite, "X"), scene.bodies()[i].x);
        EXPECT_EQ(host->GetInt(sprite, "Y"), scene.bodies()[i].y);
    }
    // Step has to move the bodies and the sprites together, so both are read again afterwards.
    scene.Step();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(host->GetInt(scene.sprites()[i], "X"), scene.bodies()[i].x);
        EXPECT_EQ(host->GetInt(scene.sprites()[i], "Y"), scene.bodies()[i].y);
    }
    scene.Close();
}

TEST_F(SwarmOnThePlugin, TheWindowShowsTheTopDiscAndTheBackdrop) {
    SwarmScene scene(*host, surface, 50);
    scene.Build();
    host->PaintControl(surface);
    host->Call(surface, "Update");
    emulator::PixelSurface &pixels = host->WindowSurface(window);
    // The centre of the last sprite is drawn over everything else.
    const SwarmBody &top = scene.bodies().back();
    // Offset 16, 16 is one of the disc's centre pixels, and nothing can cover it because this
    // sprite is the topmost.
    EXPECT_EQ(pixels.Pixel(top.x + 16, top.y + 16), SwarmDiscColour(49));
    // A pixel that no disc covers shows the backdrop, tiled from the origin.
    for (int y = 0; y < kViewHeight; ++y) {
        for (int x = 0; x < kViewWidth; ++x) {
            bool covered = false;
            for (const SwarmBody &body : scene.bodies()) {
                int dx = x - body.x, dy = y - body.y;
                // The bounds come first so that SwarmDiscCovers is only asked about pixels within
                // the sprite's own square.
                if (dx >= 0 && dx < kSpriteSize && dy >= 0 && dy < kSpriteSize &&
                    SwarmDiscCovers(dx, dy)) {
                    covered = true;
                }
            }
            if (!covered) {
                // The backdrop tile is 64 pixels on a side, so the window pixel at x = 70 is
                // compared with tile column 6.
                ASSERT_EQ(pixels.Pixel(x, y), SwarmBackdropPixel(x % 64, y % 64)) << x << "," << y;
            }
        }
    }
    scene.Close();
}

}  // namespace
}  // namespace swarm
