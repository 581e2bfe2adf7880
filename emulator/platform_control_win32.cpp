// The Windows half of the platform control.  The plug-in talks to the real
// KERNEL32, USER32 and GDI32, so the few calls that the emulator must play
// (devices, clock, debugger output, refusals and object counts) are taken
// over by rewriting their slots in the import address tables of the plug-in
// and of the module that holds the emulator; everything else still goes to
// the system.  The emulator's module is rewritten as well because on Linux
// the stand-in plays these calls for the whole process: a test that reads
// the clock or counts bitmaps sees there what the plug-in sees, and must do
// so here too.
#include <windows.h>

#include <array>
#include <cstring>
#include <mutex>
#include <set>

#include "emulator/platform_control.h"

namespace emulator::platform_control {

namespace {

constexpr int kKeyCount = 256;

struct Refusal {
    int callsUntilRefusal = 0;  // 0: none pending
    bool repeat = false;
    bool refusingAll = false;  // a repeating refusal has begun
};

struct State {
    std::mutex lock;
    std::array<BYTE, kKeyCount> keyboard{};  // what GetKeyboardState reports
    std::array<bool, kKeyCount> asyncDown{};
    bool manualClock = false;
    uint32_t manualTicks = 0;
    uint32_t manualStep = 0;
    uint32_t systemOffset = 0;
    std::string debugOutput;
    std::array<Refusal, 3> refusals{};
    std::set<HGDIOBJ> liveBitmaps;  // made by a plug-in and not yet deleted
    std::set<HDC> liveDeviceContexts;
};

State &Shared() {
    static State state;
    return state;
}

// The system's own entry points, taken before any slot is rewritten: the
// replacements below live in a rewritten module, so calling the functions by
// name from here would come back to the replacements.
struct SystemCalls {
    decltype(&GetTickCount) getTickCount;
    decltype(&CreateDIBSection) createDIBSection;
    decltype(&CreateBitmap) createBitmap;
    decltype(&CreateCompatibleDC) createCompatibleDC;
    decltype(&DeleteDC) deleteDC;
    decltype(&DeleteObject) deleteObject;
};

template <typename Function>
Function SystemEntry(const char *library, const char *name) {
    HMODULE module = LoadLibraryA(library);  // each is loaded already; this keeps it so
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

const SystemCalls &System() {
    static const SystemCalls calls{
        SystemEntry<decltype(&GetTickCount)>("kernel32.dll", "GetTickCount"),
        SystemEntry<decltype(&CreateDIBSection)>("gdi32.dll", "CreateDIBSection"),
        SystemEntry<decltype(&CreateBitmap)>("gdi32.dll", "CreateBitmap"),
        SystemEntry<decltype(&CreateCompatibleDC)>("gdi32.dll", "CreateCompatibleDC"),
        SystemEntry<decltype(&DeleteDC)>("gdi32.dll", "DeleteDC"),
        SystemEntry<decltype(&DeleteObject)>("gdi32.dll", "DeleteObject"),
    };
    return calls;
}

bool IsVirtualKey(int virtualKey) {
    return virtualKey >= 0 && virtualKey < kKeyCount;
}

bool ShouldRefuse(RefusableCall call) {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    Refusal &refusal = state.refusals[static_cast<size_t>(call)];
    if (refusal.refusingAll) return true;
    if (refusal.callsUntilRefusal == 0) return false;
    if (--refusal.callsUntilRefusal > 0) return false;
    refusal.refusingAll = refusal.repeat;
    return true;
}

template <typename Handle>
void Track(std::set<Handle> State::*live, Handle handle) {
    if (handle == nullptr) return;
    State &state = Shared();
    std::lock_guard guard(state.lock);
    (state.*live).insert(handle);
}

template <typename Handle>
void Forget(std::set<Handle> State::*live, Handle handle) {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    (state.*live).erase(handle);
}

// --- The replacements, with the exact signatures (and stdcall) of the calls
// they stand for.

DWORD WINAPI PlayedGetTickCount() {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    if (!state.manualClock) return System().getTickCount() + state.systemOffset;
    uint32_t now = state.manualTicks;
    state.manualTicks += state.manualStep;
    return now;
}

BOOL WINAPI PlayedGetKeyboardState(PBYTE keyStates) {
    if (keyStates == nullptr) return FALSE;
    State &state = Shared();
    std::lock_guard guard(state.lock);
    std::memcpy(keyStates, state.keyboard.data(), kKeyCount);
    return TRUE;
}

// Only the "down now" bit: the "pressed since the last call" bit is
// documented as unreliable, and the plug-ins do not read it.
SHORT WINAPI PlayedGetAsyncKeyState(int virtualKey) {
    if (!IsVirtualKey(virtualKey)) return 0;
    State &state = Shared();
    std::lock_guard guard(state.lock);
    return state.asyncDown[static_cast<size_t>(virtualKey)] ? static_cast<SHORT>(0x8000) : 0;
}

void WINAPI PlayedOutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    State &state = Shared();
    std::lock_guard guard(state.lock);
    state.debugOutput += text;
}

HBITMAP WINAPI PlayedCreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits,
                                      HANDLE section, DWORD offset) {
    if (ShouldRefuse(RefusableCall::CreateDIBSection)) {
        if (bits != nullptr) *bits = nullptr;
        return nullptr;
    }
    HBITMAP bitmap = System().createDIBSection(dc, info, usage, bits, section, offset);
    Track<HGDIOBJ>(&State::liveBitmaps, bitmap);
    return bitmap;
}

HBITMAP WINAPI PlayedCreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                  const void *bits) {
    if (ShouldRefuse(RefusableCall::CreateBitmap)) return nullptr;
    HBITMAP bitmap = System().createBitmap(width, height, planes, bitsPerPixel, bits);
    Track<HGDIOBJ>(&State::liveBitmaps, bitmap);
    return bitmap;
}

