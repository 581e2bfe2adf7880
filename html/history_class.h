// HistoryZQT: the host-facing functions of the navigation history class.
// Each takes the host instance, finds its HistoryData through the class
// record and works on the list block; a history whose list is nil (closed,
// or never given its block) answers false or none and touches no block.
#pragma once

#include <cstdint>

#include "host/host_abi.h"
#include "platform/memory_manager.h"

namespace morvane {

struct HistoryData {
    Handle list;  // the HistoryList block, or nil
};

namespace history_zqt {

void Constructor(void *instance);
// The destructor and the method Close: frees every block once; a second call
// finds nothing left to free.
void Release(void *instance);

void AddToHistory(void *instance, HostString address, HostString title);
uint8_t InHistory(void *instance, HostString address);
uint8_t CanGoBack(void *instance);
uint8_t CanGoForward(void *instance);
uint8_t CanGoHome(void *instance);
// Each walk answers a new host string (one reference for the caller), or none.
HostString GoBack(void *instance);
HostString GoForward(void *instance);
HostString GoHome(void *instance);

}  // namespace history_zqt
}  // namespace morvane
