#include "player/sdl_window.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "emulator/png_io.h"

namespace player {

namespace {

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

std::optional<InputKey> KeyOf(SDL_Keycode sdlKey) {
    for (const KeyBinding &binding : kBindings) {
        if (binding.sdlKey == sdlKey) return binding.key;
    }
    return {};
}

const KeyBinding &BindingOf(InputKey key) {
    for (const KeyBinding &binding : kBindings) {
        if (binding.key == key) return binding;
    }
    return kBindings[0];
}

std::string SdlError(const char *what) {
    return std::string(what) + ": " + SDL_GetError();
}

bool IsSet(const char *variable) {
    const char *value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// Without a display SDL would settle for its offscreen driver and "show" the
// window to no one; a driver named in SDL_VIDEODRIVER is the user's choice.
bool DisplayReachable() {
    return IsSet("SDL_VIDEODRIVER") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

bool ShowsNothing(const char *driver) {
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
           std::strcmp(driver, "dummy") == 0;
}

}  // namespace

struct SdlWindow::Parts {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    int width = 0, height = 0;

    ~Parts() {
        if (texture != nullptr) SDL_DestroyTexture(texture);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();  // the player uses SDL for its window alone
    }

    void Draw() {
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    }
};

SdlWindow::SdlWindow(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

SdlWindow::~SdlWindow() = default;

std::unique_ptr<SdlWindow> SdlWindow::Open(const std::string &title, int width, int height,
                                           std::string *error) {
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
    if (!IsSet("SDL_VIDEODRIVER") && ShowsNothing(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        *error = "no display that SDL can reach";
        return nullptr;
    }
    auto parts = std::make_unique<Parts>();
    parts->width = width;
    parts->height = height;
    parts->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     width, height, SDL_WINDOW_SHOWN);
    if (parts->window == nullptr) {
        *error = SdlError("cannot open a window");
        return nullptr;
    }
    parts->renderer = SDL_CreateRenderer(parts->window, -1, SDL_RENDERER_SOFTWARE);
    if (parts->renderer == nullptr) {
        *error = SdlError("cannot draw into the window");
        return nullptr;
    }
    // The emulator's pixels are 0x00RRGGBB words: SDL's RGB888.
    parts->texture = SDL_CreateTexture(parts->renderer, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, width, height);
    if (parts->texture == nullptr) {
        *error = SdlError("cannot make the window's picture");
        return nullptr;
    }
    return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(parts)));
}

void SdlWindow::Present(const emulator::PixelSurface &window, int left, int top) {
    const uint32_t *first = window.Row(top) + left;
    SDL_UpdateTexture(parts_->texture, nullptr, first,
                      window.width() * static_cast<int>(sizeof(uint32_t)));
    parts_->Draw();
    SDL_RenderPresent(parts_->renderer);
}

std::vector<InputEvent> SdlWindow::TakeInput() {
    std::vector<InputEvent> input;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                std::optional<InputKey> key = KeyOf(event.key.keysym.sym);
                if (key && event.key.repeat == 0) {
                    input.push_back({InputEvent::Kind::Key, *key, event.type == SDL_KEYDOWN});
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    input.push_back({InputEvent::Kind::Mouse, InputKey::Left,
                                     event.type == SDL_MOUSEBUTTONDOWN});
                }
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    input.push_back({InputEvent::Kind::Close});
                }
                break;
            case SDL_QUIT:
                input.push_back({InputEvent::Kind::Close});
                break;
            default:
                break;
        }
    }
    return input;
}

void SdlWindow::Inject(const InputAction &action) {
    SDL_Event event{};
    Uint32 windowId = SDL_GetWindowID(parts_->window);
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
    SDL_PushEvent(&event);
}

bool SdlWindow::SaveScreenshot(const std::string &path, std::string *error) {
    int width = parts_->width, height = parts_->height;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    // Read back before presenting: after a present the back buffer's
    // contents are SDL's to keep or not.
    parts_->Draw();
    int read = SDL_RenderReadPixels(parts_->renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(),
                                    width * 3);
    SDL_RenderPresent(parts_->renderer);
    if (read != 0) {
        *error = SdlError("cannot read the window back");
        return false;
    }
    if (!emulator::WritePngRgb(path, width, height, rgb)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace player
