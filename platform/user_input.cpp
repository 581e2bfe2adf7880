// The keyboard of the USER32 stand-in.  Two separate pictures, as on Windows:
// the key table of each thread, which GetKeyboardState reports and which a
// real system updates as the thread takes its input messages, and the
// physical state of the devices, which GetAsyncKeyState reports at once.
#include <atomic>
#include <cstring>

#include "platform/stand_in_control.h"

namespace {

constexpr int keyCount = 256;

thread_local BYTE threadKeyTable[keyCount] = {};

// Shared by all threads, like the hardware it stands for.
std::atomic<bool> physicalKeyDown[keyCount] = {};

// The documented answer of GetAsyncKeyState for a key that is down: the most
// significant bit of the SHORT.
constexpr SHORT asyncDownBit = static_cast<SHORT>(0x8000);

bool IsVirtualKey(int virtualKey) {
    return virtualKey >= 0 && virtualKey < keyCount;
}

}  // namespace

extern "C" {

BOOL WINAPI GetKeyboardState(BYTE *keyStates) {
    if (keyStates == nullptr) return FALSE;
    std::memcpy(keyStates, threadKeyTable, keyCount);
    return TRUE;
}

BOOL WINAPI SetKeyboardState(BYTE *keyStates) {
    if (keyStates == nullptr) return FALSE;
    std::memcpy(threadKeyTable, keyStates, keyCount);
    return TRUE;
}

// Only the "down now" bit: the least significant "pressed since the last
// call" bit is documented as unreliable, and nothing of ours reads it.
SHORT WINAPI GetAsyncKeyState(int virtualKey) {
    if (!IsVirtualKey(virtualKey)) return 0;
    return physicalKeyDown[virtualKey].load() ? asyncDownBit : 0;
}

void StandInSetAsyncKeyDown(int virtualKey, BOOL down) {
    if (!IsVirtualKey(virtualKey)) return;
    physicalKeyDown[virtualKey].store(down != FALSE);
}

// Clears the physical keys and the key table of the calling thread; other
// threads' tables are theirs to reset.
void StandInResetInput(void) {
    std::memset(threadKeyTable, 0, keyCount);
    for (auto &key : physicalKeyDown) key.store(false);
}

}  // extern "C"
