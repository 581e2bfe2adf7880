// Where the user's input goes, whether it comes from a window or a script:
// keys and the mouse button to the emulator's keyboard and mouse (what
// KeyTest and GetAsyncKeyState see), Escape to the surface's Stop method,
// and a closed window to the thread's message queue as a message that
// closes the control when the frame loop dispatches it.
#pragma once

#include "emulator/host_emulator.h"
#include "player/input_script.h"

namespace player {

struct InputEvent {
    enum class Kind { Key, Mouse, Close };
    Kind kind = Kind::Key;
    InputKey key = InputKey::Left;  // Key
    bool down = false;              // Key and Mouse
};

// The event that a scripted action stands for.
InputEvent EventFor(const InputAction &action);

class InputRouter {
  public:
    InputRouter(emulator::Host &host, void *surface) : host_(host), surface_(surface) {}

    void Apply(const InputEvent &event);
    bool closeRequested() const { return closeRequested_; }
    bool stopRequested() const { return stopRequested_; }

  private:
    emulator::Host &host_;
    void *surface_;
    bool closeRequested_ = false;
    bool stopRequested_ = false;
};

}  // namespace player
