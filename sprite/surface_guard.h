// Keeping a surface sound while program code runs inside its operations.
//
// Event handlers and dispatched window messages may call any method of the
// surface, set Depth or Backdrop, close sprites, or close the control itself,
// while an engine operation that raised them is still on the stack.  Every
// host-facing entry point therefore opens a SurfaceCall.  While any is open,
// engine objects that get replaced or released are parked instead of freed,
// and a close of the control is only marked; when the outermost call ends,
// the close is carried out and the parked objects are destroyed (the frame
// loop destroys them after every pass already).  Operations
// re-read the surface's fields after every call into program code and stop
// once the surface is closing.
#pragma once

#include "sprite/surface_data.h"

namespace kestrune {

class SurfaceCall {
  public:
    explicit SurfaceCall(SurfaceData *surface);
    ~SurfaceCall();
    SurfaceCall(const SurfaceCall &) = delete;
    SurfaceCall &operator=(const SurfaceCall &) = delete;

  private:
    SurfaceData *surface_;
    // The control this call took a reference on (the outermost call only),
    // given back by exactly this call.
    void *heldControl_ = nullptr;
};

// Destroys the object now, or when the outermost call ends if one is open.
// Never allocates: the room was reserved when the object was made.
void DestroyLater(SurfaceData *surface, void *object, void (*destroy)(void *));

// Makes room to park every object that the surface owns, or will own once the
// calling operation has replaced what it replaces.  Every operation that
// makes owned objects calls it first and makes nothing when it answers false.
bool ReserveParking(SurfaceData *surface);

// For an operation that is the outermost call and holds no engine object at
// the moment (the frame loop between passes): the parked objects go now
// rather than when the call returns.
void DestroyParkedBetweenPasses(SurfaceData *surface);

template <typename T>
void DestroyOwned(SurfaceData *surface, T *&field) {
    if (field == nullptr) return;
    T *object = field;
    field = nullptr;
    DestroyLater(surface, object, [](void *p) { delete static_cast<T *>(p); });
}

// The control has been closed, or will be when the outermost call ends:
// nothing more may be drawn, raised or built.
inline bool SurfaceClosing(const SurfaceData *surface) {
    return surface == nullptr || surface->closePending != 0 || surface->closed != 0;
}

// Closes every sprite of the surface, from the last in the list to the
// first.  A close of the control does this at once, even while a call of the
// surface is on the stack: from then on its sprites are loose, whatever still
// runs.  Engine operations already tolerate this, since program code may
// close any sprite from inside them.
void CloseAllSprites(SurfaceData *surface);

// The close handler's work: closes every sprite and releases every owned
// object and reference.
void ReleaseSurface(SurfaceData *surface);

}  // namespace kestrune
