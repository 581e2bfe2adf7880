// Window classes, windows and the posted-message queues of the USER32
// stand-in.
//
// Classes and windows are process-wide, as on Windows, so that a handle means
// the same window on every thread.  Each thread has its own queue; a window
// belongs to the thread that created it, and a message posted to it lands in
// that thread's queue.  No lock is held while a window procedure runs, so a
// procedure may post, peek, dispatch and destroy, its own window included.
//
// A quit is the queue's flag, as on Windows: WM_QUIT comes once nothing posted
// is left.  Not modelled: sent (non-queued) messages other than WM_DESTROY, WM_CREATE
// and the other creation messages, child windows, timers and WM_CHAR
// synthesis by TranslateMessage.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/stand_in_control.h"
#include "platform/user_internal.h"

namespace {

// Windows' default limit of posted messages per queue; beyond it a post
// fails, which also stops a procedure that reposts itself from eating memory.
constexpr size_t postedMessageLimit = 10000;

// Documented by Windows for PeekMessage: with this window only thread
// messages (those with no window) are retrieved.
const HWND threadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

constexpr UINT wmSysKeyDown = 0x0104u;
constexpr UINT wmSysKeyUp = 0x0105u;

// A quit is not a queued message but a flag of the queue with its exit code:
// PeekMessageA makes WM_QUIT from it once no posted message is left to take.
struct ThreadQueue {
    std::mutex lock;
    std::deque<MSG> messages;
    bool quitPending = false;
    int quitCode = 0;
};

// Shared so that a window can name its owner's queue and find out, through
// its weak pointer, that the owning thread has ended.
const std::shared_ptr<ThreadQueue> &CurrentQueue() {
    thread_local const std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    return queue;
}

struct WindowClass {
    std::string name;
    ATOM atom;
    WNDPROC procedure;
};

struct Window {
    WNDPROC procedure;
    std::weak_ptr<ThreadQueue> owner;
    bool destroying;
};

// Lock order: the registry first, then a queue.
struct Registry {
    std::mutex lock;
    std::vector<WindowClass> classes;
    std::unordered_map<uintptr_t, Window> windows;
    // Handles are never reused, so a stale handle fails instead of reaching
    // a newer window.  They are numbers, never dereferenced.
    uintptr_t nextHandle = 0x10000;
};

// Never destroyed: threads may still post while the process exits.
Registry &TheRegistry() {
    static Registry *registry = new Registry;
    return *registry;
}

// String atoms occupy 0xC000 to 0xFFFF.
constexpr ATOM firstClassAtom = 0xC000;
constexpr unsigned lastClassAtom = 0xFFFF;

// A class name below 0x10000 is an atom (MAKEINTATOM), not a pointer.
bool IsAtomName(LPCSTR name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

ATOM AtomOfName(LPCSTR name) {
    return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
}

// Class names compare without regard to case, as Windows does.
bool SameClassName(const std::string &registered, const char *name) {
    return std::equal(registered.begin(), registered.end(), name, name + std::strlen(name),
                      [](char a, char b) {
                          auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
                          return lower(a) == lower(b);
                      });
}

const WindowClass *FindClass(const Registry &registry, LPCSTR name) {
    if (name == nullptr) return nullptr;
    for (const WindowClass &windowClass : registry.classes) {
        const bool matches = IsAtomName(name) ? windowClass.atom == AtomOfName(name)
                                              : SameClassName(windowClass.name, name);
        if (matches) return &windowClass;
    }
    return nullptr;
}

uintptr_t HandleKey(HWND window) {
    return reinterpret_cast<uintptr_t>(window);
}

Window *FindWindowRecord(Registry &registry, HWND window) {
    auto found = registry.windows.find(HandleKey(window));
    return found == registry.windows.end() ? nullptr : &found->second;
}

bool IsOwnedByCallingThread(const Window &window) {
    return window.owner.lock() == CurrentQueue();
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG posted{};
    posted.hwnd = window;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    posted.time = torv::platform::CurrentTickWithoutStepping();
    return posted;  // pt stays (0, 0): the stand-in has no pointer position
}

bool Append(ThreadQueue &queue, const MSG &message) {
    std::lock_guard guard(queue.lock);
    if (queue.messages.size() >= postedMessageLimit) return false;
    queue.messages.push_back(message);
    return true;
}

// Windows drops the posted messages of a window that is destroyed.
void DropMessagesFor(ThreadQueue &queue, HWND window) {
    std::lock_guard guard(queue.lock);
    std::erase_if(queue.messages, [window](const MSG &queued) { return queued.hwnd == window; });
}

bool MatchesWindowFilter(const MSG &message, HWND filter) {
    if (filter == nullptr) return true;
    if (filter == threadMessagesOnly) return message.hwnd == nullptr;
    return message.hwnd == filter;
}

// Both bounds zero means no filter; otherwise the range is inclusive, and a
// range whose minimum exceeds its maximum holds nothing.
bool MatchesRangeFilter(const MSG &message, UINT filterMin, UINT filterMax) {
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

// A quit is a thread message: a filter on a window never retrieves it, while
// the range filter does not apply to it.
bool QuitPassesWindowFilter(HWND filter) {
    return filter == nullptr || filter == threadMessagesOnly;
}

MSG MakeQuitMessage(int exitCode) {
    return MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(exitCode)), 0);
}

// Marks the window as going away and answers its procedure, or null when the
// calling thread may not destroy it (unknown, another thread's, or already
// being destroyed further up the stack).
WNDPROC BeginDestroying(HWND window) {
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    Window *record = FindWindowRecord(registry, window);
    if (record == nullptr || record->destroying || !IsOwnedByCallingThread(*record)) {
        return nullptr;
    }
    record->destroying = true;
    return record->procedure;
}

void ForgetWindow(HWND window) {
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    registry.windows.erase(HandleKey(window));
}

// The procedure of a window of the calling thread, or null.
WNDPROC ProcedureForDispatch(HWND window) {
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const Window *record = FindWindowRecord(registry, window);
    if (record == nullptr || !IsOwnedByCallingThread(*record)) return nullptr;
    return record->procedure;
}

}  // namespace

