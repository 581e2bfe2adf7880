// The frame loop as a game drives it: a NextFrame handler plus a script of
// clock readings, posted messages, keys and clicks.  The manual clock makes
// each pass of the loop read one tick, so frame times are exact.
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/win32.h"
#include "tests/surface/surface_fixture.h"

namespace surface_test {
namespace {

using surface_test::PrintTo;

// Base for the loop tests below. Run doesn't return until something ends the loop, so a test
// arranges its ending beforehand: a Stop or Close from the NextFrame handler, a posted message, a
// quit or a click.
class FrameLoop : public SurfaceTest {
  protected:
    // Runs the loop until `frames` frames have started and records the tick
    // at which each did.  The handler's own clock reading comes one step
    // after the loop's, which shifts every frame alike.
    std::vector<uint32_t> FrameTicks(void *surface, int frames) {
        std::vector<uint32_t> ticks;
        // The handler refers to this call's locals, which stay alive while Run blocks below. Once
        // FrameTicks has returned, a test that runs the surface again needs a handler of its own.
        host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
            ticks.push_back(GetTickCount());
            // Stop is requested from inside the last wanted frame, so the vector ends up with
            // exactly `frames` entries: no further frame starts once that pass is over.
            if (static_cast<int>(ticks.size()) >= frames) host->Call(surface, "Stop");
            return intptr_t{0};
        });
        host->Call(surface, "Run");
        return ticks;
    }
    // Posts `count` messages; each counts itself when the loop dispatches it.
    void PostCountingMessages(int count) {
        // The lambda holds `this`, so a message must be dispatched while the fixture is alive.
        // Posting only queues it; `dispatched` stays unchanged until a pass of the loop takes it.
        for (int i = 0; i < count; ++i) host->PostToProgram([this] { ++dispatched; });
    }
    // Read inside NextFrame handlers to see how many passes have completed their message step, and
    // after Run to see whether the last pass did.
    int dispatched = 0;
};

// The expected intervals follow frameSpeed * 100000 / 6000 with the fraction dropped: 1 gives
// 16.67, hence 16, and 10 gives 166.67, hence 166. An interval of zero or less puts no wait
// between frames.
struct IntervalCase {
    const char *name;
    int32_t frameSpeed;
    uint32_t interval;  // milliseconds between frame starts
};

// A pass costs two ticks on this clock (the loop's reading and the
// handler's), so the shortest gap between frames is 2.
const IntervalCase intervalCases[] = {
    {"ZeroIsEveryPass", 0, 2},
    {"OneIs16", 1, 16},
    {"TwoIs33", 2, 33},
    {"ThreeIs50", 3, 50},
    {"FourIs66", 4, 66},
    {"FiveIs83", 5, 83},
    {"SixIs100", 6, 100},
    {"TenIs166", 10, 166},
    {"ThirtyIs500", 30, 500},
    {"SixtyIs1000", 60, 1000},
    {"NegativeIsEveryPass", -6, 2},
    {"LargestThatFits", 21474, 357900},
};

// Deriving from FrameLoop as well as the parameter interface lets a TEST_P body use FrameTicks and
// the host next to GetParam.
class FrameIntervals : public FrameLoop, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(FrameIntervals, FramesStartTheIntervalApart) {
    void *surface = MakeSurface();
    host->Set(surface, "FrameSpeed", GetParam().frameSpeed);
    // One tick per reading makes the gaps exact. At speed 0 the loop reads t, the handler t+1, the
    // loop t+2 and the handler t+3, so the handler's readings lie 2 apart. At speed 1 the passes
    // in between read a tick each until 16 have gone by.
    host->UseManualClock(1000000, 1);
    std::vector<uint32_t> ticks = FrameTicks(surface, 4);
    ASSERT_EQ(ticks.size(), 4u);
    for (size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i] - ticks[i - 1], GetParam().interval) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, FrameIntervals, ::testing::ValuesIn(intervalCases), CaseName());

