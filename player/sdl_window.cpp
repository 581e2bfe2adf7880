// The view window on Linux: SDL2, drawing with its software renderer.
#include "player/view_window.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "emulator/png_io.h"
#include "player/input_script.h"

namespace player {

namespace {

// Joins SDL's names for a key to the player's own. The one table serves both ways: KeyOf reads it
// for arriving events and BindingOf for scripted ones, so a key added here works for both.
struct KeyBinding {
    SDL_Keycode sdlKey;
    SDL_Scancode scancode;
    InputKey key;
};

constexpr std::array<KeyBinding, 6> kBindings = {{
    {SDLK_LEFT, SDL_SCANCODE_LEFT, InputKey::Left},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, InputKey::Right},
    {SDLK_UP, SDL_SCANCODE_UP, InputKey::Up},
    {SDLK_DOWN, SDL_SCANCODE_DOWN, InputKey::Down},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, InputKey::Space},
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, InputKey::Escape},
}};

// Looks a key up by its keycode, which follows the keyboard layout, not by its scancode. A key
// outside the table gives an empty result, and TakeInput then drops the event.
std::optional<InputKey> KeyOf(SDL_Keycode sdlKey) {
    for (const KeyBinding &binding : kBindings) {
        if (binding.sdlKey == sdlKey) return binding.key;
    }
    return {};
}

// The reverse lookup, for Inject. It returns a reference into the static table, so there has to be
// an entry to return: a key without a binding gets the first one, Left.
const KeyBinding &BindingOf(InputKey key) {
    for (const KeyBinding &binding : kBindings) {
        if (binding.key == key) return binding;
    }
    return kBindings[0];
}

// Copies SDL's message into a string at once, so the text outlives the SDL_Quit that follows when
// a half-made SdlView is destroyed.
std::string SdlError(const char *what) {
    return std::string(what) + ": " + SDL_GetError();
}

// A variable that is set but empty counts as unset: DISPLAY="" is no display.
bool IsSet(const char *variable) {
    const char *value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// Without a display SDL would settle for its offscreen driver and "show" the
// window to no one; a driver named in SDL_VIDEODRIVER is the user's choice.
bool DisplayReachable() {
    return IsSet("SDL_VIDEODRIVER") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

// SDL_GetCurrentVideoDriver gives null when no driver is running, so null is tested before the
// name is compared.
bool ShowsNothing(const char *driver) {
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
           std::strcmp(driver, "dummy") == 0;
}

// SDL for the player's window alone: initialised when the window opens,
// shut down whole with it.
class SdlView : public ViewWindow {
  public:
    ~SdlView() override;

    bool Make(const std::string &title, int width, int height, std::string *error);

    // The router is borrowed, never deleted here. It must outlive its use by PollInput, or be
    // taken away first with Detach.
    void RouteInputTo(InputRouter *router) override { router_ = router; }
    void Detach() override { router_ = nullptr; }
    void Present(const emulator::PixelSurface &window, int left, int top) override;
    void PollInput() override;
    void Inject(const InputAction &action) override;
    bool SaveScreenshot(const std::string &path, std::string *error) override;

  private:
    // Fills the back buffer from the texture but leaves presenting to the caller, so that
    // SaveScreenshot can read the pixels in between.
    void Draw() {
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    }
    std::vector<InputEvent> TakeInput();

    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    // The view's size, set once by Make; window, texture and screenshot all share it, so a texture
    // pixel is drawn as one window pixel.
    int width_ = 0, height_ = 0;
    InputRouter *router_ = nullptr;
};

SdlView::~SdlView() {
    // Also runs after a Make that failed halfway, hence the null checks. The parts go in the
    // reverse order of their making, since the texture belongs to the renderer and the renderer to
    // the window.
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
}

// On failure it returns at once with a reason and leaves what it has already made to the
// destructor.
bool SdlView::Make(const std::string &title, int width, int height, std::string *error) {
    width_ = width;
    height_ = height;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_SHOWN);
    if (window_ == nullptr) {
        *error = SdlError("cannot open a window");
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        *error = SdlError("cannot draw into the window");
        return false;
    }
    // The emulator's pixels are 0x00RRGGBB words: SDL's RGB888.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    if (texture_ == nullptr) {
        *error = SdlError("cannot make the window's picture");
        return false;
    }
    return true;
}

