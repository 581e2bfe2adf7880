// Scripted input: what the player's user does, frame by frame.  A script is
// text, one action a line, "#" starting a comment:
//
//   12 press right      key down at the start of frame 12
//   40 release right    key up
//   90 click            left button down at frame 90, up at frame 91
//   95 mouse down       left button down (mouse up: up)
//   120 close           the user closes the window
//
// Keys: left, right, up, down, space, escape.  Frames count from 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/shown_text.h"

namespace player {

enum class InputKey { Left, Right, Up, Down, Space, Escape };

struct KeyName {
    InputKey key;
    const char *name;
    int virtualKey;  // the Windows key code that the emulator's keyboard takes
};

// Every key the player knows, in the order of InputKey.
const std::vector<KeyName> &KnownKeys();
const char *NameOf(InputKey key);
int VirtualKeyOf(InputKey key);
std::optional<InputKey> KeyNamed(std::string_view name);

struct InputAction {
    enum class Kind { Press, Release, MouseDown, MouseUp, Close };
    int frame = 1;
    Kind kind = Kind::Press;
    InputKey key = InputKey::Left;  // for Press and Release
    bool operator==(const InputAction &) const = default;
};

class InputScript {
  public:
    InputScript() = default;
    explicit InputScript(std::vector<InputAction> actions);

    // Actions of one frame, in the order they were written.
    std::vector<InputAction> At(int frame) const;
    const std::vector<InputAction> &actions() const { return actions_; }
    bool empty() const { return actions_.empty(); }

  private:
    std::vector<InputAction> actions_;  // ordered by frame, stable
};

// Reads a script; on a bad line answers nothing and says which line and why.
std::optional<InputScript> ParseInputScript(std::string_view text, std::string *error);

// Quoted and ShownName, which the tools share.
using emulator::Quoted;
using emulator::ShownName;

}  // namespace player
