// The per-instance data of a Sprite, inside the host's Sprite instance.
#pragma once

#include <cstdint>

namespace kestrune {

class OffscreenBitmap;
struct SurfaceData;

struct SpriteData {
    int32_t x;                // world x of the left edge (property X)
    int32_t y;                // world y of the top edge (property Y)
    int32_t priority;         // drawing order: higher is drawn later, on top
    int32_t group;            // collision group: 0 never collides; equal groups >= 0 never collide
    void *image;              // the host Picture, one reference held; or none
    void *self;               // the host instance holding this data
    OffscreenBitmap *bitmap;  // borrowed from the attached surface's image cache
    SurfaceData *surface;     // the surface attached to, or none
    int32_t drawnX, drawnY, drawnWidth, drawnHeight;  // world rectangle last drawn
    uint8_t changed;                                  // must be redrawn
    uint8_t wasVisible;                               // `visible` of the previous frame
    uint8_t visible;                                  // intersects the view in this frame
    uint8_t needsErase;                               // old drawn rectangle restored this frame
    uint8_t needsDraw;                                // drawn this frame
    // When the sprite joined the attached surface's collision detector, in
    // the detector's count of joins; 0 while the detector does not list it.
    uint64_t collisionJoin;
};

// Every write of a sprite's `bitmap` goes through here and is counted,
// process-wide: a collision walk that recorded the sprites' bitmaps knows,
// while the count stands still, that none has changed without reading them
// (the host writes positions into the data itself, but never a bitmap).
void SetSpriteBitmap(SpriteData *sprite, OffscreenBitmap *bitmap);
uint64_t SpriteBitmapChanges();

}  // namespace kestrune