void SdlView::Present(const emulator::PixelSurface &window, int left, int top) {
    // The view is cut out of the larger surface without a copy: the pointer starts at its top left
    // pixel and the pitch is the whole surface's row. With a surface 640 wide and a view of 512,
    // SDL reads 2048 bytes of each row and steps on by 2560. The view's rectangle must therefore
    // lie inside the surface.
    const uint32_t *first = window.Row(top) + left;
    SDL_UpdateTexture(texture_, nullptr, first,
                      window.width() * static_cast<int>(sizeof(uint32_t)));
    Draw();
    SDL_RenderPresent(renderer_);
}

void SdlView::PollInput() {
    // The queue is emptied before the first event is applied, and also without a router, when the
    // input is simply dropped. The router is tested for each event, so a Detach during Apply stops
    // the rest.
    for (const InputEvent &event : TakeInput()) {
        if (router_ != nullptr) router_->Apply(event);
    }
}

std::vector<InputEvent> SdlView::TakeInput() {
    std::vector<InputEvent> input;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                std::optional<InputKey> key = KeyOf(event.key.keysym.sym);
                // Only the first press counts: the repeats that a held key produces are skipped,
                // so a key gives one down and one up.
                if (key && event.key.repeat == 0) {
                    input.push_back({InputEvent::Kind::Key, *key, event.type == SDL_KEYDOWN});
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    // The key comes before the down flag in InputEvent, so a mouse event has to
                    // fill it with something.
                    input.push_back({InputEvent::Kind::Mouse, InputKey::Left,
                                     event.type == SDL_MOUSEBUTTONDOWN});
                }
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    input.push_back({InputEvent::Kind::Close});
                }
                break;
            // SDL may send this besides the close event when its last window is closed, so one
            // click can yield two Close events.
            case SDL_QUIT:
                input.push_back({InputEvent::Kind::Close});
                break;
            default:
                break;
        }
    }
    return input;
}

void SdlView::Inject(const InputAction &action) {
    // Zeroed, so that a scripted key has repeat 0 and passes the test in TakeInput.
    SDL_Event event{};
    Uint32 windowId = SDL_GetWindowID(window_);
    using Kind = InputAction::Kind;
    switch (action.kind) {
        case Kind::Press:
        case Kind::Release: {
            const KeyBinding &binding = BindingOf(action.key);
            bool down = action.kind == Kind::Press;
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = windowId;
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = binding.sdlKey;
            event.key.keysym.scancode = binding.scancode;
            break;
        }
        case Kind::MouseDown:
        case Kind::MouseUp: {
            bool down = action.kind == Kind::MouseDown;
            event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.windowID = windowId;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            break;
        }
        case Kind::Close:
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = windowId;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            break;
    }
    // SDL copies the event into its queue, behind whatever already waits there; the next PollInput
    // delivers it.
    SDL_PushEvent(&event);
}

bool SdlView::SaveScreenshot(const std::string &path, std::string *error) {
    int width = width_, height = height_;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    // Read back before presenting: after a present the back buffer's
    // contents are SDL's to keep or not.
    Draw();
    // A row is exactly width * 3 bytes, without padding, which matches the size of rgb. The
    // texture still holds the last Present's pixels, so the redraw shows the same picture.
    int read =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3);
    SDL_RenderPresent(renderer_);
    if (read != 0) {
        *error = SdlError("cannot read the window back");
        return false;
    }
    if (!emulator::WritePngRgb(path, width, height, rgb)) {
        *error = "cannot write " + ShownName(path);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<ViewWindow> OpenViewWindow(const std::string &title, int width, int height,
                                           std::string *error) {
    // SDL_MAIN_HANDLED keeps SDL from replacing main, so SDL must be told that the program has
    // done its own start-up before it is initialised.
    SDL_SetMainReady();
    // The software renderer reads back exactly what it was given, on any
    // display, with or without a GPU.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (!DisplayReachable()) {
        *error = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = SdlError("no display");
        return nullptr;
    }
    // The driver is known only after initialisation. A display variable may be set while nothing
    // answers, and SDL then falls back to a driver without a screen; one the user named is
    // accepted.
    if (!IsSet("SDL_VIDEODRIVER") && ShowsNothing(SDL_GetCurrentVideoDriver())) {
        // No SdlView exists yet to shut SDL down, so it is done by hand. From the next step on,
        // its destructor does it, also when Make fails.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        *error = "no display that SDL can reach";
        return nullptr;
    }
    auto view = std::make_unique<SdlView>();
    if (!view->Make(title, width, height, error)) return nullptr;
    return view;
}

}  // namespace player
