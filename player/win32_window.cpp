// The view window on Windows: a plain Win32 window that copies the host
// window's DIB (the control's pixels) into its client area with BitBlt.
//
// Its messages are dispatched by the plug-in's frame loop, which takes one
// message of the thread per pass, so the window procedure runs inside Run,
// between frames: keys and the button reach the emulator's keyboard and
// mouse there (SetKeyDown, SetMouseDown), which is what the plug-in's
// redirected GetKeyboardState and GetAsyncKeyState report, and a close
// closes the control there, which ends the loop after that pass.  Anything
// the router does that must not happen inside the player's own code (a
// close while NextFrame runs) the router defers; see input_router.h.
#include <bitset>

#include "platform/win32.h"
#include "player/input_script.h"
#include "player/view_window.h"

namespace player {

namespace {

constexpr const char *kWindowClass = "KestrunePlayView";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kVirtualKeys = 256;

std::string SystemError(const std::string &what) {
    return what + " (Windows error " + std::to_string(GetLastError()) + ")";
}

// The lParam that the system gives a key message: repeat count 1, the scan
// code, the extended-key flag of the cursor keys, and for a release the
// previous-state and transition flags.
LPARAM KeyMessageDetails(int virtualKey, bool down) {
    UINT scanCode = MapVirtualKeyA(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC);
    bool extended = virtualKey == VK_LEFT || virtualKey == VK_RIGHT || virtualKey == VK_UP ||
                    virtualKey == VK_DOWN;
    uint32_t details = 1 | (scanCode & 0xFF) << 16 | (extended ? 1u << 24 : 0);
    if (!down) details |= 1u << 30 | 1u << 31;
    return static_cast<LPARAM>(details);
}

class Win32View : public ViewWindow {
  public:
    Win32View(int width, int height) : width_(width), height_(height) {}
    ~Win32View() override;

    bool Make(const std::string &title, std::string *error);

    void RouteInputTo(InputRouter *router) override { router_ = router; }
    void Detach() override;
    void Present(const emulator::PixelSurface &window, int left, int top) override;
    void PollInput() override {}
    void Inject(const InputAction &action) override;
    bool SaveScreenshot(const std::string &path, std::string *error) override;

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Key(int virtualKey, bool down);
    void Button(bool down);
    void LetGoOfEverything();
    void Paint();
    void CopyShown(HDC target) const;

    int width_, height_;
    HWND window_ = nullptr;
    InputRouter *router_ = nullptr;
    // What Present showed last, for repainting.
    const emulator::PixelSurface *shown_ = nullptr;
    int shownLeft_ = 0, shownTop_ = 0;
    // Keys and the button as this window saw them, so that losing the
    // focus lets go of them: their releases go to another window.
    std::bitset<kVirtualKeys> keysDown_;
    bool buttonDown_ = false;
};

Win32View::~Win32View() {
    Detach();
    if (window_ != nullptr) DestroyWindow(window_);
}

bool Win32View::Make(const std::string &title, std::string *error) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kWindowClass;
    if (RegisterClassA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        *error = SystemError("cannot register the window class");
        return false;
    }
    RECT frame{0, 0, width_, height_};
    AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    window_ = CreateWindowExA(0, kWindowClass, title.c_str(), kWindowStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                              nullptr, nullptr, instance, this);
    if (window_ == nullptr) {
        // What Wine answers without a display.
        *error = SystemError("no display: cannot open a window");
        return false;
    }
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    return true;
}

void Win32View::Detach() {
    router_ = nullptr;
    shown_ = nullptr;
}

LRESULT CALLBACK Win32View::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTA *>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto *view = reinterpret_cast<Win32View *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages before WM_NCCREATE, and those of destruction, need no view.
    if (view == nullptr || view->window_ == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return view->Handle(message, wParam, lParam);
}

LRESULT Win32View::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
            Key(static_cast<int>(wParam & 0xFF), message == WM_KEYDOWN);
            return 0;
        case WM_LBUTTONDOWN:
            SetCapture(window_);  // the release arrives here even off the window
            Button(true);
            return 0;
        case WM_LBUTTONUP:
            Button(false);
            ReleaseCapture();
            return 0;
        case WM_KILLFOCUS:
            LetGoOfEverything();
            return 0;
        case WM_CLOSE:
            // The window stays, showing the last frame, until the player is
            // done with it (a screenshot, the report).
            if (router_ != nullptr) router_->RequestClose();
            return 0;
        case WM_ERASEBKGND:
            if (shown_ != nullptr) return 1;  // the paint covers it all
            break;
        case WM_PAINT:
            Paint();
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

void Win32View::Key(int virtualKey, bool down) {
    keysDown_.set(static_cast<size_t>(virtualKey), down);
    if (router_ != nullptr) router_->ApplyKey(virtualKey, down);
}

void Win32View::Button(bool down) {
    if (buttonDown_ == down) return;
    buttonDown_ = down;
    if (router_ != nullptr) router_->ApplyMouse(down);
}

void Win32View::LetGoOfEverything() {
    for (int key = 0; key < kVirtualKeys; ++key) {
        if (keysDown_.test(static_cast<size_t>(key))) Key(key, false);
    }
    Button(false);
}

void Win32View::CopyShown(HDC target) const {
    BitBlt(target, 0, 0, width_, height_, shown_->dc(), shownLeft_, shownTop_, SRCCOPY);
}

void Win32View::Paint() {
    PAINTSTRUCT paint;
    HDC target = BeginPaint(window_, &paint);
    if (target != nullptr && shown_ != nullptr) CopyShown(target);
    EndPaint(window_, &paint);
}

void Win32View::Present(const emulator::PixelSurface &window, int left, int top) {
    shown_ = &window;
    shownLeft_ = left;
    shownTop_ = top;
    HDC target = GetDC(window_);
    if (target == nullptr) return;
    CopyShown(target);
    ReleaseDC(window_, target);
}

void Win32View::Inject(const InputAction &action) {
    using Kind = InputAction::Kind;
    switch (action.kind) {
        case Kind::Press:
        case Kind::Release: {
            int virtualKey = VirtualKeyOf(action.key);
            bool down = action.kind == Kind::Press;
            PostMessageA(window_, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(virtualKey),
                         KeyMessageDetails(virtualKey, down));
            return;
        }
        case Kind::MouseDown:
        case Kind::MouseUp: {
            // In the middle of the view.
            LPARAM where = MAKELPARAM(width_ / 2, height_ / 2);
            if (action.kind == Kind::MouseDown) {
                PostMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, where);
            } else {
                PostMessageA(window_, WM_LBUTTONUP, 0, where);
            }
            return;
        }
        case Kind::Close:
            PostMessageA(window_, WM_CLOSE, 0, 0);
            return;
    }
}

bool Win32View::SaveScreenshot(const std::string &path, std::string *error) {
    emulator::PixelSurface shot(width_, height_);
    HDC source = GetDC(window_);
    bool copied = shot.valid() && source != nullptr &&
                  BitBlt(shot.dc(), 0, 0, width_, height_, source, 0, 0, SRCCOPY) != 0;
    if (source != nullptr) ReleaseDC(window_, source);
    if (!copied) {
        *error = SystemError("cannot read the window back");
        return false;
    }
    if (!shot.SavePng(path)) {
        *error = "cannot write " + ShownName(path);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<ViewWindow> OpenViewWindow(const std::string &title, int width, int height,
                                           std::string *error) {
    auto view = std::make_unique<Win32View>(width, height);
    if (!view->Make(title, error)) return nullptr;
    return view;
}

}  // namespace player
