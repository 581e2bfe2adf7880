// Every integer property of a surface and of a sprite set to the edges of
// the 32-bit and 16-bit ranges, then the surface used: a frame, a scroll, a
// tile repaint, a paint and a loop.  Nothing may overflow on either side of
// the host boundary (the sanitizer build checks), and every reference comes
// back.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <variant>

#include "tests/support/case_name.h"
#include "tests/support/plugin_host.h"

namespace faults_test {
namespace {

using emulator::EventArgs;
using emulator::Value;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct ExtremeCase {
    const char *name;
    bool onSprite;  // a property of the sprite; otherwise of the surface
    const char *property;
    int32_t value;
};

using testing_support::PrintTo;

// The 16-bit rows catch values cut short on the way: 65536 + 100 cut to 16 bits becomes 100, which
// would pass for an ordinary width, and 32767 is the last value before a signed 16-bit number
// wraps to negative.
const ExtremeCase kCases[] = {
    {"SurfaceLeftAtMax", false, "SurfaceLeft", kMax},
    {"SurfaceLeftAtMin", false, "SurfaceLeft", kMin},
    {"SurfaceTopAtMax", false, "SurfaceTop", kMax},
    {"SurfaceTopAtMin", false, "SurfaceTop", kMin},
    {"SurfaceWidthAtMax", false, "SurfaceWidth", kMax},
    {"SurfaceHeightAtMax", false, "SurfaceHeight", kMax},
    {"SurfaceWidthPast16Bits", false, "SurfaceWidth", 65536 + 100},
    {"ScrollXAtMax", false, "ScrollX", kMax},
    {"ScrollYAtMin", false, "ScrollY", kMin},
    {"FrameSpeedAtMax", false, "FrameSpeed", kMax},
    {"FrameSpeedAtMin", false, "FrameSpeed", kMin},
    {"FrameSpeedPastTheInterval", false, "FrameSpeed", 21475},
    {"DepthAtMin", false, "Depth", kMin},
    {"SpriteXAtMax", true, "X", kMax},
    {"SpriteYAtMin", true, "Y", kMin},
    {"SpriteXAt16BitEdge", true, "X", 32767},
    {"ScreenXAtMax", true, "ScreenX", kMax},
    {"ScreenYAtMin", true, "ScreenY", kMin},
    {"PriorityAtMax", true, "Priority", kMax},
    {"PriorityAtMin", true, "Priority", kMin},
    {"GroupAtMin", true, "Group", kMin},
};

// The test hands its window, sprites and surface to the fixture's lists instead of releasing them
// itself.
class ExtremeValues : public testing_support::KestruneTest,
                      public testing::WithParamInterface<ExtremeCase> {};

TEST_P(ExtremeValues, SurfaceGoesOnAndGivesEverythingBack) {
    const ExtremeCase &row = GetParam();
    void *surface = host->NewControl(
        "SpriteSurface", window = host->NewWindow(320, 240, {255, 0, 255}), {4, 8, 196, 264});
    programObjects.push_back(window);
    ASSERT_NE(surface, nullptr);
    surfaces.push_back(surface);
    int frames = 0;
    host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
        if (++frames >= 2) host->Call(surface, "Stop");
        return intptr_t{0};
    });
    // Even handlers that do nothing make the surface raise these events across the host boundary
    // with the extreme value in place.
    host->SetHandler(surface, "Collision", [](void *, EventArgs) { return intptr_t{0}; });
    host->SetHandler(surface, "PaintTile", [](void *, EventArgs) { return intptr_t{0}; });
    host->OpenControl(surface);
    void *picture = SolidPicture(40, 30, {200, 30, 30});
    void *sprites[2] = {};
    for (int i = 0; i < 2; ++i) {
        // At x 0 and 10 with a picture 40 wide the sprites overlap by 30 columns, and their groups
        // differ, so collisions are worked out before and after the change.
        Value made = host->Call(surface, "NewSprite", {picture, int32_t{10 * i}, int32_t{5}});
        ASSERT_TRUE(std::holds_alternative<void *>(made));
        sprites[i] = std::get<void *>(made);
        programObjects.push_back(sprites[i]);
        host->Set(sprites[i], "Group", int32_t{i + 1});
    }
    // Draws one frame with ordinary values first, so the next Update has to go from a normal state
    // to the extreme one.
    host->Call(surface, "Update");
    // Only the first sprite is changed; the second keeps ordinary values for it to be compared
    // with.
    EXPECT_TRUE(host->Set(row.onSprite ? sprites[0] : surface, row.property, row.value));
    host->Call(surface, "Update");
    // The signs push further out in the ScrollX and ScrollY rows: kMax plus 70, or kMin minus 70,
    // does not fit in 32 bits.
    host->Call(surface, "Scroll", {int32_t{70}, int32_t{-70}});
    host->Call(surface, "PaintTile", {kMax, kMin});
    host->PaintControl(surface);
    host->UseManualClock(kMax - 5, 1);
    // Ends the loop even if the second frame never comes, as an extreme FrameSpeed may cause.
    host->PostToProgram([&] { host->Call(surface, "Stop"); });
    host->Call(surface, "Run");
    // Closes the sprites while the surface that made them still exists; the program's references
    // to them stay in programObjects.
    for (void *sprite : sprites) host->Call(sprite, "Close");
}

using testing_support::CaseName;

INSTANTIATE_TEST_SUITE_P(Properties, ExtremeValues, testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace faults_test
