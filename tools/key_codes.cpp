// The key-code table of KeyTest, as a program on the surface sees it.
#include "tools/key_codes.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <variant>

#include "platform/win32.h"

namespace docgen {
namespace {

using emulator::Value;

// KeyTest answers for codes 0..255 only; the keyboard table has 256 keys.
constexpr int kHostCodeCount = 256;
constexpr int kVirtualKeyCount = 256;

struct VirtualKeyName {
    uint8_t code;
    const char *symbol;  // the Windows name of the virtual key
    const char *key;     // the key as a reader finds it on a US keyboard
    int hostCode;        // for a key that shares its virtual key: its own code, else -1
};

// Every key that is not a letter, digit, function key or keypad digit, in the
// order of the table: the main keyboard, the arrows, the editing keys, the
// rest of the keypad.
constexpr VirtualKeyName kVirtualKeyNames[] = {
    {VK_ESCAPE, "VK_ESCAPE", "Escape", -1},
    {VK_OEM_3, "VK_OEM_3", "grave accent `` ` ``", -1},
    {VK_OEM_MINUS, "VK_OEM_MINUS", "minus `-`", -1},
    {VK_OEM_PLUS, "VK_OEM_PLUS", "equals `=`", -1},
    {VK_SPACE, "VK_SPACE", "Space", -1},
    {VK_BACK, "VK_BACK", "Backspace", -1},
    {VK_TAB, "VK_TAB", "Tab", -1},
    {VK_OEM_4, "VK_OEM_4", "left bracket `[`", -1},
    {VK_OEM_6, "VK_OEM_6", "right bracket `]`", -1},
    {VK_OEM_5, "VK_OEM_5", "backslash `\\`", -1},
    {VK_CAPITAL, "VK_CAPITAL", "Caps Lock", -1},
    {VK_OEM_1, "VK_OEM_1", "semicolon `;`", -1},
    {VK_OEM_7, "VK_OEM_7", "apostrophe `'`", -1},
    {VK_RETURN, "VK_RETURN", "Return", -1},
    {VK_SHIFT, "VK_SHIFT", "Shift (either)", -1},
    {VK_OEM_COMMA, "VK_OEM_COMMA", "comma `,`", -1},
    {VK_OEM_PERIOD, "VK_OEM_PERIOD", "period `.`", -1},
    {VK_OEM_2, "VK_OEM_2", "slash `/`", -1},
    {VK_CONTROL, "VK_CONTROL", "Control (either)", -1},
    {VK_MENU, "VK_MENU", "Alt (either)", -1},
    {VK_UP, "VK_UP", "Up arrow", -1},
    {VK_DOWN, "VK_DOWN", "Down arrow", -1},
    {VK_LEFT, "VK_LEFT", "Left arrow", -1},
    {VK_RIGHT, "VK_RIGHT", "Right arrow", -1},
    {VK_INSERT, "VK_INSERT", "Insert", -1},
    {VK_HOME, "VK_HOME", "Home", -1},
    {VK_PRIOR, "VK_PRIOR", "Page Up", -1},
    {VK_DELETE, "VK_DELETE", "Delete", -1},
    {VK_END, "VK_END", "End", -1},
    {VK_NEXT, "VK_NEXT", "Page Down", -1},
    {VK_NUMLOCK, "VK_NUMLOCK", "Num Lock", -1},
    {VK_DIVIDE, "VK_DIVIDE", "keypad divide `/`", -1},
    {VK_MULTIPLY, "VK_MULTIPLY", "keypad multiply `*`", -1},
    {VK_SUBTRACT, "VK_SUBTRACT", "keypad minus `-`", -1},
    {VK_ADD, "VK_ADD", "keypad plus `+`", -1},
    // Windows sends VK_RETURN for both Enter keys.
    {VK_RETURN, "VK_RETURN", "keypad Enter (reported as Return)", 76},
    {VK_DECIMAL, "VK_DECIMAL", "keypad decimal point `.`", -1},
};

std::string Hex(uint8_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

bool IsLetterOrDigit(uint8_t vk) {
    return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
}
bool IsFunctionKey(uint8_t vk) {
    return vk >= VK_F1 && vk < VK_F1 + 24;
}
bool IsKeypadDigit(uint8_t vk) {
    return vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9;
}

// The named key of a pair that is none of the numbered groups; null for an
// unknown key.
const VirtualKeyName *FindKeyName(const KeyCodePair &pair) {
    const VirtualKeyName *shared = nullptr, *plain = nullptr;
    for (const VirtualKeyName &candidate : kVirtualKeyNames) {
        if (candidate.code != pair.virtualKey) continue;
        if (candidate.hostCode == pair.hostCode) shared = &candidate;
        if (candidate.hostCode < 0 && plain == nullptr) plain = &candidate;
    }
    return shared != nullptr ? shared : plain;
}

// Where a pair stands in the table: letters, then main-keyboard digits, each
// by host code; then function keys and keypad digits by number; then the
// named keys in their list's order.
std::pair<int, int> TableOrder(const KeyCodePair &pair) {
    uint8_t vk = pair.virtualKey;
    if (vk >= 'A' && vk <= 'Z') return {0, pair.hostCode};
    if (vk >= '0' && vk <= '9') return {1, pair.hostCode};
    if (IsFunctionKey(vk)) return {2, vk};
    if (IsKeypadDigit(vk)) return {3, vk};
    const VirtualKeyName *name = FindKeyName(pair);
    return {4, name == nullptr ? kVirtualKeyCount : static_cast<int>(name - kVirtualKeyNames)};
}

// The key and the virtual-key column of one pair; false for an unknown key.
bool NameKey(const KeyCodePair &pair, std::string *key, std::string *virtualKey) {
    uint8_t vk = pair.virtualKey;
    if (IsLetterOrDigit(vk)) {
        *key = std::string(1, static_cast<char>(vk));
        *virtualKey = Hex(vk) + " `'" + std::string(1, static_cast<char>(vk)) + "'`";
    } else if (IsFunctionKey(vk)) {
        *key = "F" + std::to_string(vk - VK_F1 + 1);
        *virtualKey = Hex(vk) + " VK_" + *key;
    } else if (IsKeypadDigit(vk)) {
        *key = "keypad " + std::to_string(vk - VK_NUMPAD0);
        *virtualKey = Hex(vk) + " VK_NUMPAD" + std::to_string(vk - VK_NUMPAD0);
    } else {
        const VirtualKeyName *name = FindKeyName(pair);
        if (name == nullptr) return false;
        *key = name->key;
        *virtualKey = Hex(vk) + " " + name->symbol;
    }
    return true;
}

bool KeyTestAnswers(emulator::Host &host, void *control, int hostCode) {
    Value answer = host.Call(control, "KeyTest", {int32_t{hostCode}});
    return std::holds_alternative<bool>(answer) && std::get<bool>(answer);
}

}  // namespace

// Which host codes each virtual key sets: with that key alone down on the
// thread's keyboard, every code that KeyTest answers True for, as a program
// on a surface that is not running sees it.  A code that answers True with
// no key down is an error.
std::optional<std::vector<KeyCodePair>> ObserveKeyCodes(emulator::Host &host, void *control,
                                                        std::string *error) {
    for (int code = 0; code < kHostCodeCount; ++code) {
        if (KeyTestAnswers(host, control, code)) {
            *error = "KeyTest(" + std::to_string(code) + ") answers True with no key down";
            return std::nullopt;
        }
    }
    std::vector<KeyCodePair> pairs;
    for (int vk = 0; vk < kVirtualKeyCount; ++vk) {
        host.SetKeyDown(vk, true);
        for (int code = 0; code < kHostCodeCount; ++code) {
            if (KeyTestAnswers(host, control, code)) {
                pairs.push_back({code, static_cast<uint8_t>(vk)});
            }
        }
        host.SetKeyDown(vk, false);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const KeyCodePair &a, const KeyCodePair &b) {
        return TableOrder(a) < TableOrder(b);
    });
    return pairs;
}

std::optional<Lines> KeyTable(const std::vector<KeyCodePair> &pairs, std::string *error) {
    Table table{{"Host code", "Key", "Windows virtual key"}, {}};
    for (const KeyCodePair &pair : pairs) {
        std::string key, virtualKey;
        if (!NameKey(pair, &key, &virtualKey)) {
            *error = "host key code " + std::to_string(pair.hostCode) + " reads virtual key " +
                     Hex(pair.virtualKey) +
                     ", which torv-docgen cannot name: add it to kVirtualKeyNames";
            return std::nullopt;
        }
        table.rows.push_back({std::to_string(pair.hostCode), key, virtualKey});
    }
    return Render(table);
}

Lines UnlistedKeyCodes(const std::vector<KeyCodePair> &pairs) {
    std::set<int> listed;
    for (const KeyCodePair &pair : pairs) listed.insert(pair.hostCode);
    int highest = listed.empty() ? -1 : *listed.rbegin();
    std::string codes;
    for (int code = 0; code <= highest; ++code) {
        if (listed.count(code) != 0) continue;
        if (!codes.empty()) codes += ", ";
        codes += std::to_string(code);
    }
    return {"",
            "Codes that no key sets, so that `KeyTest` always answers False for them: " + codes +
                ", and every code from " + std::to_string(highest + 1) + " on.",
            ""};
}

}  // namespace docgen
