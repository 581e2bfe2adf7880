// The host records of the Kestrune plug-in: what it registers, and the
// events its engine raises.
#pragma once

#include "host/host_abi.h"

namespace kestrune {

ClassDefinition &SpriteClassRecord();
ControlDefinition &SurfaceControlRecord();

enum class SurfaceEvent { PaintTile = 0, NextFrame = 1, Collision = 2 };
// The id the host wrote for the event, read at every raise.
int32_t SurfaceEventId(SurfaceEvent event);

}  // namespace kestrune
