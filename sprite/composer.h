// Frame composition: erase what moved, redraw it and what lies over it in
// priority order, and copy only the touched 128-pixel cells to the window.
#pragma once

#include <cstdint>

namespace kestrune {

struct SpriteData;
struct SurfaceData;

void ComposeFrame(SurfaceData *surface);
void RedrawAll(SurfaceData *surface);
void DrawSprite(SurfaceData *surface, SpriteData *sprite);
void EraseSprite(SurfaceData *surface, SpriteData *sprite);
void MarkOverlapping(SurfaceData *surface, SpriteData *sprite);
// Whether the current (or the last drawn) rectangles of two sprites overlap,
// in the 32-bit world coordinates they are drawn at; rectangles that only
// touch do not.
bool SpritesOverlap(const SpriteData *a, const SpriteData *b);
bool DrawnRectsOverlap(const SpriteData *a, const SpriteData *b);
// The last drawn rectangle of a sprite that DetachSprite has just erased:
// the sprites it uncovered are marked changed before the next frame, all of
// a frame's detaches at once.
void NoteUncovered(SurfaceData *surface, const SpriteData *erased);
// Frees what NoteUncovered kept, for a surface that draws no more.
void ForgetUncovered(SurfaceData *surface);
bool ViewIntersects(const SurfaceData *surface, int32_t vx, int32_t vy, int32_t w, int32_t h);

}  // namespace kestrune
