// The binding of host callbacks as both plug-ins do it: while a callback has
// no address, every call that needs it asks the resolver again; once the
// resolver has answered, the address is kept, and the resolver is not asked
// again even when it would now answer none.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/plugin_host.h"

namespace host_test {
namespace {

using emulator::Host;
using emulator::Value;

// What a case's calls go to: an object, and the window of a control.
struct Scene {
    void *object = nullptr;
    void *window = nullptr;
};

// One plug-in call that needs one callback: `prepare` builds what the call
// needs once, `use` makes the call and tells whether it got what only the
// callback can give, handing back every reference it was given.
struct BindingCase {
    const char *name;
    const char *(*plugin)();
    const char *callback;
    std::function<Scene(Host &)> prepare;
    std::function<bool(Host &, void *)> use;
};

// Named, not dumped as bytes, when GoogleTest prints a case.
using testing_support::PrintTo;

// Kestrune's NewSprite makes its sprite through PluginNewInstance.
Scene OpenSurface(Host &host) {
    void *window = host.NewWindow(64, 64);
    void *surface = host.NewControl("SpriteSurface", window, HostRect{0, 0, 64, 64});
    host.OpenControl(surface);
    return Scene{surface, window};
}

bool NewSpriteMadeOne(Host &host, void *surface) {
    void *picture = host.NewPicture(8, 8);
    Value result = host.Call(surface, "NewSprite", {picture, int32_t{0}, int32_t{0}});
    host.Release(picture);
    void *sprite = std::holds_alternative<void *>(result) ? std::get<void *>(result) : nullptr;
    if (sprite == nullptr) return false;
    host.Call(sprite, "Close");
    host.Release(sprite);
    return true;
}

// Morvane's walks make their string through TORVBuildString.
Scene HistoryOfOne(Host &host) {
    void *history = host.NewInstance("HistoryZQT");
    HostString address = host.NewString("http://a.example/");
    HostString title = host.NewString("A");
    host.Call(history, "AddToHistory", {address, title});
    host.ReleaseString(address);
    host.ReleaseString(title);
    return Scene{history};
}

bool GoHomeAnsweredAString(Host &host, void *history) {
    Value result = host.Call(history, "GoHome");
    HostString address =
        std::holds_alternative<HostString>(result) ? std::get<HostString>(result) : nullptr;
    if (address == nullptr) return false;
    const bool same = Host::Text(address) == "http://a.example/";
    host.ReleaseString(address);
    return same;
}

const BindingCase kBindingCases[] = {
    {"KestruneNewSprite", testing_support::KestrunePath, "PluginNewInstance", OpenSurface,
     NewSpriteMadeOne},
    {"MorvaneGoHome", testing_support::MorvanePath, "TORVBuildString", HistoryOfOne,
     GoHomeAnsweredAString},
};

class LazyBindingTest : public ::testing::TestWithParam<BindingCase> {};

TEST_P(LazyBindingTest, MissingIsAskedForAgainAndFoundStaysCached) {
    const BindingCase &c = GetParam();
    std::unique_ptr<Host> host = testing_support::LoadPlugin(c.plugin());
    host->WithholdCallback(c.callback, true);
    const Scene scene = c.prepare(*host);
    void *object = scene.object;
    ASSERT_NE(object, nullptr);

    const int asksBefore = host->ResolverAsks(c.callback);
    for (int call = 1; call <= 3; ++call) {
        EXPECT_FALSE(c.use(*host, object)) << "call " << call << " without the callback";
        EXPECT_EQ(host->ResolverAsks(c.callback), asksBefore + call)
            << "a missing callback is asked for on every call";
    }

    host->WithholdCallback(c.callback, false);
    EXPECT_TRUE(c.use(*host, object)) << "the host has the callback now";
    const int asksWhenFound = host->ResolverAsks(c.callback);
    EXPECT_EQ(asksWhenFound, asksBefore + 4);

    host->WithholdCallback(c.callback, true);
    for (int call = 1; call <= 3; ++call) {
        EXPECT_TRUE(c.use(*host, object)) << "call " << call << ": the found address is kept";
    }
    EXPECT_EQ(host->ResolverAsks(c.callback), asksWhenFound) << "nobody asks again";

    if (scene.window != nullptr) {
        host->CloseControl(object);
        host->Release(scene.window);
    } else {
        host->Release(object);
    }
    EXPECT_EQ(host->LedgerReport({.sharedTilePicture = true}), "");
}

INSTANTIATE_TEST_SUITE_P(Callbacks, LazyBindingTest, ::testing::ValuesIn(kBindingCases),
                         testing_support::CaseName());

}  // namespace
}  // namespace host_test
