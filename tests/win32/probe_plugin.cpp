// A stand-in plug-in for the platform control's tests: it makes the very
// calls that the emulator takes over, from inside a loaded module, and keeps
// a process-wide counter to show whether a load got fresh globals.
#include <windows.h>

#include <cstdint>

#define PROBE_EXPORT extern "C" __declspec(dllexport)

namespace {

int loadsSeen = 0;

}  // namespace

PROBE_EXPORT void TORVPluginMain(void *(*)(const char *)) {}

PROBE_EXPORT int ProbeNextCount() {
    return loadsSeen++;
}

PROBE_EXPORT uint32_t ProbeTickCount() {
    return GetTickCount();
}

PROBE_EXPORT int ProbeKeyboardByte(int virtualKey) {
    BYTE keys[256] = {};
    if (!GetKeyboardState(keys)) return -1;
    return keys[virtualKey];
}

PROBE_EXPORT int ProbeAsyncKey(int virtualKey) {
    return static_cast<uint16_t>(GetAsyncKeyState(virtualKey));
}

PROBE_EXPORT void ProbeDebugOutput(const char *text) {
    OutputDebugStringA(text);
}

PROBE_EXPORT HBITMAP ProbeMakeDibSection() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = -4;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

PROBE_EXPORT HBITMAP ProbeMakeBitmap() {
    return CreateBitmap(4, 4, 1, 1, nullptr);
}

PROBE_EXPORT HDC ProbeMakeDC() {
    return CreateCompatibleDC(nullptr);
}

PROBE_EXPORT int ProbeDeleteObject(HGDIOBJ object) {
    return DeleteObject(object);
}

PROBE_EXPORT int ProbeDeleteDC(HDC dc) {
    return DeleteDC(dc);
}
