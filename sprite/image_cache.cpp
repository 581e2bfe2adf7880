#include "sprite/image_cache.h"

#include <new>

#include "host/host_callbacks.h"
#include "sprite/blitter.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/surface_data.h"

namespace kestrune {

namespace {

ImageCacheEntry *EntryAt(const SurfaceData *surface, uint32_t index) {
    return static_cast<ImageCacheEntry *>(surface->imageCache[index]);
}

// Index of the picture's entry, searching from the newest; -1 when absent.
int64_t FindEntry(const SurfaceData *surface, const void *picture) {
    for (uint32_t i = surface->imageCache.count; i > 0; --i) {
        if (EntryAt(surface, i - 1)->picture == picture) return static_cast<int64_t>(i - 1);
    }
    return -1;
}

void DestroyEntry(ImageCacheEntry *entry) {
    delete entry->bitmap;
    host::TORVUnlockObject(entry->picture);
    delete entry;
}

OffscreenBitmap *ConvertPicture(SurfaceData *surface, void *picture) {
    // At design time there is no blitter, and so no bitmap: the sprite keeps
    // its picture and draws nothing.
    if (surface->blitter == nullptr) return nullptr;
    return surface->blitter->MakeBitmapFromPicture(picture, static_cast<int16_t>(surface->depth),
                                                   true);
}

}  // namespace

OffscreenBitmap *AcquireImage(SurfaceData *surface, void *picture) {
    if (surface == nullptr || picture == nullptr) return nullptr;
    int64_t found = FindEntry(surface, picture);
    if (found >= 0) {
        ImageCacheEntry *entry = EntryAt(surface, static_cast<uint32_t>(found));
        ++entry->refCount;
        return entry->bitmap;
    }
    // No entry is kept without a bitmap: a sprite without one never releases
    // it, so such an entry would only ever be freed with the surface.
    OffscreenBitmap *bitmap = ConvertPicture(surface, picture);
    if (bitmap == nullptr) return nullptr;
    auto *entry = new (std::nothrow) ImageCacheEntry{picture, bitmap, 1};
    if (entry == nullptr) {
        delete bitmap;
        return nullptr;
    }
    host::TORVLockObject(picture);
    if (!surface->imageCache.Append(entry)) {
        DestroyEntry(entry);
        return nullptr;
    }
    return bitmap;
}

void ReleaseImage(SurfaceData *surface, void *picture) {
    if (surface == nullptr) return;
    int64_t found = FindEntry(surface, picture);
    if (found < 0) return;
    auto index = static_cast<uint32_t>(found);
    ImageCacheEntry *entry = EntryAt(surface, index);
    if (--entry->refCount != 0) return;
    surface->imageCache.RemoveAt(index);
    DestroyEntry(entry);
}

void ClearImageCache(SurfaceData *surface) {
    for (uint32_t i = surface->imageCache.count; i > 0; --i) {
        DestroyEntry(EntryAt(surface, i - 1));
    }
    surface->imageCache.Clear();
}

}  // namespace kestrune
