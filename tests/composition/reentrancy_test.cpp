// PaintTile handlers that call back into the surface while its tiles are
// being rendered: whatever they do, nothing crashes, nothing is read from a
// freed buffer (the sanitizer build watches), every reference comes back
// (the fixture's ledger check), and the surface keeps working.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/composition/composition_fixture.h"

namespace composition_test {
namespace {

struct ReentryCase {
    const char *name;
    // What the handler does on its `call`-th event (counting from 1) for
    // the surface; `test` gives access to the host.
    std::function<void(CompositionTest &test, void *surface, int call, int32_t tx, int32_t ty)> act;
    bool closesControl = false;
};

class ReentrancyTest : public CompositionTest, public testing::WithParamInterface<ReentryCase> {
  public:
    // Exposed for the cases' actions.
    emulator::Host &Host() { return *host; }
    void *Picture(Rgb colour) { return SolidPicture(20, 20, colour); }
    std::vector<void *> sprites;
};

ReentrancyTest &AsFixture(CompositionTest &test) {
    return static_cast<ReentrancyTest &>(test);
}

const ReentryCase kReentries[] = {
    {"TogglesDepthEveryTime",
     [](CompositionTest &test, void *surface, int call, int32_t, int32_t) {
         AsFixture(test).Host().Set(surface, "Depth", int32_t{call % 2 == 0 ? 8 : 16});
     }},
    {"SetsANewBackdrop",
     [](CompositionTest &test, void *surface, int call, int32_t, int32_t) {
         if (call % 5 == 1) {
             AsFixture(test).Host().Set(surface, "Backdrop", AsFixture(test).Picture(kGreen));
         }
     }},
    {"ScrollsEveryTime",
     [](CompositionTest &test, void *surface, int call, int32_t, int32_t) {
         AsFixture(test).Host().Call(surface, "Scroll",
                                     {int32_t{call % 2 == 0 ? 70 : -130}, int32_t{65}});
     }},
    {"RepaintsItsNeighbour",
     [](CompositionTest &test, void *surface, int, int32_t tx, int32_t ty) {
         AsFixture(test).Host().Call(surface, "PaintTile", {tx + 1, ty});
     }},
    {"ComposesAFrame", [](CompositionTest &test, void *surface, int, int32_t,
                          int32_t) { AsFixture(test).Host().Call(surface, "Update"); }},
    {"PaintsTheControl", [](CompositionTest &test, void *surface, int, int32_t,
                            int32_t) { AsFixture(test).Host().PaintControl(surface); }},
    {"ClosesAndMakesSprites",
     [](CompositionTest &test, void *surface, int call, int32_t, int32_t) {
         ReentrancyTest &fixture = AsFixture(test);
         if (!fixture.sprites.empty() && call % 3 == 0) {
             fixture.Host().Call(fixture.sprites.back(), "Close");
             fixture.Host().Release(fixture.sprites.back());
             fixture.sprites.pop_back();
         } else {
             Value made = fixture.Host().Call(
                 surface, "NewSprite",
                 {fixture.Picture(kRed), int32_t{call * 7 % 300}, int32_t{call * 11 % 200}});
             if (std::holds_alternative<void *>(made)) {
                 fixture.sprites.push_back(std::get<void *>(made));
             }
         }
     }},
    {"ResizesTheControl",
     [](CompositionTest &test, void *surface, int call, int32_t, int32_t) {
         AsFixture(test).Host().MoveControl(
             surface, {0, 0, static_cast<int16_t>(100 + call % 50), static_cast<int16_t>(200)});
         AsFixture(test).Host().Call(surface, "Update");
     }},
    {"ClosesTheControl",
     [](CompositionTest &test, void *surface, int call, int32_t, int32_t) {
         if (call == 3) AsFixture(test).Host().CloseControl(surface);
     },
     true},
};

TEST_P(ReentrancyTest, HandlerCallingBackIsSafe) {
    const ReentryCase &row = GetParam();
    void *surface = PlaceSurface();
    int calls = 0;
    host->SetHandler(surface, "PaintTile", [&](void *, EventArgs args) {
        // Bounded, so that a case that keeps raising events still ends.
        if (++calls <= 400) {
            row.act(*this, surface, calls, static_cast<int32_t>(args[1]),
                    static_cast<int32_t>(args[2]));
        }
        return intptr_t{0};
    });
    host->OpenControl(surface);
    NewSprite(surface, SolidPicture(30, 30, kBlue), 50, 50);
    Update(surface);
    Scroll(surface, 65, 65);
    Scroll(surface, -200, -10);
    host->Call(surface, "PaintTile", {int32_t{1}, int32_t{1}});
    Update(surface);
    host->PaintControl(surface);
    EXPECT_GT(calls, 0);
    if (!row.closesControl) {
        const SurfaceData *data = Data(surface);
        EXPECT_GE(data->tileOriginX, 0);
        EXPECT_LE(data->tileOriginX, 128);
        EXPECT_GE(data->tileOriginY, 0);
        EXPECT_LE(data->tileOriginY, 128);
    }
    for (void *sprite : sprites) host->Release(sprite);
    sprites.clear();
}

INSTANTIATE_TEST_SUITE_P(Handlers, ReentrancyTest, testing::ValuesIn(kReentries), CaseName());

// A handler that calls back on the first tile of the first build, and
// then only paints: once the Update that built the buffers has composed its
// frame, the window shows the whole view, although a frame composed inside
// the handler had copied the half-built one and cleared every cell, and a
// scroll inside it had moved the tile buffer under the tile being painted.
struct FirstBuildCase {
    const char *name;
    std::function<void(emulator::Host &host, void *surface)> act;
};

const FirstBuildCase kFirstBuildReentries[] = {
    {"ComposesAFrame", [](emulator::Host &host, void *surface) { host.Call(surface, "Update"); }},
    {"ScrollsByMoreThanATile",
     [](emulator::Host &host, void *surface) {
         host.Call(surface, "Scroll", {int32_t{65}, int32_t{-70}});
     }},
    {"ScrollsUpByATile",
     [](emulator::Host &host, void *surface) {
         host.Call(surface, "Scroll", {int32_t{0}, int32_t{-65}});
     }},
    {"SetsTheDepth",
     [](emulator::Host &host, void *surface) { host.Set(surface, "Depth", int32_t{16}); }},
    {"RepaintsATileInView",
     [](emulator::Host &host, void *surface) {
         host.Call(surface, "PaintTile", {int32_t{1}, int32_t{0}});
     }},
};

class FirstBuildReentryTest : public CompositionTest,
                              public testing::WithParamInterface<FirstBuildCase> {
  protected:
    // Opens a surface whose PaintTile handler paints TileMarkings and, in
    // the first tile it paints while armed, makes the case's call; puts a
    // sprite on it and composes a frame.
    void BuildScene(bool armedForTheBuild) {
        surface_ = PlaceSurface();
        armed_ = armedForTheBuild;
        HandlePaintTile(surface_, TileMarkings, [this] {
            if (std::exchange(armed_, false)) GetParam().act(*host, surface_);
        });
        host->OpenControl(surface_);
        sprite_ = NewSprite(surface_, SolidPicture(30, 30, kBlue), 50, 50);
        Update(surface_);
    }

    void *surface_ = nullptr;
    void *sprite_ = nullptr;
    bool armed_ = false;
};

TEST_P(FirstBuildReentryTest, WindowShowsTheWholeViewAfterTheFrame) {
    BuildScene(true);
    EXPECT_EQ(MatchesScene(surface_, {sprite_}, GetParam().name), "");
}

// The same calls from the handler of the first tile that a scroll brings
// in: once the scroll has composed its frame, the window shows the view at
// the scroll position that the handler left.
TEST_P(FirstBuildReentryTest, WindowShowsTheWholeViewAfterAScroll) {
    BuildScene(false);
    armed_ = true;
    Scroll(surface_, 65, 0);
    EXPECT_EQ(MatchesScene(surface_, {sprite_}, std::string(GetParam().name) + "_scroll"), "");
}

INSTANTIATE_TEST_SUITE_P(Handlers, FirstBuildReentryTest, testing::ValuesIn(kFirstBuildReentries),
                         CaseName());

// The handler closes the control on the very first tile of the first
// build: the build stops, and the rest of the frame touches nothing freed.
TEST_F(CompositionTest, ControlClosedByTheFirstTileOfItsBuild) {
    void *surface = PlaceSurface();
    int calls = 0;
    host->SetHandler(surface, "PaintTile", [&](void *, EventArgs) {
        if (++calls == 1) host->CloseControl(surface);
        return intptr_t{0};
    });
    host->OpenControl(surface);
    NewSprite(surface, SolidPicture(30, 30, kBlue), 50, 50);
    Update(surface);
    Scroll(surface, 10, 10);
    Update(surface);
    EXPECT_EQ(calls, 1);
}

// PaintTile is raised at most four handlers deep, counted over all surfaces:
// a surface first built from inside the fourth nested handler of another one
// gets its backdrop only, and the handler's painting once its tiles are
// rendered again from shallower code.
TEST_F(CompositionTest, SurfaceBuiltFourPaintTileHandlersDeepShowsItsBackdrop) {
    void *outer = PlaceSurface();
    void *inner = PlaceSurface({0, 256, 64, 320});
    host->Set(inner, "Backdrop", SolidPicture(64, 64, kGreen));
    int innerEvents = 0;
    host->SetHandler(inner, "PaintTile", [&](void *, EventArgs args) {
        ++innerEvents;
        host->GraphicsSurface(reinterpret_cast<void *>(args[0])).FillRect(0, 0, 64, 64, kRed);
        return intptr_t{0};
    });
    bool nesting = false;
    int depth = 0;
    int deepest = 0;
    host->SetHandler(outer, "PaintTile", [&](void *, EventArgs) {
        if (!nesting) return intptr_t{0};
        deepest = std::max(deepest, ++depth);
        if (depth < 4) {
            RepaintTile(outer, 0, 0);
        } else {
            Update(inner);
            EXPECT_EQ(ViewPixel(inner, 10, 10), kGreen);
        }
        --depth;
        return intptr_t{0};
    });
    host->OpenControl(outer);
    host->OpenControl(inner);
    Update(outer);
    ASSERT_EQ(Data(inner)->tileBuffer, nullptr);
    nesting = true;
    RepaintTile(outer, 0, 0);
    nesting = false;
    EXPECT_EQ(deepest, 4);
    EXPECT_EQ(innerEvents, 0);
    ASSERT_NE(Data(inner)->tileBuffer, nullptr);
    Update(inner);
    EXPECT_EQ(ViewPixel(inner, 10, 10), kGreen);
    RepaintTile(inner, 0, 0);
    Update(inner);
    EXPECT_EQ(innerEvents, 1);
    EXPECT_EQ(ViewPixel(inner, 10, 10), kRed);
}

// A tile whose handler scrolled the tiles under it is rendered again, with
// the tile now at its old place, as if from inside that handler: after a
// scroll from the third nested handler, the strip it brings in is raised
// four handlers deep, and so are the two renders that follow, from which a
// tile asked for is not raised any more.
TEST_F(CompositionTest, TileRenderedAgainAfterItsScrollCountsOneHandlerDeeper) {
    void *surface = PlaceSurface();
    // Each event as "tx,ty@depth".
    auto raised = [](int64_t tx, int64_t ty, int depth) {
        return std::to_string(tx) + "," + std::to_string(ty) + "@" + std::to_string(depth);
    };
    std::vector<std::string> afterScroll;
    bool nesting = false;
    bool scrolled = false;
    bool asked = false;
    int depth = 0;
    host->SetHandler(surface, "PaintTile", [&](void *, EventArgs args) {
        if (!nesting) return intptr_t{0};
        ++depth;
        if (scrolled) {
            afterScroll.push_back(
                raised(static_cast<int32_t>(args[1]), static_cast<int32_t>(args[2]), depth));
            if (depth == 3 && !std::exchange(asked, true)) RepaintTile(surface, 2, 2);
        } else if (depth < 3) {
            RepaintTile(surface, 0, 0);
        } else {
            scrolled = true;
            Scroll(surface, 0, -65);
        }
        --depth;
        return intptr_t{0};
    });
    host->OpenControl(surface);
    Update(surface);
    nesting = true;
    RepaintTile(surface, 0, 0);
    nesting = false;
    std::vector<std::string> expected;
    for (int32_t tx = -1; tx <= 5; ++tx) expected.push_back(raised(tx, -2, 4));
    for (int moved = 3; moved >= 1; --moved) {
        expected.push_back(raised(0, -1, moved));
        expected.push_back(raised(0, 0, moved));
    }
    EXPECT_TRUE(asked);
    EXPECT_EQ(afterScroll, expected);
}

}  // namespace
}  // namespace composition_test
