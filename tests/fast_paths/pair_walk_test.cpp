// The collision check by the grid against the check that tests every pair:
// two surfaces get the same seeded scene and the same program, one checked
// by the plain walk and one by the fast, and must raise the same events in
// the same order, frame after frame, while their Collision handlers move,
// regroup, re-picture, close and add sprites in the middle of the walk.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/fast_paths/linked_engine.h"
#include "tests/support/case_name.h"

namespace fast_paths_test {
namespace {

// What a handler may do to the scene after recording its event, each with
// its share of the events.
struct HandlerCase {
    const char *name;
    double moveApart;     // a random sprite jumps somewhere else
    double moveTogether;  // a random sprite jumps onto another one
    double closeOne;      // s1, s2 or a random sprite is closed
    double regroup;       // a random sprite gets a random group
    double repicture;     // a random sprite gets another picture
    double attach;        // a new sprite appears
    int16_t origin;       // where the scene stands: 32,760 wraps the rectangles
    int depth;
    // Past 256 the AVX2 walk finds a row's candidates through the grid
    // rather than by scanning every rectangle below the row.
    int sprites = 70;
};

using testing_support::PrintTo;

const HandlerCase kHandlerCases[] = {
    {"RecordsOnly", 0, 0, 0, 0, 0, 0, 0, 32},
    {"MovesSpritesApart", 0.3, 0, 0, 0, 0, 0, 0, 32},
    {"MovesSpritesTogether", 0, 0.3, 0, 0, 0, 0, 0, 32},
    {"ClosesSprites", 0, 0, 0.1, 0, 0, 0, 0, 32},
    {"Regroups", 0, 0, 0, 0.3, 0, 0, 0, 32},
    {"Repictures", 0, 0, 0, 0, 0.2, 0, 0, 16},
    {"AttachesSprites", 0, 0, 0, 0, 0, 0.05, 0, 8},
    {"Everything", 0.05, 0.05, 0.03, 0.05, 0.05, 0.02, 0, 32},
    {"SceneWrapsPast32767", 0.05, 0.05, 0, 0.05, 0, 0, 32700, 32},
    {"CrowdOfThreeHundred", 0.05, 0.05, 0, 0.05, 0.05, 0, 0, 32, 300},
    {"CrowdWrapsPast32767", 0.05, 0.05, 0.02, 0.05, 0.05, 0, 32700, 32, 300},
};

constexpr int kViewWidth = 220;
constexpr int kViewHeight = 160;
constexpr int kFrames = 25;

// One surface of the twins, and what its handler saw.
struct Side : TwinSurface {
    std::map<void *, int> indexOf;  // sprite instance to its place in `sprites`
    std::vector<std::pair<int, int>> events;
    const HandlerCase *row = nullptr;
};

// The fast walk's rows scan a row's pairs eight at a time with AVX2 (the
// last few of a row four at a time, then one by one; a row's candidates
// found by a scan of the rectangles up to 256 sprites, by the grid past
// that), or one at a time through the grid:
// each is held to the plain walk alone, and with every other fast path.
const std::vector<PathsCase> kWalks = CasesOf({kestrune::Step::PairWalk}, true);

class PairWalk : public ::testing::TestWithParam<std::tuple<HandlerCase, PathsCase>> {
  protected:
    void SetUp() override {
        const PathsCase &walk = std::get<1>(GetParam());
        if (!MachineRuns(walk)) GTEST_SKIP() << "the machine lacks the instructions";
        ASSERT_TRUE(TableChooses(walk));
    }
    void TearDown() override {
        for (Side &side : sides) side.Release();
    }

    void *NewSprite(Side &side, int32_t x, int32_t y) {
        emulator::Host &host = EngineHost();
        void *picture = nullptr;
        if (side.Draw(0, 9) > 0) {
            picture = side.pictures[static_cast<size_t>(side.Draw(0, 11))];
        }
        void *sprite = std::get<void *>(host.Call(side.control, "NewSprite", {picture, x, y}));
        host.Set(sprite, "Group", side.Draw(-1, 8));
        side.indexOf[sprite] = static_cast<int>(side.sprites.size());
        side.sprites.push_back(sprite);
        return sprite;
    }

    void *AnySprite(Side &side) {
        return side.sprites[static_cast<size_t>(
            side.Draw(0, static_cast<int32_t>(side.sprites.size()) - 1))];
    }

