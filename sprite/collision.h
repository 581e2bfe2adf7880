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
    PtrArray tracked;   // sprites taking part, in the order added; one reference each
    PtrArray snapshot;  // copy of `tracked` during a check
};

// Whether the opaque pixels of the two sprites' bitmaps overlap.
bool SpritesCollide(const SpriteData *a, const SpriteData *b);

}  // namespace kestrune
