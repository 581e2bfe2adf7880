// Pixel-exact collisions between the surface's sprites, as their groups allow.
#pragma once

#include <cstdint>

#include "sprite/ptr_array.h"

namespace kestrune {

struct SpriteData;
struct SurfaceData;

class CollisionDetector {
  public:
    explicit CollisionDetector(SurfaceData *owner);
    virtual ~CollisionDetector();  // frees both arrays; gives back no references
    virtual void SpriteAdded(SpriteData *sprite);
    virtual void SpriteRemoved(SpriteData *sprite);
    virtual void GroupChanged(SpriteData *sprite);
    // Raises handler(control, a, b) for every touching pair the groups allow.
    virtual void CheckCollisions(void *handler);

    SurfaceData *owner;
    PtrArray tracked;    // sprites taking part, in the order added; one reference each
    PtrArray snapshot;   // copy of `tracked` during a check
    uint64_t joins = 0;  // sprites that have joined `tracked`, ever

  private:
    // Where `sprite` stands in `tracked`, or -1.
    int64_t TrackedIndex(const SpriteData *sprite) const;
};

// Where the rectangles of two sprites meet, as the collision test sees
// them: positions and sizes taken modulo 65,536 as signed 16-bit values, so
// that a sprite at x = 65,546 is tested as if it stood at x = 10, and each
// rectangle placed from the other by the wrapped difference of their
// positions, so that sprites side by side on screen meet wherever they
// stand, past 32,767 included.  False when they do not meet, or only along
// an edge; otherwise the block of the overlap in each bitmap's coordinates.
struct CollisionBlock {
    int16_t ax, ay;  // the block's top-left corner in a's bitmap
    int16_t bx, by;  // and in b's
    int16_t width, height;
};
bool CollisionBlockOf(const SpriteData *a, const SpriteData *b, CollisionBlock *block);

// Whether the opaque pixels of the two sprites' bitmaps overlap.
bool SpritesCollide(const SpriteData *a, const SpriteData *b);

// Whether some pixel of the block is opaque in both bitmaps: pixel by pixel,
// b read only where a is opaque and the first opaque pair ending the test;
// or 64 pixels of both masks at a time from their opacity rows, which answer
// the same for every pixel (false, leaving *meet, for a bitmap without rows
// or a block that reaches outside one).
bool MasksMeetByPixels(const SpriteData *a, const SpriteData *b, const CollisionBlock &block);
bool MasksMeetByRows(const SpriteData *a, const SpriteData *b, const CollisionBlock &block,
                     bool *meet);

}  // namespace kestrune