    // The program's Collision handler: note the pair, then perhaps change
    // the scene, drawing from the side's own sequence.
    void OnCollision(Side &side, void *s1, void *s2) {
        side.events.emplace_back(side.indexOf.at(s1), side.indexOf.at(s2));
        emulator::Host &host = EngineHost();
        std::uniform_real_distribution<double> share(0, 1);
        const HandlerCase &row = *side.row;
        const int16_t origin = row.origin;
        if (share(side.random) < row.moveApart) {
            void *sprite = AnySprite(side);
            host.Set(sprite, "X", int32_t{origin} + side.Draw(-100, 400));
            host.Set(sprite, "Y", side.Draw(-100, 400));
        }
        if (share(side.random) < row.moveTogether) {
            void *sprite = AnySprite(side);
            void *onto = AnySprite(side);
            host.Set(sprite, "X", host.GetInt(onto, "X") + side.Draw(-8, 8));
            host.Set(sprite, "Y", host.GetInt(onto, "Y") + side.Draw(-8, 8));
        }
        if (share(side.random) < row.closeOne) {
            const int32_t which = side.Draw(0, 2);
            host.Call(which == 0 ? s1 : which == 1 ? s2 : AnySprite(side), "Close");
        }
        if (share(side.random) < row.regroup) host.Set(AnySprite(side), "Group", side.Draw(-1, 3));
        if (share(side.random) < row.repicture) {
            host.Set(AnySprite(side), "Image",
                     side.pictures[static_cast<size_t>(side.Draw(0, 11))]);
        }
        // Capped, or a crowded scene would breed sprites faster than pairs.
        if (share(side.random) < row.attach && side.sprites.size() < 100) {
            NewSprite(side, int32_t{origin} + side.Draw(0, 200), side.Draw(0, 150));
        }
    }

    void Build(Side &side, const HandlerCase &row, const PathsCase *paths) {
        emulator::Host &host = EngineHost();
        side.paths = paths;
        side.row = &row;
        side.random.seed(2026);
        side.window = host.NewWindow(kViewWidth, kViewHeight);
        side.control =
            host.NewControl("SpriteSurface", side.window, HostRect{0, 0, kViewHeight, kViewWidth});
        host.SetHandler(side.control, "Collision", [this, &side](void *, emulator::EventArgs args) {
            OnCollision(side, reinterpret_cast<void *>(args[0]), reinterpret_cast<void *>(args[1]));
            return intptr_t{0};
        });
        host.OpenControl(side.control);
        host.Set(side.control, "Depth", int32_t{row.depth});
        std::mt19937 pictures(77);
        for (int k = 0; k < 12; ++k) {
            const int width = 2 + static_cast<int>(pictures() % 40);
            const int height = 2 + static_cast<int>(pictures() % 40);
            side.pictures.push_back(RandomPicture(pictures, width, height, k == 0 ? 1.0 : 0.35));
        }
        for (int k = 0; k < row.sprites; ++k) {
            NewSprite(side, int32_t{row.origin} + side.Draw(-20, 200), side.Draw(-20, 150));
        }
    }

    // One frame: every sprite jitters a little, then Update checks the
    // pairs (and composes).
    void Frame(Side &side) {
        emulator::Host &host = EngineHost();
        RunningPaths using_(side.paths);
        for (void *sprite : side.sprites) {
            host.Set(sprite, "X", host.GetInt(sprite, "X") + side.Draw(-3, 3));
            host.Set(sprite, "Y", host.GetInt(sprite, "Y") + side.Draw(-3, 3));
        }
        host.Call(side.control, "Update");
    }

    Side sides[2];
};

TEST_P(PairWalk, RaisesThePlainEventsInThePlainOrder) {
    const HandlerCase &row = std::get<0>(GetParam());
    Build(sides[0], row, nullptr);
    Build(sides[1], row, &std::get<1>(GetParam()));
    size_t total = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        Frame(sides[0]);
        Frame(sides[1]);
        ASSERT_EQ(sides[1].events, sides[0].events) << row.name << ", frame " << frame;
        total = sides[0].events.size();
    }
    EXPECT_GT(total, static_cast<size_t>(kFrames))
        << "a scene that collides too little proves little";
}

INSTANTIATE_TEST_SUITE_P(Handlers, PairWalk,
                         ::testing::Combine(::testing::ValuesIn(kHandlerCases),
                                            ::testing::ValuesIn(kWalks)),
                         testing_support::PairCaseName());

}  // namespace
}  // namespace fast_paths_test
