// The SpriteSurface control's host-facing handlers (the frame loop's are in
// frame_loop.h).
#pragma once

#include <cstdint>

namespace kestrune {

struct SurfaceData;

// The surface data of a control instance (through the control record's
// offset), or none for none.
SurfaceData *SurfaceOf(void *control);

void SurfaceInitializer(void *control);
void SurfacePaint(void *control, void *graphics);
void SurfaceOpen(void *control);
void SurfaceClose(void *control);

void BackdropSetter(void *control, int32_t param, void *picture);
void DepthSetter(void *control, int32_t param, int32_t value);
int32_t BoundsGetter(void *control, int32_t which);
void BoundsSetter(void *control, int32_t which, int32_t value);

void *NewSpriteMethod(void *control, void *picture, int32_t x, int32_t y);
void AttachMethod(void *control, void *sprite);
uint8_t KeyTestMethod(void *control, int32_t keyCode);
void ScrollMethod(void *control, int32_t dx, int32_t dy);
void PaintTileMethod(void *control, int32_t xpos, int32_t ypos);

// Maps a Depth value to the one the surface keeps: 0, 8, 16 or 32.
int32_t MapDepth(int32_t value);

}  // namespace kestrune
