// Refusals of operator new inside the module that links refused_new.cpp (a
// test build of a plug-in): its own allocations only, not the host's.
#pragma once

#include <cstdint>

namespace testing_support {

// The nth operator new from now (1 = the next one) throws std::bad_alloc,
// and with fromThenOn every later one as well; nth 0 or less clears.
void RefuseNew(int32_t nth, uint8_t fromThenOn);
// Calls of operator new since the module was loaded, refused ones included.
int32_t NewCalls();

}  // namespace testing_support
