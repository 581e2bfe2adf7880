// PageRequestZQT: five values that the host reads and writes itself, and the
// release function that gives back the references the instance holds.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

namespace morvane {

// Laid out in the order of the class's properties; each property's `param`
// is its field's offset here (0, 4, 8, 12, 16 with 32-bit handles).
struct PageRequestData {
    HostString rootURL;     // RootURL; never written by the plug-in
    HostString linkURL;     // LinkURL; never written by the plug-in
    void *file;             // File: a folder item, set by the host directly
    int32_t urlSourceType;  // URLSourceType
    uint8_t displayFile;    // DisplayFile, 0 or 1
};

namespace page_request_zqt {

// The destructor and the method Close.  Gives back each reference once and
// clears its field, so that Close followed by the destruction gives nothing
// back twice.
void Release(void *instance);

}  // namespace page_request_zqt
}  // namespace morvane