// Kept apart from IntervalCase because these gaps are checked as a range: with a coarse clock a
// frame start can't land exactly on the interval.
struct OverflowCase {
    const char *name;
    int32_t frameSpeed;
    uint32_t interval;  // 0: a frame on every pass
};

// Beyond +-21474 the product with 100000 no longer fits 32 bits; the
// interval keeps following the formula instead of wrapping around.
const OverflowCase overflowCases[] = {
    {"JustBeyondTheLimit", 21475, 357916},
    {"Million", 1000000, 16666666},
    {"Largest", INT32_MAX, INT32_MAX},
    {"JustBelowTheNegativeLimit", -21475, 0},
    {"Smallest", INT32_MIN, 0},
};

// Same helpers as the exact tests, but with a clock whose step depends on the case, so that weeks
// of ticks pass quickly.
class FrameIntervalOverflow : public FrameLoop,
                              public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(FrameIntervalOverflow, IntervalGrowsWithFrameSpeedInsteadOfWrapping) {
    void *surface = MakeSurface();
    host->Set(surface, "FrameSpeed", GetParam().frameSpeed);
    // Large steps, so that a long interval passes in a few thousand passes.
    const uint32_t step = GetParam().interval > 1000000 ? 1000000 : 1000;
    // The start leaves room for the longest case: 0x10000000 is 268435456, and adding INT32_MAX
    // gives 2415919103, still below 2^32. The tick count therefore doesn't wrap here, and the wrap
    // is left to the FrameClockStart cases.
    host->UseManualClock(0x10000000, step);
    std::vector<uint32_t> ticks = FrameTicks(surface, 2);
    ASSERT_EQ(ticks.size(), 2u);
    uint32_t gap = ticks[1] - ticks[0];
    if (GetParam().interval == 0) {
        // Two readings per pass, the loop's and the handler's, so with a step of 1000 frames on
        // consecutive passes lie 2000 apart.
        EXPECT_EQ(gap, 2 * step) << "a frame on every pass";
    } else {
        EXPECT_GE(gap, GetParam().interval);
        // The loop notices the end of an interval at its next reading, so a frame may come late by
        // part of the clock's step. For 357916 and a step of 1000 the first multiple that is long
        // enough is 358000, well under the bound of 360916.
        EXPECT_LT(gap, GetParam().interval + 3 * step);
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, FrameIntervalOverflow, ::testing::ValuesIn(overflowCases),
                         CaseName());

// Here the starting tick count is the point of the case: close enough to the 32-bit wrap, or to
// zero, for deadline arithmetic to go round.
struct ClockStartCase {
    const char *name;
    int32_t frameSpeed;
    uint32_t start;     // the tick count when Run starts
    uint32_t interval;  // between frame starts, on a clock of one tick per reading
};

// A deadline of tick + interval would wrap here: near the tick count's own
// wrap it would make every pass a frame, and a negative interval just after
// the tick count starts would put the next frame weeks away.
const ClockStartCase clockStartCases[] = {
    {"SpeedSixAcrossTheWrap", 6, 0xFFFFFF80u, 100},
    {"SpeedSixtyAcrossTheWrap", 60, 0xFFFFFE00u, 1000},
    {"NegativeRightAfterStart", -6, 10, 2},
    {"NegativeBeyondTheLimitAfterStart", INT32_MIN, 10, 2},
};

class FrameClockStart : public FrameLoop, public ::testing::WithParamInterface<ClockStartCase> {};

TEST_P(FrameClockStart, IntervalHoldsWhereverTheTickCountStands) {
    void *surface = MakeSurface();
    host->Set(surface, "FrameSpeed", GetParam().frameSpeed);
    host->UseManualClock(GetParam().start, 1);
    std::vector<uint32_t> ticks = FrameTicks(surface, 4);
    ASSERT_EQ(ticks.size(), 4u);
    for (size_t i = 1; i < ticks.size(); ++i) {
        // Unsigned subtraction gives the true gap across the wrap as well: a frame at 0xFFFFFFF0
        // and the next at 0x54 differ by 100.
        EXPECT_EQ(ticks[i] - ticks[i - 1], GetParam().interval) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, FrameClockStart, ::testing::ValuesIn(clockStartCases), CaseName());

TEST_F(FrameLoop, SpeedSixStartsFramesAtLeast100MillisecondsApart) {
    void *surface = MakeSurface();
    host->Set(surface, "FrameSpeed", int32_t{6});
    // A step of 7 doesn't divide 100, so no reading falls exactly on the interval. The first that
    // is late enough comes after 15 steps, at 105, inside the range from 100 up to 114.
    host->UseManualClock(5000, 7);
    std::vector<uint32_t> ticks = FrameTicks(surface, 6);
    for (size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i] - ticks[i - 1], 100u);
        EXPECT_LT(ticks[i] - ticks[i - 1], 100u + 2 * 7) << "and no later than needed";
    }
}

