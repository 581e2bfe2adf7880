// The walk over the pairs of a collision check, in the order the events
// must come: for tracked sprites P, Q, R, the pairs (R, Q), (R, P), (Q, P).
//
// The plain walk tests every pair.  The fast walk (engine_paths.h) tests
// only the pairs whose rectangles overlap, found through a grid, and raises
// the same events in the same order: the program's handler may move,
// regroup, re-picture or close any sprite between two pairs, and a pair
// that was apart when the grid was built may touch by the time the walk
// reaches it.  So the grid is trusted only while nothing has changed: from
// the first event of a row on, the walk tests the rest of that row pair by
// pair, comparing every sprite it reads with the grid's record of it, and
// goes back to the grid once a whole row has passed without an event and
// every sprite still below it matched (or once the grid has been built
// again from the sprites as they now are).
#pragma once

#include <cstdint>

namespace kestrune {

struct SpriteData;
struct SurfaceData;

using CollisionHandler = void (*)(void *control, void *s1, void *s2);

// The snapshot of one check, index 0 the first tracked sprite.
struct PairWalkInput {
    SurfaceData *surface;  // read only for its control and whether it is closing
    void *const *sprites;  // SpriteData *
    uint32_t count;
    CollisionHandler raise;
};

// Every pair tested, later sprites first.
void WalkPairsPlain(const PairWalkInput &input);
// The same events through a grid, the pairs between a row's candidates
// scanned against their records one at a time; or, with AVX2 (x86 only),
// eight at a time, the candidates of up to 256 sprites found by a scan of
// their rectangles rather than the grid.  False, before any pair is tested,
// when no grid (or no room for the records) can be had.
bool WalkPairsByGrid(const PairWalkInput &input);
bool WalkPairsAvx2(const PairWalkInput &input);

}  // namespace kestrune
