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

// The passes of a frame that have a fast path (engine_paths.h), each way:
// the sprites that the frame's detaches uncovered, through a grid of their
// rectangles or rectangle by rectangle; the sprites that its erasures
// uncover, through a grid of the drawn rectangles or by walking the list;
// the redraws chosen by asking the sprites that start no search, or by
// following every marked sprite, through a grid of the current rectangles
// or by walking the list.  A grid pass is false, having marked nothing,
// where it cannot answer (no memory, rectangles beyond the grid's range, or
// more questions than searches).
namespace frame_passes {
bool DetachesUncoverByGrid(SurfaceData *surface);
void DetachesUncoverByRects(SurfaceData *surface);
bool ErasuresUncoverByGrid(SurfaceData *surface);
void ErasuresUncoverByList(SurfaceData *surface);
bool RedrawsByAsking(SurfaceData *surface);
bool RedrawsOverGrid(SurfaceData *surface);
void RedrawsFromList(SurfaceData *surface);
}  // namespace frame_passes

}  // namespace kestrune
