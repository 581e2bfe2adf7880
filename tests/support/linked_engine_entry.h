// The start-up of a program that links the sprite engine in rather than
// loading the plug-in: the engine's records registered through its own entry
// sequence, its callbacks bound to the emulator.  The suites that switch the
// engine's paths and the benchmarks that time its inner steps start it so.
// Once per process, after the host is made: the engine's process-wide state
// (bound callbacks, the shared tile picture) would outlive a second host.
#pragma once

#include "emulator/host_impl.h"
#include "host/plugin_entry.h"
#include "sprite/kestrune_records.h"

namespace testing_support {

inline void EnterLinkedEngine() {
    ClassDefinition *const classes[] = {&kestrune::SpriteClassRecord()};
    ControlDefinition *const controls[] = {&kestrune::SurfaceControlRecord()};
    host::EnterPlugin(&emulator::Host::Impl::Resolve, host::PluginRecords{classes, controls, {}});
}

}  // namespace testing_support