TEST_F(FrameLoop, FrameSpeedIsReadOnceWhenRunStarts) {
    void *surface = MakeSurface();
    host->Set(surface, "FrameSpeed", int32_t{6});
    host->UseManualClock(5000, 1);
    std::vector<uint32_t> ticks;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        ticks.push_back(GetTickCount());
        // Changed during the first frame, while the loop is already running. Had the loop read the
        // property again, the later frames would come 2 ticks apart rather than 100.
        host->Set(surface, "FrameSpeed", int32_t{0});
        if (ticks.size() == 3) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[2] - ticks[1], 100u);
}

TEST_F(FrameLoop, FirstPassRunsAFrameWhateverTheClock) {
    void *surface = MakeSurface();
    host->Set(surface, "FrameSpeed", int32_t{60});
    host->UseManualClock(0, 0);  // stands still at 0
    // The counting message takes up the first pass's single dispatch, which pushes the Stop posted
    // below into a second pass. That second pass shows that no further frame starts while the
    // clock stands.
    PostCountingMessages(1);
    host->SetHandler(surface, "NextFrame", [](void *, EventArgs) { return intptr_t{0}; });
    host->PostToProgram([&] { host->Call(surface, "Stop"); });
    host->Call(surface, "Run");
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), 1) << "and none while the clock stands";
    // A new Run starts with its deadline at 0 again.
    host->PostToProgram([&] { host->Call(surface, "Stop"); });
    host->Call(surface, "Run");
    // The count runs on across both Runs, so 2 means one more frame. This time the Stop is the
    // only message, and the first pass dispatches it.
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), 2);
}

TEST_F(FrameLoop, EachPassDispatchesAtMostOneMessage) {
    void *surface = MakeSurface();
    PostCountingMessages(5);
    std::vector<int> seen;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        // Sampled before this pass takes its message, so the first frame sees 0. A loop that
        // drained the queue in one pass would show 5 at the second frame.
        seen.push_back(dispatched);
        if (seen.size() == 4) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    // Stop comes in the fourth frame, whose pass still dispatches message four. The fifth of the
    // posted messages isn't taken by this Run.
    EXPECT_EQ(dispatched, 4) << "the stopping pass still takes its message";
}

// A quit posted while the loop runs (the application's own PostQuitMessage,
// from a handler or a dispatched message) ends the loop, and the application
// still finds it in the queue, with its exit code, once Run has returned.
struct QuitCase {
    const char *name;
    bool fromMessage;  // posted by a dispatched message rather than NextFrame
};

const QuitCase quitCases[] = {{"FromNextFrame", false}, {"FromADispatchedMessage", true}};

