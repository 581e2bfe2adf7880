#include "player/input_router.h"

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
            host_.SetKeyDown(VirtualKeyOf(event.key), event.down);
            if (event.key == InputKey::Escape && event.down) {
                stopRequested_ = true;
                host_.Call(surface_, "Stop");
            }
            return;
        case InputEvent::Kind::Mouse:
            host_.SetMouseDown(event.down);
            return;
        case InputEvent::Kind::Close:
            if (closeRequested_) return;
            closeRequested_ = true;
            // As a window system would: the close arrives as a message, and
            // the control is closed while the frame loop dispatches it.
            host_.PostToProgram(
                [host = &host_, surface = surface_] { host->CloseControl(surface); });
            return;
    }
}

}  // namespace player
