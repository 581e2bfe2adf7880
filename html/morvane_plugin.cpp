// Morvane's only export.  Everything it needs from the host it looks up by
// name through the resolver; its relocatable blocks come from the memory
// layer it links (platform/memory_manager.h), so nothing else is bound.
#include "host/plugin_entry.h"
#include "html/morvane_records.h"

TORV_PLUGIN_EXPORT void TORVPluginMain(CallbackResolver resolver) {
    host::EnterPlugin(resolver, morvane::MorvaneRecords());
}