// Runs one test body for both places a quit can come from; what is expected afterwards is the
// same.
class QuitInsideRun : public FrameLoop, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitInsideRun, EndsTheLoopAndIsLeftForTheApplication) {
    void *surface = MakeSurface();
    // With this off a click can't be what ends the loop, which leaves the quit as the cause.
    host->Set(surface, "ClickToStop", false);
    int frames = 0;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        ++frames;
        if (frames == 2) {
            if (GetParam().fromMessage) {
                // Queued in frame 2 and dispatched by a message step of the loop, so the quit
                // arises outside the handler. The loop may then need one more pass to meet it,
                // which is why up to 3 frames are accepted below.
                host->PostToProgram([] { PostQuitMessage(7); });
            } else {
                PostQuitMessage(7);
            }
        }
        // A loop that swallowed the quit would reach this.
        if (frames > 6) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_LE(frames, 3) << "the loop ended at the quit";
    EXPECT_EQ(Data(surface)->running, 0);
    MSG message{};
    // The fixture stands in for the application's own message loop here: it removes the quit, and
    // the second look further down must then find nothing, so the loop may not put it back twice.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "the quit was swallowed";
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u) << "with the application's exit code";
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "posted once";
}

INSTANTIATE_TEST_SUITE_P(Places, QuitInsideRun, ::testing::ValuesIn(quitCases), CaseName());

TEST_F(FrameLoop, StopInNextFrameFinishesThePass) {
    void *surface = MakeCollidingSurface();
    // The sprites cover 10 to 30 and 20 to 40 on both axes, so they overlap in the square from 20
    // to 30 and give the collision step one pair to report.
    void *a = NewSprite(surface, SolidPicture(20, 20, kRed), 10, 10);
    void *b = NewSprite(surface, SolidPicture(20, 20, kBlue), 20, 20);
    host->Set(a, "Group", int32_t{1});
    host->Set(b, "Group", int32_t{2});
    PostCountingMessages(1);
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), 1);
    EXPECT_EQ(collisions.size(), 1u) << "the frame's collision step ran";
    // (12, 12) lies inside the red sprite and outside the blue one, so the expected colour doesn't
    // depend on which is drawn on top.
    EXPECT_EQ(host->WindowSurface(window).Pixel(12, 12), kRed) << "and its composition";
    EXPECT_EQ(dispatched, 1) << "and the pass's message step";
}

TEST_F(FrameLoop, RunInsideTheLoopReturnsAtOnce) {
    void *surface = MakeSurface();
    int frames = 0;
    // Starts at -1 so that a nested Run that never returned to the handler's next line can't pass
    // for one that ran no frames.
    int nestedFrames = -1;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        ++frames;
        if (frames == 1) {
            host->Call(surface, "Run");
            // The nested call shares this handler, so frames of its own would have raised `frames`
            // above 1. A result of 0 means it came back without starting one.
            nestedFrames = frames - 1;
        }
        if (frames == 3) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_EQ(nestedFrames, 0);
    EXPECT_EQ(frames, 3) << "the outer loop went on";
}

TEST_F(FrameLoop, UpdateInsideTheLoopComposesAnExtraFrame) {
    void *surface = MakeSurface();
    void *sprite = NewSprite(surface, SolidPicture(10, 10, kRed), 0, 0);
    int frames = 0;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        // The test for the first frame also stops the recursion: the nested raise counts as frame
        // 2 and doesn't call Update again. The outer loop's next frame is then number 3, which
        // stops it.
        if (++frames == 1) {
            host->Set(sprite, "X", int32_t{100});
            host->Call(surface, "Update");  // raises NextFrame once more, nested
        }
        if (frames >= 3) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_EQ(frames, 3);
    // The sprite is 10 wide and now starts at X 100, so (105, 5) is red only if the move reached
    // the window.
    EXPECT_EQ(host->WindowSurface(window).Pixel(105, 5), kRed);
}

// The frame count tells what ended the loop: 1 means the click did, 5 means the handler's own stop
// did.
struct ClickCase {
    const char *name;
    bool clickToStop;
    bool mouseDown;
    int frames;  // frames until the loop ended
};

// The NextFrame handler stops the loop itself at the fifth frame.
const ClickCase clickCases[] = {
    {"ClickEndsTheLoop", true, true, 1},
    {"ClickIgnoredWhenOff", false, true, 5},
    {"NoClickRunsOn", true, false, 5},
};

