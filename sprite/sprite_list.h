// The surface's sprites, kept sorted by ascending priority: the drawing order.
#pragma once

namespace kestrune {

struct SpriteData;
struct SurfaceData;

void AttachSprite(SurfaceData *surface, SpriteData *sprite);
void DetachSprite(SurfaceData *surface, SpriteData *sprite);
// Moves the sprite to its place after a priority change.
void ResortSprite(SurfaceData *surface, SpriteData *sprite);

}  // namespace kestrune
