/*
 * Fixed zero and null results take the place of an engine, so these calls keep no state and
 * allocate nothing.
 */
#include "html/global_functions.h"

namespace morvane::global_functions {

uint8_t HTMLAvailable() {
    return 0;
}

int32_t HTMLVersion() {
    return 0;
}

HostString HTMLUtilCreateFullURL(HostString, HostString) {
    return nullptr;
}

void *HTMLUtilFileFromURL(HostString, HostString) {
    return nullptr;
}

HostString HTMLUtilURLFromFile(void *) {
    return nullptr;
}

}  // namespace morvane::global_functions
