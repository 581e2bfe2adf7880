// How the host emulator plays the devices and faults of the platform: the
// keyboard and mouse, the clock, the debugger output and refusals of the
// graphics calls.  On Linux this drives the platform stand-in; on Windows it
// redirects the loaded plug-in's imports of those few calls to the emulator.
#pragma once

#include <cstdint>
#include <string>

namespace emulator::platform_control {

enum class RefusableCall { CreateDIBSection, CreateBitmap, CreateCompatibleDC };

// Called once for every plug-in module the host loads (module: the handle
// dlopen or LoadLibrary gave).
void AttachToPlugin(void *module);

void SetKeyboardKey(int virtualKey, bool down);  // what GetKeyboardState reports
void SetAsyncKey(int virtualKey, bool down);     // what GetAsyncKeyState reports
void ResetInput();

void UseManualClock(uint32_t start, uint32_t stepPerRead);
void AdvanceClock(uint32_t milliseconds);
void UseSystemClock();

std::string DebugOutput();
void ClearDebugOutput();

// The nth such call from now fails (and every later one with repeat).
void InjectFailure(RefusableCall call, int nth, bool repeat);
void ClearFailures();

int LiveBitmaps();
int LiveDeviceContexts();

}  // namespace emulator::platform_control
