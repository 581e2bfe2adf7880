#include "emulator/platform_control.h"
#include "platform/stand_in_control.h"

namespace emulator::platform_control {

namespace {

StandInCall ToStandIn(RefusableCall call) {
    switch (call) {
        case RefusableCall::CreateDIBSection:
            return StandInCall_CreateDIBSection;
        case RefusableCall::CreateBitmap:
            return StandInCall_CreateBitmap;
        case RefusableCall::CreateCompatibleDC:
            return StandInCall_CreateCompatibleDC;
    }
    // Reached only by a value outside the enumeration, since the switch covers each name.
    return StandInCall_CreateDIBSection;
}

}  // namespace

// The plug-in calls the same shared platform library as the host does, so
// there is nothing to redirect.
void AttachToPlugin(void *) {}

void SetKeyboardKey(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    BYTE keys[256];
    // The keyboard is set as a whole table, so the current one is read first to keep the other
    // keys as they are.
    GetKeyboardState(keys);
    keys[virtualKey] = down ? 0x80 : 0x00;
    SetKeyboardState(keys);
}

void SetAsyncKey(int virtualKey, bool down) {
    StandInSetAsyncKeyDown(virtualKey, down);
}

void ResetInput() {
    StandInResetInput();
}

void UseManualClock(uint32_t start, uint32_t stepPerRead) {
    StandInUseManualClock(start, stepPerRead);
}

void AdvanceClock(uint32_t milliseconds) {
    StandInAdvanceClock(milliseconds);
}

void UseSystemClock() {
    StandInUseSystemClock();
}

std::string DebugOutput() {
    const char *text = StandInDebugOutput();
    // A std::string must not be built from null. The returned copy outlives a later
    // ClearDebugOutput.
    return text != nullptr ? text : "";
}

void ClearDebugOutput() {
    StandInClearDebugOutput();
}

void InjectFailure(RefusableCall call, int nth, bool repeat) {
    StandInInjectFailure(ToStandIn(call), nth, repeat);
}

void ClearFailures() {
    StandInClearFailures();
}

int LiveBitmaps() {
    return StandInLiveBitmaps();
}

int LiveDeviceContexts() {
    return StandInLiveDeviceContexts();
}

}  // namespace emulator::platform_control
