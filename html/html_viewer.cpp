#include "html/html_viewer.h"

#include "host/host_callbacks.h"
#include "host/instance_data.h"
#include "html/morvane_records.h"
#include "platform/win32.h"

namespace morvane {
namespace {

// The outline of the control's area and both diagonals, as one connected
// path.  LineTo leaves out each end point, so the last column and row are
// right - 1 and bottom - 1.
void DrawCrossedOutline(HDC dc, const HostRect &bounds) {
    const int left = bounds.left;
    const int top = bounds.top;
    const int right = bounds.right - 1;
    const int bottom = bounds.bottom - 1;
    const POINT path[] = {
        {right, top},     // top edge
        {right, bottom},  // right edge
        {left, bottom},   // bottom edge
        {left, top},      // left edge
        {right, bottom},  // falling diagonal
        {right, top},     // back up the right edge
        {left, bottom},   // rising diagonal
    };
    MoveToEx(dc, left, top, nullptr);
    for (const POINT &point : path) LineTo(dc, point.x, point.y);
}

// Raises a parameterless event in a running program that handles it.
void RaiseInRunningProgram(void *instance, const EventDefinition &event) {
    if (instance == nullptr || !host::TORVinRuntime()) return;
    auto handler =
        reinterpret_cast<void (*)(void *)>(host::GetEventInstance(instance, event.eventId));
    if (handler != nullptr) handler(instance);
}

}  // namespace

namespace html_viewer_zqt {

ViewerData *DataOf(void *instance) {
    return host::InstanceData<ViewerData>(instance, viewerControlRecord);
}

void Initialise(void *instance) {
    ViewerData *data = DataOf(instance);
    if (data == nullptr) return;
    data->scrollbarV = kScrollbarAuto;
    data->scrollbarH = kScrollbarAuto;
}

void Paint(void *instance, void *graphics) {
    if (instance == nullptr) return;
    HostRect bounds;
    host::GetControlBounds(instance, &bounds);
    if (host::TORVinRuntime()) return;
    // An empty or inverted area has no outline; drawing it anyway would mark
    // pixels outside the control.
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return;
    if (graphics == nullptr) return;
    HDC dc = host::TORVGraphicsDC(graphics);
    if (dc == nullptr) return;
    DrawCrossedOutline(dc, bounds);
}

void Open(void *instance) {
    RaiseInRunningProgram(instance, viewerEventRecords[kViewerOpenEvent]);
}

void Close(void *instance) {
    RaiseInRunningProgram(instance, viewerEventRecords[kViewerCloseEvent]);
}

void IgnoreCall() {}

HostString NoText(void *, int32_t) {
    return nullptr;
}

void *NoFolderItem(void *, int32_t) {
    return nullptr;
}

int32_t NoSize(void *, int32_t) {
    return 0;
}

void ScrollTo(void *, int32_t, int32_t) {}

void GoToFile(void *, void *, uint8_t) {}

void GoToURL(void *, HostString, uint8_t) {}

void GoToAnchor(void *, HostString) {}

void GoToString(void *, HostString, uint8_t) {}

int32_t DrawInto(void *, void *, int32_t, int32_t, int32_t, int32_t) {
    return -1;
}

}  // namespace html_viewer_zqt
}  // namespace morvane
