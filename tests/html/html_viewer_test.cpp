// HTMLViewerZQT: the placeholder on the window's pixels, the events it
// raises, the values it stores and the neutral answers it gives.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/html/morvane_fixture.h"

namespace morvane_test {
namespace {

// Every window here starts white and the placeholder draws in black, so an exact colour comparison
// decides whether a pixel was touched.
const emulator::Rgb kWhite{255, 255, 255};
const emulator::Rgb kBlack{0, 0, 0};

using Pixel = std::pair<int, int>;

// The pixels of a horizontal, vertical or 45-degree line from `from` towards
// `to`, without `to` itself, as LineTo draws it.
void AddLinePixels(Pixel from, Pixel to, std::set<Pixel> *pixels) {
    // Each step is the sign of the difference: -1, 0 or 1. The loop ends only on hitting `to`
    // exactly, so other slopes must not be passed in: from (0, 0) towards (4, 2) it would go
    // through (2, 2) and (4, 4) and miss the end.
    const int stepX = (to.first > from.first) - (to.first < from.first);
    const int stepY = (to.second > from.second) - (to.second < from.second);
    for (Pixel p = from; p != to; p = {p.first + stepX, p.second + stepY}) pixels->insert(p);
}

std::set<Pixel> PathPixels(const std::vector<Pixel> &path) {
    std::set<Pixel> pixels;
    // Each segment leaves out its end, which the next one starts with. Only the last point of the
    // path can be missing, so a path has to close or have passed that point before.
    for (size_t i = 1; i < path.size(); ++i) AddLinePixels(path[i - 1], path[i], &pixels);
    return pixels;
}

class ViewerTest : public MorvaneTest {
  protected:
    // A viewer in a white window, at design time unless told otherwise.
    void *PlaceViewer(HostRect bounds, bool runtime = false, int windowSize = 300) {
        Load(emulator::HostOptions{.runtime = runtime});
        window_ = host().NewWindow(windowSize, windowSize, kWhite);
        void *viewer = host().NewControl("HTMLViewerZQT", window_, bounds);
        EXPECT_NE(viewer, nullptr);
        return viewer;
    }

    void Remove(void *viewer) {
        host().CloseControl(viewer);
        host().Release(window_);
    }

    emulator::PixelSurface &Pixels() { return host().WindowSurface(window_); }

    // Scans the whole window, not just the control's bounds, so stray drawing is found too. Points
    // are (x, y), whereas HostRect lists top before left.
    std::set<Pixel> BlackPixels() {
        std::set<Pixel> black;
        emulator::PixelSurface &surface = Pixels();
        for (int y = 0; y < surface.height(); ++y) {
            for (int x = 0; x < surface.width(); ++x) {
                if (surface.Pixel(x, y) == kBlack) black.insert({x, y});
            }
        }
        return black;
    }

    // Stricter than an empty BlackPixels, as a pixel of any other colour counts as drawing.
    bool WindowIsBlank() {
        emulator::PixelSurface &surface = Pixels();
        for (int y = 0; y < surface.height(); ++y) {
            for (int x = 0; x < surface.width(); ++x) {
                if (!(surface.Pixel(x, y) == kWhite)) return false;
            }
        }
        return true;
    }

