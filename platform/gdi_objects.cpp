// Bitmaps and memory device contexts as objects: their records, selection,
// deletion and the live counts that leak checks read.
//
// Rules shared with Windows:
// - A bitmap is selected into at most one device context; selecting it into a
//   second one fails (NULL) and changes nothing.
// - DeleteDC releases whatever bitmap is selected; the bitmap stays alive.
// - Every call given a null or retired handle fails and changes nothing.
// Misuse that Windows tolerates and the stand-in refuses, since nothing it
// serves commits it (measured under Wine, where each answers TRUE):
// - DeleteObject of a bitmap that is still selected (Windows deletes it once
//   it is put back) and of a device context (Windows deletes the context);
// - the default bitmap: Windows shares one stock 1 x 1 bitmap among all
//   memory device contexts, which any of them may select and DeleteObject
//   leaves alone; here each context has its own, which lives and dies with
//   it, selects into no other context and is never deleted by DeleteObject.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/gdi_internal.h"

namespace torv::platform {

namespace {

// Objects may be made and deleted from any thread; the records of one object
// are used by one thread at a time, as the engine uses them.  The lock is
// held for a few loads and stores, and taken four times for every device
// context the engine opens (made, bitmap selected, put back, deleted): some
// 24,000 times a frame for a thousand sprites, where a mutex costs twice
// what a flag does.
class SpinLock {
  public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> held_{false};
};

SpinLock objectsMutex;
StandInBitmap *retiredBitmaps = nullptr;
StandInDeviceContext *retiredDeviceContexts = nullptr;
int liveBitmaps = 0;
int liveDeviceContexts = 0;

constexpr COLORREF kFreshBackground = RGB(255, 255, 255);
constexpr COLORREF kFreshText = RGB(0, 0, 0);

StandInBitmap *TakeBitmapRecord() {
    if (retiredBitmaps == nullptr) return new StandInBitmap{};
    StandInBitmap *record = retiredBitmaps;
    retiredBitmaps = record->nextRetired;
    *record = StandInBitmap{};
    return record;
}

// A retired record is set afresh field by field rather than cleared whole:
// the engine opens some 6,000 device contexts a frame for a thousand
// sprites, and clearing the record (with its default bitmap, 170 bytes)
// cost a fifth of each.  CreateCompatibleDC sets every other field.
StandInDeviceContext *TakeDeviceContextRecord() {
    if (retiredDeviceContexts == nullptr) return new StandInDeviceContext{};
    StandInDeviceContext *record = retiredDeviceContexts;
    retiredDeviceContexts = record->nextRetired;
    record->nextRetired = nullptr;
    record->defaultBitmap.storage = nullptr;
    record->defaultBitmap.palette = nullptr;
    record->defaultBitmap.nextRetired = nullptr;
    return record;
}

void InitialiseDefaultBitmap(StandInDeviceContext *dc) {
    StandInBitmap &bitmap = dc->defaultBitmap;
    bitmap.tag = ObjectTag::Bitmap;
    bitmap.inlineStorage = 0;
    bitmap.surface = PixelSurface{reinterpret_cast<uint8_t *>(&bitmap.inlineStorage),
                                  static_cast<ptrdiff_t>(sizeof bitmap.inlineStorage),
                                  1,
                                  1,
                                  1,
                                  nullptr};
    bitmap.owner = dc;
    bitmap.selectedInto = dc;
    dc->selected = &bitmap;
}

}  // namespace

HBITMAP AdoptBitmap(const PixelSurface &surface, uint8_t *storage, Palette *palette) {
    std::lock_guard lock(objectsMutex);
    StandInBitmap *bitmap = TakeBitmapRecord();
    bitmap->tag = ObjectTag::Bitmap;
    bitmap->surface = surface;
    bitmap->storage = storage;
    bitmap->palette = palette;
    ++liveBitmaps;
    return bitmap;
}

}  // namespace torv::platform

