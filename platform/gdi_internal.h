// The records behind the stand-in's GDI handles, shared by the files that
// implement the calls.  An HBITMAP or HDC is a pointer to one of these.
//
// Records are never given back to the heap: a deleted one is marked retired
// and kept for reuse, so that a call with a stale handle reads a retired tag
// and fails instead of touching freed memory, and opening a device context
// (which the engine does for every blit and every collision pixel) costs no
// allocation once the pool has warmed up.  As with Windows handles, a stale
// handle may come to name a newer object once its record is reused.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/pixel_formats.h"
#include "platform/stand_in_control.h"
#include "platform/win32_stand_in.h"

namespace torv::platform {

enum class ObjectTag : uint32_t {
    Retired = 0,
    Bitmap = 0x42746D70,         // "Btmp"
    DeviceContext = 0x4D656D44,  // "MemD"
};

}  // namespace torv::platform

// Both records begin with their tag, so that an HGDIOBJ can be told apart by
// its first word; they stay standard-layout for that reason.
struct StandInBitmap {
    torv::platform::ObjectTag tag;
    torv::platform::PixelSurface surface;
    uint8_t *storage;                  // owned pixel memory; null for a default bitmap
    torv::platform::Palette *palette;  // owned colour table of an 8-bit or one-bit DIB section
    StandInDeviceContext *selectedInto;
    StandInDeviceContext *owner;  // the device context whose default bitmap this is
    uint32_t inlineStorage;       // the one padded row of a default 1 x 1 bitmap
    StandInBitmap *nextRetired;
};

struct StandInDeviceContext {
    torv::platform::ObjectTag tag;
    StandInBitmap *selected;
    StandInBitmap defaultBitmap;  // 1 x 1 monochrome, as a fresh memory DC holds
    COLORREF background;
    COLORREF text;
    POINT position;
    StandInDeviceContext *nextRetired;
};

namespace torv::platform {

inline ObjectTag TagOf(const void *object) {
    ObjectTag tag;
    std::memcpy(&tag, object, sizeof tag);
    return tag;
}

// The live record behind a handle, or null for a null, retired or foreign one.
inline StandInBitmap *LiveBitmap(HGDIOBJ object) {
    if (object == nullptr || TagOf(object) != ObjectTag::Bitmap) return nullptr;
    return static_cast<StandInBitmap *>(object);
}

inline StandInDeviceContext *LiveDeviceContext(HDC dc) {
    if (dc == nullptr || TagOf(dc) != ObjectTag::DeviceContext) return nullptr;
    return dc;
}

// Registers a new bitmap over `surface`, taking ownership of `storage`
// (allocated with aligned_alloc, freed with free) and `palette` (allocated
// with new), which `surface` points into.
HBITMAP AdoptBitmap(const PixelSurface &surface, uint8_t *storage, Palette *palette);

// Counts a call of `call`'s kind against the injected refusals; true when
// this one is to fail.
bool ShouldRefuse(StandInCall call);

}  // namespace torv::platform
