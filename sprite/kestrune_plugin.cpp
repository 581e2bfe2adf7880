// Kestrune's one export.
#include "host/plugin_entry.h"
#include "sprite/kestrune_records.h"

TORV_PLUGIN_EXPORT void TORVPluginMain(CallbackResolver resolver) {
    // Classes before the control: the control's declarations name Sprite.
    ClassDefinition *const classes[] = {&kestrune::SpriteClassRecord()};
    ControlDefinition *const controls[] = {&kestrune::SurfaceControlRecord()};
    host::EnterPlugin(resolver, host::PluginRecords{classes, controls, {}});
}
