// One converted bitmap per distinct picture per surface, shared by every
// sprite of that surface that shows the picture.
#pragma once

#include <cstdint>

namespace kestrune {

class OffscreenBitmap;
struct SurfaceData;

struct ImageCacheEntry {
    void *picture;            // matched by identity; one host reference held
    OffscreenBitmap *bitmap;  // with mask, at the surface's depth when made; owned
    int32_t refCount;         // sprites of this surface using `bitmap`
};

// The shared bitmap of `picture` (made on first use), or none for none.
OffscreenBitmap *AcquireImage(SurfaceData *surface, void *picture);
// Gives back one use; the last one destroys the entry.
void ReleaseImage(SurfaceData *surface, void *picture);
// Destroys every entry, last to first, and frees the cache's storage.
void ClearImageCache(SurfaceData *surface);

}  // namespace kestrune