using namespace torv::platform;

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC reference) {
    if (ShouldRefuse(StandInCall_CreateCompatibleDC)) return nullptr;
    // Compatible with the screen or with another memory DC: here both mean a
    // memory DC, since the stand-in has no display.
    if (reference != nullptr && LiveDeviceContext(reference) == nullptr) return nullptr;
    std::lock_guard lock(objectsMutex);
    StandInDeviceContext *dc = TakeDeviceContextRecord();
    dc->tag = ObjectTag::DeviceContext;
    InitialiseDefaultBitmap(dc);
    dc->background = kFreshBackground;
    dc->text = kFreshText;
    dc->position = POINT{0, 0};
    ++liveDeviceContexts;
    return dc;
}

BOOL WINAPI DeleteDC(HDC handle) {
    std::lock_guard lock(objectsMutex);
    StandInDeviceContext *dc = LiveDeviceContext(handle);
    if (dc == nullptr) return FALSE;
    dc->selected->selectedInto = nullptr;
    dc->selected = nullptr;
    dc->defaultBitmap.tag = ObjectTag::Retired;
    dc->tag = ObjectTag::Retired;
    dc->nextRetired = retiredDeviceContexts;
    retiredDeviceContexts = dc;
    --liveDeviceContexts;
    return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object) {
    std::lock_guard lock(objectsMutex);
    StandInDeviceContext *dc = LiveDeviceContext(handle);
    StandInBitmap *bitmap = LiveBitmap(object);
    if (dc == nullptr || bitmap == nullptr) return nullptr;
    if (bitmap == dc->selected) return bitmap;
    const bool belongsElsewhere = bitmap->owner != nullptr && bitmap->owner != dc;
    if (belongsElsewhere || bitmap->selectedInto != nullptr) return nullptr;
    StandInBitmap *previous = dc->selected;
    previous->selectedInto = nullptr;
    bitmap->selectedInto = dc;
    dc->selected = bitmap;
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    std::lock_guard lock(objectsMutex);
    StandInBitmap *bitmap = LiveBitmap(object);
    if (bitmap == nullptr || bitmap->owner != nullptr || bitmap->selectedInto != nullptr) {
        return FALSE;
    }
    std::free(bitmap->storage);
    delete bitmap->palette;
    bitmap->storage = nullptr;
    bitmap->palette = nullptr;
    bitmap->tag = ObjectTag::Retired;
    bitmap->nextRetired = retiredBitmaps;
    retiredBitmaps = bitmap;
    --liveBitmaps;
    return TRUE;
}

// A colour the stand-in cannot read (a logical palette's index, an unknown
// high byte; see KindOfSolidColour) is refused as a stale handle is: GDI
// would accept it, and the stand-in would only guess what it stands for.
COLORREF WINAPI SetBkColor(HDC handle, COLORREF colour) {
    StandInDeviceContext *dc = LiveDeviceContext(handle);
    if (dc == nullptr || KindOfSolidColour(colour) == SolidColourKind::Unmodelled) {
        return CLR_INVALID;
    }
    const COLORREF previous = dc->background;
    dc->background = colour;
    return previous;
}

COLORREF WINAPI SetTextColor(HDC handle, COLORREF colour) {
    StandInDeviceContext *dc = LiveDeviceContext(handle);
    if (dc == nullptr || KindOfSolidColour(colour) == SolidColourKind::Unmodelled) {
        return CLR_INVALID;
    }
    const COLORREF previous = dc->text;
    dc->text = colour;
    return previous;
}

// Drawing is synchronous here: there is never a batch to flush.
BOOL WINAPI GdiFlush(void) {
    return TRUE;
}

int StandInLiveBitmaps(void) {
    std::lock_guard lock(objectsMutex);
    return liveBitmaps;
}

int StandInLiveDeviceContexts(void) {
    std::lock_guard lock(objectsMutex);
    return liveDeviceContexts;
}

}  // extern "C"
