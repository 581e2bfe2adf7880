// Where the user's input goes, whether it comes from a window or a script:
// keys and the mouse button to the emulator's keyboard and mouse (what
// KeyTest and GetAsyncKeyState see), Escape to the surface's Stop method,
// and a closed window to CloseControl.
//
// The control is closed at once when the close arrives through the frame
// loop's dispatching (a window message); while the player's own code runs
// inside the loop (a Busy scope: the NextFrame handler, a close under way)
// it is closed by a message of its own instead, which the loop dispatches
// after, as a window system would deliver it.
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
    // Any key of the window system, by its virtual-key code.
    void ApplyKey(int virtualKey, bool down);
    void ApplyMouse(bool down);
    // The user closed the window; later closes change nothing.
    void RequestClose();

    bool closeRequested() const { return closeRequested_; }
    bool stopRequested() const { return stopRequested_; }
    // Whether the mouse button went down: with ClickToStop, the surface ends
    // its loop there.
    bool clicked() const { return clicked_; }

    class Busy {
      public:
        explicit Busy(InputRouter &router) : router_(router) { ++router_.busy_; }
        ~Busy() { --router_.busy_; }
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

      private:
        InputRouter &router_;
    };

  private:
    emulator::Host &host_;
    void *surface_;
    bool closeRequested_ = false;
    bool stopRequested_ = false;
    bool clicked_ = false;
    int busy_ = 0;
};

}  // namespace player
