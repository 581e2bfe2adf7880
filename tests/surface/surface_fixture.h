// Sprite surfaces driven as a host program drives them, with a look at the
// engine's own records where the pixels cannot tell: a surface's data is read
// through the offset the host wrote into the control record, a sprite's
// through the class record.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sprite/collision.h"
#include "sprite/image_cache.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "tests/support/case_name.h"
#include "tests/support/colours.h"
#include "tests/support/plugin_host.h"

namespace surface_test {

using emulator::EventArgs;
using emulator::Rgb;
using emulator::Value;
using kestrune::SpriteData;
using kestrune::SurfaceData;

using namespace testing_support::colours;

// Windows virtual-key codes the tests press.
inline constexpr int kVirtualKeyLeft = 0x25;
inline constexpr int kVirtualKeyA = 'A';

using testing_support::CaseName;

// Prints a case by its name; a suite's unnamed namespace brings it in with a
// using-declaration.
using testing_support::PrintTo;

// Where inside Run a program's code runs, reached from the NextFrame
// handler of one pass: that handler itself, the Collision handler of the
// pass, a PaintTile handler raised by a PaintTile call, or a message posted
// to the program, dispatched before the pass ends.
enum class Place { Message, NextFrame, Collision, PaintTile };

struct PlaceCase {
    const char *name;
    Place place;
};

class SurfaceTest : public testing_support::KestruneTest {
  protected:
    // Called from a NextFrame handler: `act` runs at `place` in this pass of
    // the loop.  The handlers refer to `act`, which must outlive the loop.
    void ActFrom(void *surface, Place place, const std::function<void()> &act);

    // A surface whose program handles Collision, recording every pair.
    void *MakeCollidingSurface(HostRect bounds = {0, 0, 192, 256});

    // A Sprite the program makes itself, given back when the test ends.
    void *ProgramSprite();

    // The sprites of a surface in list order.
    std::vector<void *> SpriteOrder(void *surface) const;
    std::vector<int32_t> PriorityOrder(void *surface) const;
    // The sprites the collision detector tracks, in order; empty without one.
    std::vector<void *> Tracked(void *surface) const;

    // Runs the loop; the NextFrame handler ends it after `frames` frames.
    void RunFrames(void *surface, int frames);
    struct Pair {
        void *s1;
        void *s2;
        bool operator==(const Pair &) const = default;
    };
    std::vector<Pair> collisions;

    // Installs a Collision handler that notes every pair in `collisions`,
    // then runs `then` (when given) on it, as a program's handler would.
    void RecordCollisions(void *surface, std::function<void(const Pair &)> then = {});
};

std::string Describe(const std::vector<int32_t> &values);

// Expects none of what a frame builds: the back buffer, the tile buffer, the
// canvas and the dirty cells.
inline void ExpectNoFrameBuffers(const SurfaceData *data) {
    EXPECT_EQ(data->backBuffer, nullptr);
    EXPECT_EQ(data->tileBuffer, nullptr);
    EXPECT_EQ(data->canvas, nullptr);
    EXPECT_EQ(data->dirty.cells, nullptr);
}

}  // namespace surface_test
