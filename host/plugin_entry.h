// The entry sequence that both plug-ins share: keep the resolver, announce the
// interface version, then register classes, controls and global methods in
// the order given.  Each plug-in's exported TORVPluginMain calls this; any call
// after the first does nothing.
#pragma once

#include <span>

#include "host/host_abi.h"

#if defined(_WIN32)
#define TORV_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define TORV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace host {

inline constexpr int32_t kInterfaceVersion = 6;

struct PluginRecords {
    std::span<ClassDefinition *const> classes;
    std::span<ControlDefinition *const> controls;
    std::span<MethodDefinition> globalMethods;
};

void EnterPlugin(CallbackResolver resolver, const PluginRecords &records);

}  // namespace host
