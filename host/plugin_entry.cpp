#include "host/plugin_entry.h"

#include "host/host_callbacks.h"

namespace host {

void EnterPlugin(CallbackResolver resolver, const PluginRecords &records) {
    SetResolver(resolver);
    RegisterPluginVersion(kInterfaceVersion);
    for (ClassDefinition *record : records.classes) PluginRegisterClass(record);
    for (ControlDefinition *record : records.controls) PluginRegisterControl(record);
    for (MethodDefinition &record : records.globalMethods) PluginRegisterMethod(&record);
}

}  // namespace host
