#include "sprite/frame_loop.h"

#include <cstdint>
#include <limits>

#include "host/host_callbacks.h"
#include "platform/win32.h"
#include "sprite/collision.h"
#include "sprite/composer.h"
#include "sprite/kestrune_records.h"
#include "sprite/keyboard.h"
#include "sprite/sprite_surface.h"
#include "sprite/surface_data.h"
#include "sprite/surface_guard.h"
#include "sprite/tile_buffer.h"

namespace kestrune {

namespace {

using NextFrameHandler = void (*)(void *control);

// FrameSpeed counts sixtieths of a second: 1000 / 60 ms each, taken as
// 100000 / 6000 with the multiplication first, so that 2 gives 33, not 32.
constexpr int64_t kIntervalNumerator = 100000;
constexpr int64_t kIntervalDenominator = 6000;
constexpr SHORT kKeyDownNow = static_cast<SHORT>(0x8000);

// The loop and Update need the bitmap layer; at design time, or before the
// host opened the control, there is none and nothing could be shown.
bool CanRunFrames(const SurfaceData *surface) {
    return !SurfaceClosing(surface) && surface->blitter != nullptr;
}

void CheckFrameCollisions(SurfaceData *surface) {
    if (surface->collision == nullptr) return;
    // Asked every frame: the program may have dropped or installed its
    // handler since the last one.
    void *handler =
        host::GetEventInstance(surface->control, SurfaceEventId(SurfaceEvent::Collision));
    surface->collision->CheckCollisions(handler);
}

// One frame: the buffers brought to the control's size, the program's
// NextFrame, collisions, composition.  The size is compared every frame, so
// that a control resized while the loop runs shows its whole view with the
// next frame rather than its old size until Run returns.  Program code runs
// in the first three steps (PaintTile while buffers are rebuilt), and may
// close the control there; false then, and nothing released is touched.
bool RunFrame(SurfaceData *surface) {
    EnsureBuffers(surface);
    if (SurfaceClosing(surface)) return false;
    RaiseNextFrame(surface);
    if (SurfaceClosing(surface)) return false;
    CheckFrameCollisions(surface);
    if (SurfaceClosing(surface)) return false;
    ComposeFrame(surface);
    return true;
}

// Takes at most one message of the thread and dispatches it.  A quit is not
// dispatched: it ends the loop and goes back to the queue with its exit code,
// so that the application's own loop still sees it once Run returns.  False
// for a quit.
bool DispatchOneMessage() {
    MSG message{};
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return true;
    if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

bool LeftButtonDown() {
    return (GetAsyncKeyState(VK_LBUTTON) & kKeyDownNow) != 0;
}

// When the next frame is due.  Measured as the time elapsed since the last
// frame started rather than against a deadline tick: a deadline of tick +
// interval wraps past 2^32 near the tick count's own wrap and would then
// look due on every pass for up to an interval, and a negative interval
// added to an early tick wraps into a deadline weeks away.  Away from the
// wrap both read the same; here a non-positive interval is due on every pass.
class FrameClock {
  public:
    explicit FrameClock(int32_t interval)
        : interval_(interval > 0 ? static_cast<uint32_t>(interval) : 0) {}

    // True when a frame is due at `tick`; it then counts as started there, so
    // that the frame's own time counts toward the interval.  Late frames are
    // neither skipped nor caught up.
    bool StartFrameIfDue(uint32_t tick) {
        if (started_ && tick - lastStart_ < interval_) return false;
        started_ = true;  // the first pass always runs a frame
        lastStart_ = tick;
        return true;
    }

  private:
    uint32_t interval_;
    uint32_t lastStart_ = 0;
    bool started_ = false;
};

// One pass of the loop.  False when the control was closed during it: the
// loop must end at once, as the buffers and detector are on their way out.
bool RunPass(SurfaceData *surface, FrameClock &clock) {
    if (clock.StartFrameIfDue(GetTickCount()) && !RunFrame(surface)) return false;
    const bool quit = !DispatchOneMessage();
    if (SurfaceClosing(surface)) return false;
    if (quit) {
        surface->running = 0;
        return true;
    }
    if (surface->clickToStop != 0 && LeftButtonDown()) surface->running = 0;
    return true;
}

}  // namespace

// FrameSpeed * 100000 / 6000 overflows 32 bits beyond +-21474; computed in 64
// bits and clamped, the interval keeps growing with FrameSpeed instead of
// wrapping to a small or negative one, and matches the 32-bit formula
// wherever that does not overflow.
int32_t FrameInterval(int32_t frameSpeed) {
    int64_t interval = int64_t{frameSpeed} * kIntervalNumerator / kIntervalDenominator;
    if (interval > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (interval < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(interval);
}

void RaiseNextFrame(SurfaceData *surface) {
    if (SurfaceClosing(surface)) return;
    TakeKeyboardSnapshot(surface->keyMap);
    void *handler =
        host::GetEventInstance(surface->control, SurfaceEventId(SurfaceEvent::NextFrame));
    if (handler != nullptr) reinterpret_cast<NextFrameHandler>(handler)(surface->control);
}

void RunMethod(void *control) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return;
    SurfaceCall call(surface);
    if (!CanRunFrames(surface)) return;
    EnsureBuffers(surface);  // may raise PaintTile
    if (SurfaceClosing(surface) || surface->running != 0) return;
    surface->running = 1;
    FrameClock clock(FrameInterval(surface->frameSpeed));  // read once per Run
    do {
        if (!RunPass(surface, clock)) break;
        // No program code of this surface is on the stack between passes
        // when the loop is the outermost call: what the pass replaced goes.
        DestroyParkedBetweenPasses(surface);
    } while (surface->running != 0);
    // Also after a close in a handler: the loop is over either way.
    surface->running = 0;
}

void StopMethod(void *control) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return;
    SurfaceCall call(surface);
    surface->running = 0;
}

void UpdateMethod(void *control) {
    SurfaceData *surface = SurfaceOf(control);
    if (surface == nullptr) return;
    SurfaceCall call(surface);
    if (!CanRunFrames(surface)) return;
    EnsureBuffers(surface);
    if (SurfaceClosing(surface)) return;
    RunFrame(surface);
}

}  // namespace kestrune
