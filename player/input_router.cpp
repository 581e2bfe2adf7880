/*
 * Passes the user's keys, mouse button and window close on to the emulator host, and keeps flags
 * of what was asked for the player to read later. Scripted actions become events in EventFor and
 * reach the other methods through Apply.
 */
#include "player/input_router.h"

#include "platform/win32.h"

namespace player {

InputEvent EventFor(const InputAction &action) {
    using Kind = InputAction::Kind;
    switch (action.kind) {
        case Kind::Press:
        case Kind::Release:
            return {InputEvent::Kind::Key, action.key, action.kind == Kind::Press};
        case Kind::MouseDown:
        case Kind::MouseUp:
            return {InputEvent::Kind::Mouse, InputKey::Left, action.kind == Kind::MouseDown};
        case Kind::Close:
            break;
    }
    return {InputEvent::Kind::Close};
}

void InputRouter::Apply(const InputEvent &event) {
    switch (event.kind) {
        case InputEvent::Kind::Key:
            ApplyKey(VirtualKeyOf(event.key), event.down);
            return;
        case InputEvent::Kind::Mouse:
            ApplyMouse(event.down);
            return;
        case InputEvent::Kind::Close:
            RequestClose();
            return;
    }
}

void InputRouter::ApplyKey(int virtualKey, bool down) {
    host_.SetKeyDown(virtualKey, down);
    // Only the way down stops; releasing Escape just updates the key.
    if (virtualKey == VK_ESCAPE && down) {
        stopRequested_ = true;
        host_.Call(surface_, "Stop");
    }
}

void InputRouter::ApplyMouse(bool down) {
    if (down) clicked_ = true;
    host_.SetMouseDown(down);
}

void InputRouter::RequestClose() {
    // Later requests end here, so at most one close is posted or made.
    if (closeRequested_) return;
    closeRequested_ = true;
    if (busy_ > 0) {
        // Captures the host and the surface rather than this, so the message does not need the
        // router to be alive when it runs.
        host_.PostToProgram([host = &host_, surface = surface_] { host->CloseControl(surface); });
        return;
    }
    Busy closing(*this);
    host_.CloseControl(surface_);
}

}  // namespace player
