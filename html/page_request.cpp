#include "html/page_request.h"

#include "host/host_callbacks.h"
#include "host/instance_data.h"
#include "html/morvane_records.h"

namespace morvane {
namespace {

// Each field is cleared before its reference goes back: giving back the last
// reference may make the host destroy objects, and a Close that reaches this
// instance again from there must find nothing left to give back.
template <typename Object>
Object TakeField(Object &field) {
    Object taken = field;
    field = nullptr;
    return taken;
}

}  // namespace

namespace page_request_zqt {

void Release(void *instance) {
    PageRequestData *data = host::InstanceData<PageRequestData>(instance, pageRequestClassRecord);
    if (data == nullptr) return;
    if (HostString link = TakeField(data->linkURL)) host::TORVUnlockString(link);
    if (HostString root = TakeField(data->rootURL)) host::TORVUnlockString(root);
    if (void *file = TakeField(data->file)) host::TORVUnlockObject(file);
}

}  // namespace page_request_zqt
}  // namespace morvane
