// A real window (SDL2) that shows the control's view and turns the user's
// keys, mouse button and window closing into player input.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emulator/pixel_surface.h"
#include "player/input_router.h"
#include "player/input_script.h"

namespace player {

class SdlWindow {
  public:
    // A window of the view's size; null and a reason when there is no
    // display or SDL refuses.
    static std::unique_ptr<SdlWindow> Open(const std::string &title, int width, int height,
                                           std::string *error);
    ~SdlWindow();
    SdlWindow(const SdlWindow &) = delete;
    SdlWindow &operator=(const SdlWindow &) = delete;

    // Shows the width x height pixels of `window` from (left, top).
    void Present(const emulator::PixelSurface &window, int left, int top);
    // The input that arrived since the last call, in order.
    std::vector<InputEvent> TakeInput();
    // Puts a scripted action into the window system's event queue, as if
    // the user had done it; TakeInput then sees it like any other.
    void Inject(const InputAction &action);
    // Saves what the window shows now as PNG.
    bool SaveScreenshot(const std::string &path, std::string *error);

  private:
    struct Parts;
    explicit SdlWindow(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace player
