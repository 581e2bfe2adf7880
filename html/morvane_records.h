// The definition records through which Morvane describes itself to the host.
// They are static, live for the life of the process and are written by the
// host only at registration (dataOffset, eventId); the functions of the
// classes read their dataOffset and the viewer its event ids from here.
#pragma once

#include "host/host_abi.h"
#include "host/plugin_entry.h"

namespace morvane {

// The viewer's events, in registration order.
enum ViewerEventIndex {
    kViewerOpenEvent,
    kViewerCloseEvent,
    kViewerWasURLVisitedEvent,
    kViewerNewURLEvent,
    kViewerURLtoFileEvent,
    kViewerGotFocusEvent,
    kViewerLostFocusEvent,
    kViewerEventCount
};

extern ClassDefinition pageRequestClassRecord;
extern ClassDefinition historyClassRecord;
extern ControlDefinition viewerControlRecord;
extern EventDefinition viewerEventRecords[kViewerEventCount];

// Everything to register, in the order the host must learn it: the two
// classes (PageRequestZQT first, as the viewer's URLtoFile event names it),
// the control, then the five global functions.
host::PluginRecords MorvaneRecords();

}  // namespace morvane
