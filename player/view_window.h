// A real window that shows the control's view and hands the user's keys,
// mouse button and window closing to the player's input router: SDL2 on
// Linux (sdl_window.cpp), a Win32 window on Windows (win32_window.cpp).
#pragma once

#include <memory>
#include <string>

#include "emulator/pixel_surface.h"
#include "player/input_router.h"
#include "player/input_script.h"

namespace player {

class ViewWindow {
  public:
    virtual ~ViewWindow() = default;

    // Where the user's input goes from now on.
    virtual void RouteInputTo(InputRouter *router) = 0;
    // The run is over: no more input is routed, and the host's pixels,
    // which go before the window does, are not painted again.
    virtual void Detach() = 0;
    // Shows the view: the window-sized pixels of `window` from (left, top).
    virtual void Present(const emulator::PixelSurface &window, int left, int top) = 0;
    // Routes the input that arrived since the last call.  A window whose
    // input comes as messages of the thread needs nothing here: the frame
    // loop dispatches them into it.
    virtual void PollInput() = 0;
    // Puts a scripted action into the window system's queue, as if the user
    // had done it; it then reaches the router as the user's input does.
    virtual void Inject(const InputAction &action) = 0;
    // Saves what the window shows now as PNG.
    virtual bool SaveScreenshot(const std::string &path, std::string *error) = 0;
};

// A window of the view's size; null and a reason when there is no display or
// the window system refuses.
std::unique_ptr<ViewWindow> OpenViewWindow(const std::string &title, int width, int height,
                                           std::string *error);

}  // namespace player