extern "C" {

// Refuses a missing record, name or procedure and a name already taken.
ATOM WINAPI RegisterClassA(const WNDCLASSA *windowClass) {
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr) return 0;
    LPCSTR name = windowClass->lpszClassName;
    if (name == nullptr || IsAtomName(name)) return 0;
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    if (FindClass(registry, name) != nullptr) return 0;
    const unsigned atom = firstClassAtom + registry.classes.size();
    if (atom > lastClassAtom) return 0;
    registry.classes.push_back({name, static_cast<ATOM>(atom), windowClass->lpfnWndProc});
    return static_cast<ATOM>(atom);
}

// Any window is a record with its class's procedure, owned by the calling
// thread.  Position, size, style, menu and creation parameter are accepted and
// ignored.  Fails for an unknown class or a parent that is neither none,
// HWND_MESSAGE nor a live window.
HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR, DWORD, int, int, int, int, HWND parent,
                            HMENU, HINSTANCE, LPVOID) {
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const WindowClass *windowClass = FindClass(registry, className);
    if (windowClass == nullptr) return nullptr;
    if (parent != nullptr && parent != HWND_MESSAGE &&
        FindWindowRecord(registry, parent) == nullptr) {
        return nullptr;
    }
    const uintptr_t handle = registry.nextHandle;
    registry.nextHandle += 0x10;
    registry.windows.emplace(handle, Window{windowClass->procedure, CurrentQueue(), false});
    return reinterpret_cast<HWND>(handle);
}

// Sends WM_DESTROY to the window's procedure, then forgets the window and
// drops its posted messages.  Only the owning thread may destroy a window.
BOOL WINAPI DestroyWindow(HWND window) {
    WNDPROC procedure = BeginDestroying(window);
    if (procedure == nullptr) return FALSE;
    procedure(window, WM_DESTROY, 0, 0);
    ForgetWindow(window);
    DropMessagesFor(*CurrentQueue(), window);
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// With no window the message is a thread message of the calling thread.
// Otherwise it goes to the queue of the window's thread; an unknown window, one
// being destroyed, one whose thread has ended, or a full queue refuse it.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG posted = MakeMessage(window, message, wParam, lParam);
    if (window == nullptr) return Append(*CurrentQueue(), posted) ? TRUE : FALSE;
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const Window *record = FindWindowRecord(registry, window);
    if (record == nullptr || record->destroying) return FALSE;
    const std::shared_ptr<ThreadQueue> queue = record->owner.lock();
    if (queue == nullptr) return FALSE;
    return Append(*queue, posted) ? TRUE : FALSE;
}

// Takes (PM_REMOVE) or copies (PM_NOREMOVE) the oldest message of the calling
// thread's queue that passes both filters; when there is none, the pending
// quit as WM_QUIT.  PM_NOYIELD and the message-kind
// flags in the high word change nothing here.
BOOL WINAPI PeekMessageA(MSG *message, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeFlags) {
    if (message == nullptr) return FALSE;
    ThreadQueue &queue = *CurrentQueue();
    std::lock_guard guard(queue.lock);
    auto found = std::find_if(queue.messages.begin(), queue.messages.end(), [&](const MSG &queued) {
        return MatchesWindowFilter(queued, window) &&
               MatchesRangeFilter(queued, filterMin, filterMax);
    });
    if (found != queue.messages.end()) {
        *message = *found;
        if ((removeFlags & PM_REMOVE) != 0) queue.messages.erase(found);
        return TRUE;
    }
    if (!queue.quitPending || !QuitPassesWindowFilter(window)) return FALSE;
    *message = MakeQuitMessage(queue.quitCode);
    if ((removeFlags & PM_REMOVE) != 0) queue.quitPending = false;
    return TRUE;
}

// Sets the calling thread's quit flag; the last exit code given is the one
// that WM_QUIT carries.
void WINAPI PostQuitMessage(int exitCode) {
    ThreadQueue &queue = *CurrentQueue();
    std::lock_guard guard(queue.lock);
    queue.quitPending = true;
    queue.quitCode = exitCode;
}

// Reports, as Windows does, whether the message is a key message; it posts no
// WM_CHAR, since nothing of ours reads characters from the queue.
BOOL WINAPI TranslateMessage(const MSG *message) {
    if (message == nullptr) return FALSE;
    switch (message->message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case wmSysKeyDown:
        case wmSysKeyUp:
            return TRUE;
        default:
            return FALSE;
    }
}

// Calls the procedure of the message's window and answers its result.  Thread
// messages, unknown windows and other threads' windows are not dispatched and
// answer 0.
LRESULT WINAPI DispatchMessageA(const MSG *message) {
    if (message == nullptr || message->hwnd == nullptr) return 0;
    WNDPROC procedure = ProcedureForDispatch(message->hwnd);
    if (procedure == nullptr) return 0;
    // Copied first: the procedure may reuse or free the caller's record.
    const MSG call = *message;
    return procedure(call.hwnd, call.message, call.wParam, call.lParam);
}

int StandInPendingMessages(void) {
    ThreadQueue &queue = *CurrentQueue();
    std::lock_guard guard(queue.lock);
    return static_cast<int>(queue.messages.size());
}

}  // extern "C"
