#include "host/plugin_entry.h"

#include "host/host_callbacks.h"

namespace host {

void EnterPlugin(CallbackResolver resolver, const PluginRecords &records) {
    // The host calls the entry once.  Were the same records registered again,
    // the host could write another dataOffset into them under instances that
    // already have their data at the first one.
    static bool entered = false;
    if (entered) return;
    entered = true;
    SetResolver(resolver);
    RegisterPluginVersion(kInterfaceVersion);
    for (ClassDefinition *record : records.classes) PluginRegisterClass(record);
    for (ControlDefinition *record : records.controls) PluginRegisterControl(record);
    for (MethodDefinition &record : records.globalMethods) PluginRegisterMethod(&record);
}

}  // namespace host