HDC WINAPI PlayedCreateCompatibleDC(HDC reference) {
    if (ShouldRefuse(RefusableCall::CreateCompatibleDC)) return nullptr;
    HDC dc = System().createCompatibleDC(reference);
    Track(&State::liveDeviceContexts, dc);
    return dc;
}

BOOL WINAPI PlayedDeleteDC(HDC dc) {
    BOOL deleted = System().deleteDC(dc);
    if (deleted) Forget(&State::liveDeviceContexts, dc);
    return deleted;
}

BOOL WINAPI PlayedDeleteObject(HGDIOBJ object) {
    BOOL deleted = System().deleteObject(object);
    if (deleted) Forget(&State::liveBitmaps, object);
    return deleted;
}

struct Redirect {
    const char *name;
    void *replacement;
};

const Redirect kRedirects[] = {
    {"GetTickCount", reinterpret_cast<void *>(&PlayedGetTickCount)},
    {"GetKeyboardState", reinterpret_cast<void *>(&PlayedGetKeyboardState)},
    {"GetAsyncKeyState", reinterpret_cast<void *>(&PlayedGetAsyncKeyState)},
    {"OutputDebugStringA", reinterpret_cast<void *>(&PlayedOutputDebugStringA)},
    {"CreateDIBSection", reinterpret_cast<void *>(&PlayedCreateDIBSection)},
    {"CreateBitmap", reinterpret_cast<void *>(&PlayedCreateBitmap)},
    {"CreateCompatibleDC", reinterpret_cast<void *>(&PlayedCreateCompatibleDC)},
    {"DeleteDC", reinterpret_cast<void *>(&PlayedDeleteDC)},
    {"DeleteObject", reinterpret_cast<void *>(&PlayedDeleteObject)},
};

const Redirect *FindRedirect(const char *importName) {
    for (const Redirect &redirect : kRedirects) {
        if (std::strcmp(redirect.name, importName) == 0) return &redirect;
    }
    return nullptr;
}

void WriteSlot(ULONG_PTR *slot, void *replacement) {
    DWORD previous = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous)) return;
    *slot = reinterpret_cast<ULONG_PTR>(replacement);
    VirtualProtect(slot, sizeof *slot, previous, &previous);
}

// Imports are matched by name through the import name table, which MinGW's
// and Microsoft's linkers both emit; a module without one keeps its imports.
void RedirectImports(HMODULE module) {
    auto *base = reinterpret_cast<BYTE *>(module);
    if (base == nullptr) return;
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    auto *headers = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    if (headers->Signature != IMAGE_NT_SIGNATURE) return;
    const IMAGE_DATA_DIRECTORY &imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0) return;
    auto *library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
    for (; library->Name != 0; ++library) {
        if (library->OriginalFirstThunk == 0) continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *import = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            const Redirect *redirect = FindRedirect(reinterpret_cast<const char *>(import->Name));
            if (redirect != nullptr) WriteSlot(&slots->u1.Function, redirect->replacement);
        }
    }
}

HMODULE EmulatorModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&System), &module);
    return module;
}

// From the start of the process, as the stand-in is on Linux, so that no
// object that the emulator makes goes uncounted.
const bool kEmulatorRedirected = [] {
    System();
    RedirectImports(EmulatorModule());
    return true;
}();

}  // namespace

void AttachToPlugin(void *module) {
    RedirectImports(static_cast<HMODULE>(module));
}

void SetKeyboardKey(int virtualKey, bool down) {
    if (!IsVirtualKey(virtualKey)) return;
    State &state = Shared();
    std::lock_guard guard(state.lock);
    state.keyboard[static_cast<size_t>(virtualKey)] = down ? 0x80 : 0x00;
}

void SetAsyncKey(int virtualKey, bool down) {
    if (!IsVirtualKey(virtualKey)) return;
    State &state = Shared();
    std::lock_guard guard(state.lock);
    state.asyncDown[static_cast<size_t>(virtualKey)] = down;
}

void ResetInput() {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    state.keyboard.fill(0);
    state.asyncDown.fill(false);
}

void UseManualClock(uint32_t start, uint32_t stepPerRead) {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    state.manualClock = true;
    state.manualTicks = start;
    state.manualStep = stepPerRead;
}

void AdvanceClock(uint32_t milliseconds) {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    if (state.manualClock) {
        state.manualTicks += milliseconds;
    } else {
        state.systemOffset += milliseconds;
    }
}

void UseSystemClock() {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    state.manualClock = false;
    state.systemOffset = 0;
}

std::string DebugOutput() {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    return state.debugOutput;
}

void ClearDebugOutput() {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    state.debugOutput.clear();
}

void InjectFailure(RefusableCall call, int nth, bool repeat) {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    // A count below 1 clears the injection, as on the stand-in.
    state.refusals[static_cast<size_t>(call)] = nth > 0 ? Refusal{nth, repeat, false} : Refusal{};
}

void ClearFailures() {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    state.refusals.fill(Refusal{});
}

int LiveBitmaps() {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    return static_cast<int>(state.liveBitmaps.size());
}

int LiveDeviceContexts() {
    State &state = Shared();
    std::lock_guard guard(state.lock);
    return static_cast<int>(state.liveDeviceContexts.size());
}

}  // namespace emulator::platform_control
