// The translation from the Windows key table to host key codes.
#include "sprite/keyboard.h"

#include <array>
#include <cstring>

#include "platform/win32.h"

namespace kestrune {
namespace {

constexpr int keyStateCount = 256;
constexpr uint8_t keyDownBit = 0x80;

// Letters and main-keyboard digits are reported by their character codes.
constexpr std::array<KeyCodePair, 98> keyCodeTable = {{
    {0, 'A'},              // A
    {1, 'S'},              // S
    {2, 'D'},              // D
    {3, 'F'},              // F
    {4, 'H'},              // H
    {5, 'G'},              // G
    {6, 'Z'},              // Z
    {7, 'X'},              // X
    {8, 'C'},              // C
    {9, 'V'},              // V
    {11, 'B'},             // B
    {12, 'Q'},             // Q
    {13, 'W'},             // W
    {14, 'E'},             // E
    {15, 'R'},             // R
    {16, 'Y'},             // Y
    {17, 'T'},             // T
    {31, 'O'},             // O
    {32, 'U'},             // U
    {34, 'I'},             // I
    {35, 'P'},             // P
    {37, 'L'},             // L
    {38, 'J'},             // J
    {40, 'K'},             // K
    {45, 'N'},             // N
    {46, 'M'},             // M
    {18, '1'},             // 1
    {19, '2'},             // 2
    {20, '3'},             // 3
    {21, '4'},             // 4
    {22, '6'},             // 6
    {23, '5'},             // 5
    {25, '9'},             // 9
    {26, '7'},             // 7
    {28, '8'},             // 8
    {29, '0'},             // 0
    {122, VK_F1},          // F1
    {120, VK_F1 + 1},      // F2
    {99, VK_F1 + 2},       // F3
    {118, VK_F1 + 3},      // F4
    {96, VK_F1 + 4},       // F5
    {97, VK_F1 + 5},       // F6
    {98, VK_F1 + 6},       // F7
    {100, VK_F1 + 7},      // F8
    {101, VK_F1 + 8},      // F9
    {109, VK_F1 + 9},      // F10
    {103, VK_F1 + 10},     // F11
    {111, VK_F1 + 11},     // F12
    {105, VK_F1 + 12},     // F13
    {107, VK_F1 + 13},     // F14
    {113, VK_F1 + 14},     // F15
    {82, VK_NUMPAD0},      // keypad 0
    {83, VK_NUMPAD0 + 1},  // keypad 1
    {84, VK_NUMPAD0 + 2},  // keypad 2
    {85, VK_NUMPAD0 + 3},  // keypad 3
    {86, VK_NUMPAD0 + 4},  // keypad 4
    {87, VK_NUMPAD0 + 5},  // keypad 5
    {88, VK_NUMPAD0 + 6},  // keypad 6
    {89, VK_NUMPAD0 + 7},  // keypad 7
    {91, VK_NUMPAD0 + 8},  // keypad 8
    {92, VK_NUMPAD0 + 9},  // keypad 9
    {53, VK_ESCAPE},       // Escape
    {50, VK_OEM_3},        // grave accent
    {27, VK_OEM_MINUS},    // minus
    {24, VK_OEM_PLUS},     // equals
    {49, VK_SPACE},        // Space
    {51, VK_BACK},         // Backspace
    {48, VK_TAB},          // Tab
    {33, VK_OEM_4},        // left bracket
    {30, VK_OEM_6},        // right bracket
    {42, VK_OEM_5},        // backslash
    {57, VK_CAPITAL},      // Caps Lock
    {41, VK_OEM_1},        // semicolon
    {39, VK_OEM_7},        // apostrophe
    {36, VK_RETURN},       // Return
    {56, VK_SHIFT},        // Shift, either side
    {43, VK_OEM_COMMA},    // comma
    {47, VK_OEM_PERIOD},   // period
    {44, VK_OEM_2},        // slash
    {59, VK_CONTROL},      // Control, either side
    {58, VK_MENU},         // Alt, either side
    {126, VK_UP},          // Up arrow
    {125, VK_DOWN},        // Down arrow
    {123, VK_LEFT},        // Left arrow
    {124, VK_RIGHT},       // Right arrow
    {114, VK_INSERT},      // Insert
    {115, VK_HOME},        // Home
    {116, VK_PRIOR},       // Page Up
    {117, VK_DELETE},      // Delete
    {119, VK_END},         // End
    {121, VK_NEXT},        // Page Down
    {71, VK_NUMLOCK},      // Num Lock
    {75, VK_DIVIDE},       // keypad divide
    {67, VK_MULTIPLY},     // keypad multiply
    {78, VK_SUBTRACT},     // keypad minus
    {69, VK_ADD},          // keypad plus
    {76, VK_RETURN},       // keypad Enter: Windows does not tell it from Return
    {65, VK_DECIMAL},      // keypad decimal point
}};

constexpr bool EachHostCodeListedOnce() {
    for (size_t i = 0; i < keyCodeTable.size(); ++i) {
        for (size_t j = i + 1; j < keyCodeTable.size(); ++j) {
            if (keyCodeTable[i].hostCode == keyCodeTable[j].hostCode) return false;
        }
    }
    return true;
}
static_assert(EachHostCodeListedOnce(), "a host key code is listed twice: a row was mistyped");

void SetHostKeyBit(uint8_t keyMap[keyMapBytes], uint8_t hostCode) {
    keyMap[hostCode / 8] |= static_cast<uint8_t>(1u << (hostCode % 8));
}

}  // namespace

std::span<const KeyCodePair> KeyCodeTable() {
    return keyCodeTable;
}

void TakeKeyboardSnapshot(uint8_t keyMap[keyMapBytes]) {
    if (keyMap == nullptr) return;
    std::memset(keyMap, 0, keyMapBytes);
    BYTE keyStates[keyStateCount] = {};
    if (!GetKeyboardState(keyStates)) return;
    for (const KeyCodePair &pair : keyCodeTable) {
        if ((keyStates[pair.virtualKey] & keyDownBit) != 0) SetHostKeyBit(keyMap, pair.hostCode);
    }
}

bool KeyMapTest(const uint8_t keyMap[keyMapBytes], int32_t hostCode) {
    if (keyMap == nullptr || hostCode < 0 || hostCode >= keyMapBytes * 8) return false;
    return (keyMap[hostCode / 8] >> (hostCode % 8) & 1u) != 0;
}

}  // namespace kestrune
