// The frame loop of SpriteSurface.Run and the single frame of Update.
#pragma once

#include <cstdint>

namespace kestrune {

struct SurfaceData;

// Host-facing method handlers, called with the control instance.
void RunMethod(void *control);
void StopMethod(void *control);  // also Close
void UpdateMethod(void *control);

// Frame interval in milliseconds for a FrameSpeed in sixtieths of a second.
int32_t FrameInterval(int32_t frameSpeed);
void RaiseNextFrame(SurfaceData *surface);

}  // namespace kestrune
