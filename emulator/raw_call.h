// Calls across the boundary whose signature is known only at run time.
//
// Every value that crosses is of integer class (int32_t, a one-byte boolean,
// a pointer), and both ABIs we run on pass such arguments in full-width
// slots: general registers on x86-64 System V, 4-byte stack slots with cdecl
// on 32-bit Windows, where the caller also cleans the stack.  So a function
// of any of our signatures can be called through one taking pointer-wide
// integers, and the result is read back at its declared width (one byte for
// a boolean, as the boundary requires).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace emulator {

inline constexpr size_t kMaxRawArguments = 8;
inline constexpr size_t kEventTrampolines = 64;

intptr_t CallRaw(void *function, const std::vector<intptr_t> &args);
inline intptr_t CallRaw(void *function, std::initializer_list<intptr_t> args) {
    return CallRaw(function, std::vector<intptr_t>(args));
}

// The handler address that GetEventInstance answers for event slot `index`:
// called by the plug-in as handler(instance, args...), it dispatches to the
// program's handler of that event of that instance.
void *EventTrampoline(size_t index);

}  // namespace emulator
