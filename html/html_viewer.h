// HTMLViewerZQT: a viewer with no rendering engine on this platform.  It
// draws a crossed-out placeholder in the design environment, keeps the
// values of its settable properties, raises Open and Close in a running
// program and answers fixed neutral values everywhere else.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

namespace morvane {

// The control's instance data.  Each field's offset is the `param` of its
// property, at which the host reads it directly.
struct ViewerData {
    int32_t scrollbarH;         // ScollbarH: 0 On, 1 Off, 2 Auto
    int32_t scrollbarV;         // ScollbarV, the same codes
    uint8_t drawBorder;         // Drawborder
    uint8_t growboxCutOut;      // GrowboxCutOut
    uint8_t callNewURL;         // CallNewURL (before CallWasURLVisited, unlike the records)
    uint8_t callWasURLVisited;  // CallWasURLVisited
    uint8_t callURLtoFile;      // CallURLtoFile
    uint8_t reserved[31];       // declared to the host, never touched
};

inline constexpr int32_t kScrollbarAuto = 2;

namespace html_viewer_zqt {

// The viewer's data inside a control instance, or null for no instance.
ViewerData *DataOf(void *instance);

// Behaviour handlers.
void Initialise(void *instance);
void Paint(void *instance, void *graphics);
void Open(void *instance);
void Close(void *instance);
// Slots that the control fills without giving them work.
void IgnoreCall();

// Setters store their value as given, unchecked; the host reads it back
// directly.  Booleans arrive as one byte.
template <int32_t ViewerData::*field>
void StoreInteger(void *instance, int32_t /*param*/, int32_t value) {
    if (ViewerData *data = DataOf(instance)) data->*field = value;
}

template <uint8_t ViewerData::*field>
void StoreFlag(void *instance, int32_t /*param*/, uint8_t value) {
    if (ViewerData *data = DataOf(instance)) data->*field = value;
}

// Getters of what only a rendering engine could know.
HostString NoText(void *instance, int32_t param);
void *NoFolderItem(void *instance, int32_t param);
int32_t NoSize(void *instance, int32_t param);

// Methods: accepted and ignored.
void ScrollTo(void *instance, int32_t x, int32_t y);
void GoToFile(void *instance, void *file, uint8_t addToHistory);
void GoToURL(void *instance, HostString url, uint8_t addToHistory);
void GoToAnchor(void *instance, HostString anchor);
void GoToString(void *instance, HostString html, uint8_t addToHistory);
// -1: nothing was drawn.
int32_t DrawInto(void *instance, void *graphics, int32_t x, int32_t y, int32_t width,
                 int32_t height);

}  // namespace html_viewer_zqt
}  // namespace morvane
