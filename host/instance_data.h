// Where a plug-in finds its own data inside a host instance: at the offset
// that the host wrote into the class's record, read afresh at every call.
#pragma once

#include "host/host_abi.h"

namespace host {

template <typename Data>
Data *InstanceData(void *instance, const ClassDefinition &record) {
    if (instance == nullptr) return nullptr;
    return reinterpret_cast<Data *>(static_cast<char *>(instance) + record.dataOffset);
}

template <typename Data>
Data *InstanceData(void *instance, const ControlDefinition &record) {
    if (instance == nullptr) return nullptr;
    return reinterpret_cast<Data *>(static_cast<char *>(instance) + record.dataOffset);
}

}  // namespace host
