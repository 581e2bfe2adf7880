// The Collision events a frame must raise, worked out from the program's
// own record of the sprites by the rule itself: the collision detector's
// sprites in the order they joined it, later ones first, each against every
// earlier one; groups allowing; rectangles overlapping; and a pixel where
// both pictures are opaque at the depth each was converted at (everywhere
// for a bitmap made without pixels, which has no mask).  Held against the events
// the plug-in raised, in order, for frames whose handler changes nothing.
#pragma once

#include <utility>
#include <vector>

#include "emulator/host_emulator.h"
#include "tests/fuzz/kestrune_model.h"

namespace fuzz_program {

using CollisionEvent = std::pair<void *, void *>;  // the two sprites' instances

std::vector<CollisionEvent> ExpectedCollisions(emulator::Host &host, const SurfaceModel &surface);

}  // namespace fuzz_program
