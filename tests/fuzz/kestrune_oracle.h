// The reference renderer's side of the Kestrune fuzz programs: what the
// program's PaintTile handler paints, whether a surface is still inside the
// rules under which its window must equal a full redraw, and the comparison.
//
// A tile that the program paints only in part shows, where it does not
// paint, what the tile buffer held there: the backdrop when there is one,
// otherwise whatever an earlier tile left in that place.  So the window
// follows a full redraw only with a backdrop or with whole tiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/host_emulator.h"
#include "tests/composition/reference_renderer.h"
#include "tests/fuzz/kestrune_model.h"

namespace fuzz_program {

// What the program paints into tile (tx, ty) of a surface after the tile has
// been repainted `generation` times: none, part or all of it, white included;
// with `whole`, a first rectangle covers the tile.
std::vector<composition_test::TileRect> ProgramTileContent(const SurfaceModel &surface, int32_t tx,
                                                           int32_t ty);

// The depth at which the surface's image cache converted the sprite's
// picture (a cache serves a picture at the depth of its first conversion
// while sprites show it), or 0 for none known.
int ConvertedDepth(emulator::Host &host, const SpriteModel &sprite);

// The sprite's picture was converted while the surface had Depth 0, where
// the platform gives no pixel storage: the bitmap draws nothing, at any
// later depth as well, and having no mask it counts as opaque everywhere.
bool ConvertedWithoutPixels(emulator::Host &host, const SpriteModel &sprite);

// Whether the surface as it stands keeps to the rules under which the
// incremental composition must equal a full redraw: a depth the renderer
// knows, a backdrop or whole tiles, the view within a billion pixels of the
// origin, every sprite near the view, and the control inside its window.
bool InsideReferenceRules(emulator::Host &host, const SurfaceModel &surface,
                          const ProgramModel &model);

// Two sprites with pictures share a priority: the composer then redraws
// neither over the other (the documented order among equals), and the
// window follows no full redraw until the buffers are rebuilt.
bool EqualPrioritiesDrawn(emulator::Host &host, const SurfaceModel &surface,
                          const ProgramModel &model);

// "" when the control's part of the window shows what the reference draws
// for the surface and its sprites as the model has them; otherwise where it
// differs (both images are written as PNG, named for `step`).
std::string CompareWithReference(emulator::Host &host, const SurfaceModel &surface,
                                 const ProgramModel &model, const std::string &step);

}  // namespace fuzz_program
