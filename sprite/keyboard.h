// The keyboard as a game on the surface sees it: a set of the host's key codes
// (the classic Macintosh virtual key codes) that were down at the last
// snapshot, filled from the Windows key table through a fixed translation.
#pragma once

#include <cstdint>
#include <span>

namespace kestrune {

// 256 bits: host key code k is bit k % 8 of byte k / 8, bit 0 the least
// significant.
inline constexpr int keyMapBytes = 32;

// One host key code and the Windows virtual-key code that reports it.
struct KeyCodePair {
    uint8_t hostCode;
    uint8_t virtualKey;
};

// Every host key code that the surface knows, each listed once.  Return (36)
// and keypad Enter (76) share VK_RETURN, since Windows reports both as it.
std::span<const KeyCodePair> KeyCodeTable();

// Clears `keyMap`, reads the thread's key table with one GetKeyboardState call
// and sets the bit of every host code whose virtual key is down.  When the
// platform refuses the read the snapshot stays empty: no key is down.
void TakeKeyboardSnapshot(uint8_t keyMap[keyMapBytes]);

// Whether `hostCode` was down at the snapshot.  Codes outside 0..255 have no
// bit and answer false.
bool KeyMapTest(const uint8_t keyMap[keyMapBytes], int32_t hostCode);

}  // namespace kestrune