class ClickToStop : public FrameLoop, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickToStop, LeftButtonEndsTheLoopOnlyWhenAsked) {
    void *surface = MakeSurface();
    host->Set(surface, "ClickToStop", GetParam().clickToStop);
    // The button is already down before Run starts, yet one frame is still expected, since the
    // click takes effect at the end of a pass and not before the first frame.
    host->SetMouseDown(GetParam().mouseDown);
    RunFrames(surface, 5);
    host->SetMouseDown(false);
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Clicks, ClickToStop, ::testing::ValuesIn(clickCases), CaseName());

TEST_F(FrameLoop, ClickDuringAFrameEndsTheLoopAtTheEndOfThatPass) {
    void *surface = MakeSurface();
    int frames = 0;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        // ClickToStop isn't set in this test, so it rests on a new surface heeding clicks by
        // default. The Stop at frame 10 keeps the test finite should the click go unnoticed.
        if (++frames == 3) host->SetMouseDown(true);
        if (frames == 10) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    host->SetMouseDown(false);
    EXPECT_EQ(frames, 3);
}

TEST_F(FrameLoop, CloseMethodEndsTheLoopAndReleasesNothing) {
    void *surface = MakeCollidingSurface();
    void *sprite = NewSprite(surface, SolidPicture(20, 20, kRed), 5, 5);
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        host->Call(surface, "Close");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), 1);
    const SurfaceData *data = Data(surface);
    EXPECT_EQ(data->running, 0);
    // The request to close has to be used up by the loop it ended; if it stayed pending, it could
    // carry over into the next Run.
    EXPECT_EQ(data->closePending, 0);
    EXPECT_NE(data->blitter, nullptr);
    EXPECT_NE(data->backBuffer, nullptr);
    EXPECT_NE(data->tileBuffer, nullptr);
    EXPECT_NE(data->collision, nullptr);
    EXPECT_EQ(SpriteOrder(surface), std::vector<void *>{sprite});
    EXPECT_NE(SpriteOf(sprite)->bitmap, nullptr);
    // And the surface runs again.
    host->Call(surface, "Run");
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), 2);
}

TEST_F(FrameLoop, StopOutsideTheLoopChangesNothing) {
    void *surface = MakeSurface();
    host->Call(surface, "Stop");
    host->Call(surface, "Close");
    EXPECT_EQ(Data(surface)->running, 0);
    // Had Stop or Close left a request behind while no loop was running, this Run would end before
    // its second frame.
    RunFrames(surface, 2);
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), 2);
}

TEST_F(FrameLoop, UpdateBeforeAnyPaintBuildsTheBuffersAndComposes) {
    void *surface = MakeSurface();
    NewSprite(surface, SolidPicture(10, 10, kRed), 30, 40);
    // Establishes the starting point: the back buffer doesn't exist yet, so finding one afterwards
    // shows that Update built it without a paint coming first.
    ASSERT_EQ(Data(surface)->backBuffer, nullptr);
    host->SetHandler(surface, "NextFrame", [](void *, EventArgs) { return intptr_t{0}; });
    host->Call(surface, "Update");
    EXPECT_NE(Data(surface)->backBuffer, nullptr);
    EXPECT_EQ(host->EventRaises(surface, "NextFrame"), 1);
    EXPECT_EQ(host->WindowSurface(window).Pixel(35, 45), kRed);
}

TEST_F(FrameLoop, RunBuildsTheBuffersOnceNotPerFrame) {
    void *surface = MakeSurface();
    host->SetHandler(surface, "PaintTile", [](void *, EventArgs) { return intptr_t{0}; });
    RunFrames(surface, 1);
    // PaintTile serves as a counter for building the tiles. The first Run has to raise it, and
    // five more frames in a second Run must add nothing.
    int afterFirstRun = host->EventRaises(surface, "PaintTile");
    EXPECT_GT(afterFirstRun, 0);
    RunFrames(surface, 5);
    EXPECT_EQ(host->EventRaises(surface, "PaintTile"), afterFirstRun);
}

// --- Keyboard ----------------------------------------------------------------

struct KeyCase {
    const char *name;
    int virtualKey;  // held down, or 0 for none
    int32_t hostCode;
    bool down;
};

