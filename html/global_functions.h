// The five global functions, which on this platform report that no HTML
// engine is present.  Each ignores its arguments and takes no reference.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

namespace morvane::global_functions {

uint8_t HTMLAvailable();                                             // false: no engine here
int32_t HTMLVersion();                                               // 0: no engine version
HostString HTMLUtilCreateFullURL(HostString root, HostString link);  // none
void *HTMLUtilFileFromURL(HostString root, HostString link);         // nil
HostString HTMLUtilURLFromFile(void *file);                          // none

}  // namespace morvane::global_functions