    // Set by PlaceViewer, or by a test that makes its own window, and released by Remove. Tests
    // that close the control themselves release it directly.
    void *window_ = nullptr;
};

// --- The placeholder -----------------------------------------------------------

TEST_F(ViewerTest, DesignTimePlaceholderIsTheCrossedOutlineOfTheArea) {
    // Top 20, left 10, bottom 220, right 210: a square of 200, so both diagonals run at exactly 45
    // degrees and their pixels are known. The last row and column are 219 and 209 because bottom
    // and right lie outside.
    void *viewer = PlaceViewer(HostRect{20, 10, 220, 210});
    host().PaintControl(viewer);
    // The outline comes first, back to (10, 20). From there one diagonal goes to (209, 219), the
    // right edge is retraced to (209, 20), and the other diagonal ends at (10, 219), a corner the
    // outline already supplied.
    const std::set<Pixel> expected = PathPixels(
        {{10, 20}, {209, 20}, {209, 219}, {10, 219}, {10, 20}, {209, 219}, {209, 20}, {10, 219}});
    EXPECT_EQ(BlackPixels(), expected);
    // Guards the expectation itself: the helpers must include the last row and column and exclude
    // the first ones beyond.
    EXPECT_TRUE(expected.count({209, 219}) && expected.count({10, 20}));
    EXPECT_FALSE(expected.count({210, 20}) || expected.count({10, 220}));
    Remove(viewer);
}

struct BoundsCase {
    const char *name;
    HostRect bounds;  // top, left, bottom, right
};

// Wide is 120 by 60 and Tall 40 by 120, so their diagonals are not at 45 degrees. The third case
// touches the far edges of the 300-pixel window, and in TwoByTwo the outline is all four pixels.
const BoundsCase kOutlineCases[] = {
    {"Wide", {5, 30, 65, 150}},
    {"Tall", {0, 0, 120, 40}},
    {"AgainstTheWindowEdge", {250, 250, 300, 300}},
    {"TwoByTwo", {40, 40, 42, 42}},
};

class ViewerOutlineTest : public ViewerTest, public ::testing::WithParamInterface<BoundsCase> {};

// Away from 45 degrees the diagonals' pixels are the line algorithm's
// business; the outline is exact, and everything lies inside the area.
TEST_P(ViewerOutlineTest, OutlineIsExactAndNothingLeavesTheArea) {
    const HostRect b = GetParam().bounds;
    void *viewer = PlaceViewer(b);
    host().PaintControl(viewer);
    const int right = b.right - 1;
    const int bottom = b.bottom - 1;
    std::set<Pixel> black = BlackPixels();
    for (const Pixel &p : PathPixels({{b.left, b.top},
                                      {right, b.top},
                                      {right, bottom},
                                      {b.left, bottom},
                                      {b.left, b.top}})) {
        EXPECT_TRUE(black.count(p)) << "outline pixel " << p.first << "," << p.second;
    }
    for (const Pixel &p : black) {
        EXPECT_TRUE(p.first >= b.left && p.first <= right && p.second >= b.top &&
                    p.second <= bottom)
            << "pixel " << p.first << "," << p.second << " outside the control";
    }
    // Both diagonals cross the middle rows, away from the corners where a
    // steep diagonal may still run along the outline.
    const int quarter = (bottom - b.top) / 4;
    // Wide has rows 5 to 64, so quarter is 14 and rows 20 to 49 are looked at. In TwoByTwo quarter
    // is 0 and the loop runs over no rows.
    for (int y = b.top + quarter + 1; y < bottom - quarter; ++y) {
        int inner = 0;
        // Leaves out the two outline columns. One pixel is enough below, because near the crossing
        // both diagonals can share it.
        for (int x = b.left + 1; x < right; ++x) inner += black.count({x, y}) ? 1 : 0;
        EXPECT_GE(inner, 1) << "row " << y;
    }
    Remove(viewer);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ViewerOutlineTest, ::testing::ValuesIn(kOutlineCases), CaseName{});

const BoundsCase kEmptyCases[] = {
    {"ZeroWidth", {20, 10, 220, 10}},
    {"ZeroHeight", {20, 10, 20, 210}},
    {"Inverted", {220, 210, 20, 10}},
};

class ViewerEmptyAreaTest : public ViewerTest, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(ViewerEmptyAreaTest, DrawsNothing) {
    void *viewer = PlaceViewer(GetParam().bounds);
    // Taking one off the far edges here gives a last column or row before the first: 9 against 10
    // for ZeroWidth. An outline through such corners would still mark pixels, so the area has to
    // be tested for emptiness first.
    host().PaintControl(viewer);
    EXPECT_TRUE(WindowIsBlank());
    Remove(viewer);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ViewerEmptyAreaTest, ::testing::ValuesIn(kEmptyCases), CaseName{});

TEST_F(ViewerTest, RunningProgramDrawsNothing) {
    void *viewer = PlaceViewer(HostRect{20, 10, 220, 210}, /*runtime=*/true);
    host().OpenControl(viewer);
    host().PaintControl(viewer);
    EXPECT_TRUE(WindowIsBlank());
    Remove(viewer);
}

TEST_F(ViewerTest, WithoutTheRuntimeQueryItCountsAsDesignTime) {
    // The host is running a program, but the viewer cannot find the function that would tell it
    // so. PlaceViewer takes no unresolved names, hence the setup by hand.
    Load(emulator::HostOptions{.runtime = true, .unresolved = {"TORVinRuntime"}});
    window_ = host().NewWindow(100, 100, kWhite);
    void *viewer = host().NewControl("HTMLViewerZQT", window_, HostRect{10, 10, 50, 50});
    int opened = 0;
    host().SetHandler(viewer, "Open", [&](void *, emulator::EventArgs) -> intptr_t {
        ++opened;
        return 0;
    });
    host().OpenControl(viewer);
    host().PaintControl(viewer);
    // Two separate signs of design time: no Open although a handler is set, and the placeholder on
    // the window.
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(WindowIsBlank());
    Remove(viewer);
}

// --- Events -----------------------------------------------------------------------

struct EventCase {
    const char *name;
    bool runtime;
    // Whether handlers for Open and Close are installed; without them the host counts no raise,
    // even in a running program.
    bool handled;
    int expectRaised;  // each of Open and Close
};

const EventCase kEventCases[] = {
    {"RunningProgramWithHandlers", true, true, 1},
    {"RunningProgramWithoutHandlers", true, false, 0},
    {"DesignTime", false, true, 0},
};

class ViewerEventTest : public ViewerTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(ViewerEventTest, OpenAndCloseAreRaisedOnlyInARunningProgram) {
    const EventCase &c = GetParam();
    void *viewer = PlaceViewer(HostRect{0, 0, 100, 100}, c.runtime);
    std::vector<std::string> calls;
    if (c.handled) {
        for (const char *event : {"Open", "Close"}) {
            // The event name is captured by value, because the loop variable is gone by the time
            // the handlers run. The list of calls is captured by reference and outlives the
            // control.
            host().SetHandler(viewer, event, [&, event](void *instance, emulator::EventArgs args) {
                EXPECT_EQ(instance, viewer);
                EXPECT_EQ(args.size(), 0u);
                calls.push_back(event);
                return intptr_t{0};
            });
        }
    }
    host().OpenControl(viewer);
    host().PaintControl(viewer);
    // Read while the control is still open; after CloseControl the recorded calls alone tell what
    // was raised.
    EXPECT_EQ(host().EventRaises(viewer, "Open"), c.expectRaised);
    EXPECT_EQ(host().EventRaises(viewer, "Close"), 0);
    host().CloseControl(viewer);  // the window lets the control go
    const std::vector<std::string> expected =
        c.expectRaised ? std::vector<std::string>{"Open", "Close"} : std::vector<std::string>{};
    EXPECT_EQ(calls, expected);
    host().Release(window_);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ViewerEventTest, ::testing::ValuesIn(kEventCases), CaseName{});

// The program's Open handler closes the control it is handed, from inside
// the open handler: Close is raised once, and nothing is touched afterwards.
TEST_F(ViewerTest, OpenHandlerThatClosesTheControlIsSafe) {
    void *viewer = PlaceViewer(HostRect{0, 0, 100, 100}, /*runtime=*/true);
    std::vector<std::string> calls;
    // Must be installed before OpenControl, since Close is raised from within the Open handler.
    host().SetHandler(viewer, "Close", [&](void *, emulator::EventArgs) {
        calls.push_back("Close");
        return intptr_t{0};
    });
    host().SetHandler(viewer, "Open", [&](void *instance, emulator::EventArgs) {
        // Recorded before the nested close, so the list shows Open first. Once CloseControl
        // returns, the handler leaves the instance alone, and so must the viewer's own open code
        // when control comes back to it.
        calls.push_back("Open");
        host().PaintControl(instance);
        host().CloseControl(instance);
        return intptr_t{0};
    });
    host().OpenControl(viewer);
    EXPECT_EQ(calls, (std::vector<std::string>{"Open", "Close"}));
    EXPECT_TRUE(WindowIsBlank());
    host().CloseControl(viewer);  // already closed: the host ignores it
    EXPECT_EQ(calls.size(), 2u);
    host().Release(window_);
}

// --- Stored values ----------------------------------------------------------------

// The seven stored values, as the host reads them directly.
struct StoredValues {
    // The defaults are those of a new viewer, so StoredValues{} serves as the expected start
    // state. For the scroll bars 2 is automatic, while the setter cases use 0 for on and 1 for
    // off.
    int32_t scollbarH = 2;
    int32_t scollbarV = 2;
    bool drawborder = false;
    bool growboxCutOut = false;
    bool callWasURLVisited = false;
    bool callNewURL = false;
    bool callURLtoFile = false;
};

StoredValues ReadStored(emulator::Host &host, void *viewer) {
    // Filled by position: two flags swapped here would still compile and be reported under each
    // other's name.
    return StoredValues{
        host.GetInt(viewer, "ScollbarH"),          host.GetInt(viewer, "ScollbarV"),
        host.GetBool(viewer, "Drawborder"),        host.GetBool(viewer, "GrowboxCutOut"),
        host.GetBool(viewer, "CallWasURLVisited"), host.GetBool(viewer, "CallNewURL"),
        host.GetBool(viewer, "CallURLtoFile")};
}

// One expectation per field, so a failure names it. A new stored value needs a line here, or its
// changes go unnoticed.
void ExpectStored(const StoredValues &actual, const StoredValues &expected) {
    EXPECT_EQ(actual.scollbarH, expected.scollbarH);
    EXPECT_EQ(actual.scollbarV, expected.scollbarV);
    EXPECT_EQ(actual.drawborder, expected.drawborder);
    EXPECT_EQ(actual.growboxCutOut, expected.growboxCutOut);
    EXPECT_EQ(actual.callWasURLVisited, expected.callWasURLVisited);
    EXPECT_EQ(actual.callNewURL, expected.callNewURL);
    EXPECT_EQ(actual.callURLtoFile, expected.callURLtoFile);
}

TEST_F(ViewerTest, NewViewerHasAutomaticScrollBarsAndEveryFlagOff) {
    void *viewer = PlaceViewer(HostRect{0, 0, 100, 100});
    ExpectStored(ReadStored(host(), viewer), StoredValues{});
    Remove(viewer);
}

struct SetterCase {
    const char *name;
    const char *property;
    Value value;
    void (*expect)(StoredValues &);  // what changes among the seven
};

// The values 7 and -5 are expected back unchanged: the setters store what they are given without a
// range check.
const SetterCase kSetterCases[] = {
    {"ScollbarHOn", "ScollbarH", int32_t{0}, [](StoredValues &v) { v.scollbarH = 0; }},
    {"ScollbarHOutOfRange", "ScollbarH", int32_t{7}, [](StoredValues &v) { v.scollbarH = 7; }},
    {"ScollbarVOff", "ScollbarV", int32_t{1}, [](StoredValues &v) { v.scollbarV = 1; }},
    {"ScollbarVNegative", "ScollbarV", int32_t{-5}, [](StoredValues &v) { v.scollbarV = -5; }},
    {"Drawborder", "Drawborder", true, [](StoredValues &v) { v.drawborder = true; }},
    {"GrowboxCutOut", "GrowboxCutOut", true, [](StoredValues &v) { v.growboxCutOut = true; }},
    {"CallWasURLVisited", "CallWasURLVisited", true,
     [](StoredValues &v) { v.callWasURLVisited = true; }},
    {"CallNewURL", "CallNewURL", true, [](StoredValues &v) { v.callNewURL = true; }},
    {"CallURLtoFile", "CallURLtoFile", true, [](StoredValues &v) { v.callURLtoFile = true; }},
};

class ViewerSetterTest : public ViewerTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(ViewerSetterTest, StoresTheValueInItsOwnFieldOnly) {
    const SetterCase &c = GetParam();
    void *viewer = PlaceViewer(HostRect{0, 0, 100, 100});
    EXPECT_TRUE(host().Set(viewer, c.property, c.value));
    // Begins as a new viewer and changes one field, so comparing all seven also catches a setter
    // that writes into a neighbour. For ScollbarHOutOfRange that is 7, 2 and five times false.
    StoredValues expected;
    c.expect(expected);
    ExpectStored(ReadStored(host(), viewer), expected);
    if (std::holds_alternative<bool>(c.value)) {  // and back off again
        host().Set(viewer, c.property, false);
        ExpectStored(ReadStored(host(), viewer), StoredValues{});
    }
    Remove(viewer);
}

INSTANTIATE_TEST_SUITE_P(Properties, ViewerSetterTest, ::testing::ValuesIn(kSetterCases),
                         CaseName{});

// --- Neutral answers ----------------------------------------------------------------

enum class Neutral { NoString, NoObject, Zero };

struct GetterCase {
    const char *name;
    Neutral answer;
};

const GetterCase kGetterCases[] = {
    {"BaseURL", Neutral::NoString}, {"RootURL", Neutral::NoString},  {"HTMLURL", Neutral::NoString},
    {"Title", Neutral::NoString},   {"HTMLFile", Neutral::NoObject}, {"BestWidth", Neutral::Zero},
    {"BestHeight", Neutral::Zero},
};

class ViewerGetterTest : public ViewerTest, public ::testing::WithParamInterface<GetterCase> {};

TEST_P(ViewerGetterTest, AnswersNeutrallyEvenAfterNavigationAndCannotBeAssigned) {
    const GetterCase &c = GetParam();
    void *viewer = PlaceViewer(HostRect{0, 0, 100, 100}, /*runtime=*/true);
    host().OpenControl(viewer);
    // Navigation comes first, so that an address or title kept from it would show in the getters.
    host().Call(viewer, "GoToURL", {Text("http://example.com/"), true});
    const Value assigned = c.answer == Neutral::Zero ? Value{int32_t{5}} : Value{Text("x")};
    EXPECT_FALSE(host().Set(viewer, c.name, assigned));
    Value value = host().Get(viewer, c.name);
    switch (c.answer) {
        case Neutral::NoString:
            EXPECT_EQ(TakeString(value), std::nullopt);
            break;
        case Neutral::NoObject:
            ASSERT_TRUE(std::holds_alternative<void *>(value));
            EXPECT_EQ(std::get<void *>(value), nullptr);
            break;
        case Neutral::Zero:
            ASSERT_TRUE(std::holds_alternative<int32_t>(value));
            EXPECT_EQ(std::get<int32_t>(value), 0);
            break;
    }
    Remove(viewer);
}

INSTANTIATE_TEST_SUITE_P(Properties, ViewerGetterTest, ::testing::ValuesIn(kGetterCases),
                         CaseName{});

TEST_F(ViewerTest, NavigationMethodsRaiseNothingWhateverTheSwitches) {
    void *viewer = PlaceViewer(HostRect{0, 0, 100, 100}, /*runtime=*/true);
    const char *const events[] = {"WasURLVisited", "NewURL", "URLtoFile", "GotFocus", "LostFocus"};
    // A raise without a handler is not counted, as the event cases show, so the zeros below mean
    // something only with handlers in place.
    for (const char *event : events) {
        host().SetHandler(viewer, event, [](void *, emulator::EventArgs) { return intptr_t{0}; });
    }
    // With the switches left off, the silence could be put down to them.
    for (const char *flag : {"CallWasURLVisited", "CallNewURL", "CallURLtoFile"}) {
        host().Set(viewer, flag, true);
    }
    void *item = host().NewFolderItem("/pages/a.html");
    host().OpenControl(viewer);
    host().Call(viewer, "ScrollTo", {int32_t{10}, int32_t{-20}});
    host().Call(viewer, "GoToFile", {item, true});
    host().Call(viewer, "GoToURL", {Text("http://example.com/"), true});
    host().Call(viewer, "GoToAnchor", {Text("top")});
    host().Call(viewer, "GoToString", {Text("<p>hello</p>"), false});
    for (const char *event : events) EXPECT_EQ(host().EventRaises(viewer, event), 0) << event;
    host().Release(item);
    Remove(viewer);
}

TEST_F(ViewerTest, DrawIntoAnswersMinusOneAndDrawsNothing) {
    void *viewer = PlaceViewer(HostRect{0, 0, 100, 100}, /*runtime=*/true);
    void *picture = host().NewPicture(32, 32);
    // A colour that is neither white nor black, so a background or a placeholder drawn over it
    // would show.
    host().PictureSurface(picture).Fill(emulator::Rgb{10, 20, 30});
    // The cast gives both elements the type void *, which the braced list needs. A null target
    // gets the same answer as a real picture.
    for (void *target : {picture, static_cast<void *>(nullptr)}) {
        Value result = host().Call(viewer, "DrawInto",
                                   {target, int32_t{0}, int32_t{0}, int32_t{32}, int32_t{32}});
        ASSERT_TRUE(std::holds_alternative<int32_t>(result));
        EXPECT_EQ(std::get<int32_t>(result), -1);
    }
    // In a 32 by 32 area the placeholder's first diagonal would run through (5, 5), so this one
    // pixel would reveal it. The extra parentheses keep the commas in the braces from splitting
    // the macro's arguments.
    EXPECT_EQ(host().PictureSurface(picture).Pixel(5, 5), (emulator::Rgb{10, 20, 30}));
    host().Release(picture);
    Remove(viewer);
}

}  // namespace
}  // namespace morvane_test
