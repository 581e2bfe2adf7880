// Every call a program may make back into a running surface, from every place
// where its code runs inside the loop: the NextFrame, Collision and PaintTile
// handlers and a dispatched message.  Each case does its call once, in the
// second frame, and the loop then runs on to its fourth; the fixture's ledger
// check and AddressSanitizer catch whatever the call left dangling.
#include <functional>
#include <string>
#include <tuple>

#include "tests/surface/surface_fixture.h"

namespace surface_test {
namespace {

using surface_test::PrintTo;

const PlaceCase places[] = {
    {"InNextFrame", Place::NextFrame},
    {"InCollision", Place::Collision},
    {"InPaintTile", Place::PaintTile},
    {"InAMessage", Place::Message},
};

// What the call can reach.
struct Scene {
    emulator::Host &host;
    void *surface;
    void *otherSurface;
    void *s1;  // the later sprite of the colliding pair
    void *s2;
    void *loose;    // a sprite the program made, on no surface
    void *onOther;  // a sprite on the other surface
    void *picture;
};

enum class Effect { None, EndsTheLoop, ClosesTheControl };

struct ActionCase {
    const char *name;
    std::function<void(Scene &)> act;
    Effect effect = Effect::None;
};

const ActionCase actions[] = {
    {"Stop", [](Scene &s) { s.host.Call(s.surface, "Stop"); }, Effect::EndsTheLoop},
    {"Run", [](Scene &s) { s.host.Call(s.surface, "Run"); }},
    {"Update", [](Scene &s) { s.host.Call(s.surface, "Update"); }},
    {"CloseS1", [](Scene &s) { s.host.Call(s.s1, "Close"); }},
    {"CloseS2", [](Scene &s) { s.host.Call(s.s2, "Close"); }},
    {"AttachALooseSprite", [](Scene &s) { s.host.Call(s.surface, "Attach", {s.loose}); }},
    {"AttachFromTheOtherSurface", [](Scene &s) { s.host.Call(s.surface, "Attach", {s.onOther}); }},
    {"MoveS1ToTheOtherSurface", [](Scene &s) { s.host.Call(s.otherSurface, "Attach", {s.s1}); }},
    {
        "NewSprite",
        [](Scene &s) {
            Value made = s.host.Call(s.surface, "NewSprite", {s.picture, int32_t{15}, int32_t{15}});
            if (void *sprite = std::get<void *>(made)) {
                s.host.Set(sprite, "Group", int32_t{7});
                s.host.Release(sprite);
            }
        },
    },
    {"Depth", [](Scene &s) { s.host.Set(s.surface, "Depth", int32_t{16}); }},
    {"DepthZero", [](Scene &s) { s.host.Set(s.surface, "Depth", int32_t{0}); }},
    {"Backdrop", [](Scene &s) { s.host.Set(s.surface, "Backdrop", s.picture); }},
    {
        "BackdropNone",
        [](Scene &s) { s.host.Set(s.surface, "Backdrop", Value{static_cast<void *>(nullptr)}); },
    },
    {"Resize", [](Scene &s) { s.host.Set(s.surface, "SurfaceWidth", int32_t{300}); }},
    {"Scroll",
     [](Scene &s) {
         s.host.Call(s.surface, "Scroll", {int32_t{-150}, int32_t{70}});
     }},
    {"PaintTile",
     [](Scene &s) {
         s.host.Call(s.surface, "PaintTile", {int32_t{1}, int32_t{0}});
     }},
    {"Paint", [](Scene &s) { s.host.PaintControl(s.surface); }},
    {"S1ImageNone",
     [](Scene &s) { s.host.Set(s.s1, "Image", Value{static_cast<void *>(nullptr)}); }},
    {"S2GroupZero", [](Scene &s) { s.host.Set(s.s2, "Group", int32_t{0}); }},
    {"CloseTheOtherControl", [](Scene &s) { s.host.CloseControl(s.otherSurface); }},
    {"CloseTheControl", [](Scene &s) { s.host.CloseControl(s.surface); }, Effect::ClosesTheControl},
};

using Combination = std::tuple<PlaceCase, ActionCase>;

std::string CombinationName(const ::testing::TestParamInfo<Combination> &info) {
    return std::string(std::get<1>(info.param).name) + std::get<0>(info.param).name;
}

class Reentrancy : public SurfaceTest, public ::testing::WithParamInterface<Combination> {
  protected:
    const PlaceCase &place() { return std::get<0>(GetParam()); }
    const ActionCase &action() { return std::get<1>(GetParam()); }

    // Runs the action once, from its place, and counts how often.
    void ActOnce(Scene &scene) {
        if (acted) return;
        acted = true;
        action().act(scene);
    }
    bool acted = false;
};

TEST_P(Reentrancy, LeavesTheSurfaceSound) {
    void *surface = PlaceSurface();
    host->Retain(surface);
    programObjects.push_back(surface);
    host->SetHandler(surface, "Collision", [](void *, EventArgs) { return intptr_t{0}; });
    host->OpenControl(surface);
    void *otherSurface = MakeSurface({0, 260, 100, 320});
    host->Set(surface, "Backdrop", SolidPicture(64, 64, kGreen));
    void *s2 = NewSprite(surface, SolidPicture(20, 20, kBlue), 20, 20);
    void *s1 = NewSprite(surface, SolidPicture(20, 20, kRed), 10, 10);
    host->Set(s2, "Group", int32_t{2});
    host->Set(s1, "Group", int32_t{1});
    void *loose = ProgramSprite();
    host->Set(loose, "Image", SolidPicture(8, 8, kBlack));
    host->Set(loose, "Group", int32_t{3});
    void *onOther = NewSprite(otherSurface, SolidPicture(8, 8, kRed), 0, 0);
    Scene scene{*host, surface, otherSurface, s1, s2, loose, onOther, SolidPicture(32, 32, kBlue)};

    int frames = 0;
    const std::function<void()> act = [&] { ActOnce(scene); };
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        if (++frames == 2) ActFrom(surface, place().place, act);
        if (frames >= 4) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_TRUE(acted);
    // The program is done with its loose sprite.
    host->Call(loose, "Close");

    switch (action().effect) {
        case Effect::ClosesTheControl:
            EXPECT_EQ(frames, 2) << "the loop ended with the close";
            EXPECT_EQ(Data(surface)->closed, 1);
            return;
        case Effect::EndsTheLoop:
            EXPECT_EQ(frames, 2);
            break;
        case Effect::None:
            EXPECT_EQ(frames, 4);
            break;
    }
    EXPECT_EQ(Data(surface)->running, 0);
    EXPECT_EQ(Data(surface)->closed, 0);
    // Still a working surface: it composes and collides again, and the
    // fixture's close releases it cleanly.
    host->SetHandler(surface, "NextFrame", {});
    host->Call(surface, "Update");
}

INSTANTIATE_TEST_SUITE_P(Calls, Reentrancy,
                         ::testing::Combine(::testing::ValuesIn(places),
                                            ::testing::ValuesIn(actions)),
                         CombinationName);

}  // namespace
}  // namespace surface_test