// Return answers to two host codes, 36 and 76. The cases expecting false hold 'A' down throughout,
// so codes without a key, and those outside 0 to 255, must answer false even while a key is
// pressed.
const KeyCase keyCases[] = {
    {"AIsZero", 'A', 0, true},           {"LeftArrowIs123", VK_LEFT, 123, true},
    {"ReturnIs36", VK_RETURN, 36, true}, {"ReturnAlsoSetsKeypadEnter", VK_RETURN, 76, true},
    {"ShiftIs56", VK_SHIFT, 56, true},   {"AIsNotS", 'A', 1, false},
    {"UnlistedTen", 'A', 10, false},     {"Unlisted127", 'A', 127, false},
    {"Unlisted200", 'A', 200, false},    {"Negative", 'A', -1, false},
    {"Beyond255", 'A', 256, false},      {"Smallest", 'A', INT32_MIN, false},
    {"Largest", 'A', INT32_MAX, false},
};

class KeyTest : public FrameLoop, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, AnswersByHostKeyCode) {
    void *surface = MakeSurface();
    host->SetKeyDown(GetParam().virtualKey, true);
    Value answer = host->Call(surface, "KeyTest", {GetParam().hostCode});
    // Checks the type first, because std::get throws when the value holds something else.
    ASSERT_TRUE(std::holds_alternative<bool>(answer));
    EXPECT_EQ(std::get<bool>(answer), GetParam().down);
    host->SetKeyDown(GetParam().virtualKey, false);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTest, ::testing::ValuesIn(keyCases), CaseName());

class Keyboard : public FrameLoop {
  protected:
    // An answer that isn't a bool counts as the key being up, so a wrong type fails the tests
    // where a pressed key is expected.
    bool KeyDown(void *surface, int32_t hostCode) {
        Value answer = host->Call(surface, "KeyTest", {hostCode});
        return std::holds_alternative<bool>(answer) && std::get<bool>(answer);
    }
};

TEST_F(Keyboard, OutsideTheLoopEveryTestLooksAfresh) {
    void *surface = MakeSurface();
    EXPECT_FALSE(KeyDown(surface, 123));
    host->SetKeyDown(VK_LEFT, true);
    EXPECT_TRUE(KeyDown(surface, 123));
    host->SetKeyDown(VK_LEFT, false);
    EXPECT_FALSE(KeyDown(surface, 123));
}

TEST_F(Keyboard, DuringTheLoopAKeyPressedAfterTheSnapshotWaitsForTheNextFrame) {
    void *surface = MakeSurface();
    std::vector<bool> seen;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        // The length of `seen` tells the frames apart, as the first two push two answers each: it
        // is 1 after this line in frame 1, 3 in frame 2 and 5 in frame 3.
        seen.push_back(KeyDown(surface, 123));
        if (seen.size() == 1) {
            host->SetKeyDown(VK_LEFT, true);
            seen.push_back(KeyDown(surface, 123));
        }
        if (seen.size() == 3) {
            host->SetKeyDown(VK_LEFT, false);
            seen.push_back(KeyDown(surface, 123));
        }
        if (seen.size() == 5) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    // Frame 1: up, still up after the press; frame 2: down, still down after
    // the release; frame 3: up.
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, true, false}));
}

TEST_F(Keyboard, KeyPressedByADispatchedMessageShowsWithTheNextFrame) {
    void *surface = MakeSurface();
    // Starts as true so that the check after Run fails if the message was never dispatched.
    bool inMessage = true;
    // Queued before Run, so the first pass dispatches it after its frame. The snapshot taken for
    // frame 1 still has 'A' up, and frame 2 is the first to see it down.
    host->PostToProgram([&] {
        host->SetKeyDown('A', true);
        inMessage = KeyDown(surface, 0);
    });
    std::vector<bool> seen;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        seen.push_back(KeyDown(surface, 0));
        if (seen.size() == 3) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    host->Call(surface, "Run");
    host->SetKeyDown('A', false);
    EXPECT_FALSE(inMessage) << "between frames the last frame's snapshot answers";
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace surface_test
