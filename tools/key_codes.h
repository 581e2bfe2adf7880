// The key-code table of KeyTest, read off a loaded SpriteSurface one key at a
// time, as a program on it sees the keyboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/host_emulator.h"
#include "tools/markdown.h"

namespace docgen {

// One host key code and the Windows virtual key that sets it.
struct KeyCodePair {
    int hostCode;
    uint8_t virtualKey;
};

// Which host codes each virtual key sets, in the order of the documented
// table; nullopt, with the reason in `error`, when the surface's answers make
// no table.
std::optional<std::vector<KeyCodePair>> ObserveKeyCodes(emulator::Host &host, void *control,
                                                        std::string *error);

// The table's rows, host code, key and virtual key; nullopt for a virtual key
// that the generator cannot name.
std::optional<Lines> KeyTable(const std::vector<KeyCodePair> &pairs, std::string *error);

// The sentence on the codes below the highest that no key sets.
Lines UnlistedKeyCodes(const std::vector<KeyCodePair> &pairs);

}  // namespace docgen
