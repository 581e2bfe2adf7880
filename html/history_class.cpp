#include "html/history_class.h"

#include "host/instance_data.h"
#include "html/history_list.h"
#include "html/host_string.h"
#include "html/morvane_records.h"

namespace morvane {
namespace {

Handle ListOf(void *instance) {
    HistoryData *data = host::InstanceData<HistoryData>(instance, historyClassRecord);
    return data != nullptr ? data->list : nullptr;
}

// A walk's address copy as a host string; the copy is freed either way.
HostString TakeAddressAsHostString(Handle copy) {
    HLock(copy);
    HostString address = MakeHostString(*copy, kMacRomanEncoding);
    HUnlock(copy);
    DisposeHandle(copy);
    return address;
}

HostString Walk(void *instance, HistoryWalk walk) {
    Handle copy = nullptr;
    if (WalkHistory(ListOf(instance), walk, &copy) != noErr) return nullptr;
    return TakeAddressAsHostString(copy);
}

}  // namespace

namespace history_zqt {

void Constructor(void *instance) {
    HistoryData *data = host::InstanceData<HistoryData>(instance, historyClassRecord);
    // Without its block the history stays closed: every method then answers
    // false or none.
    if (data != nullptr) data->list = NewHistoryList();
}

void Release(void *instance) {
    HistoryData *data = host::InstanceData<HistoryData>(instance, historyClassRecord);
    if (data == nullptr || data->list == nullptr) return;
    Handle list = data->list;
    data->list = nullptr;
    DisposeHistoryList(list);
}

void AddToHistory(void *instance, HostString address, HostString title) {
    // Running out of memory drops the visit; the method has no result to say so.
    (void)AddHistoryEntry(ListOf(instance), ZeroTerminatedText(address), CountedTextOf(title));
}

uint8_t InHistory(void *instance, HostString address) {
    return HistoryContains(ListOf(instance), ZeroTerminatedText(address)) ? 1 : 0;
}

uint8_t CanGoBack(void *instance) {
    return HistoryCanGoBack(ListOf(instance)) ? 1 : 0;
}

uint8_t CanGoForward(void *instance) {
    return HistoryCanGoForward(ListOf(instance)) ? 1 : 0;
}

uint8_t CanGoHome(void *instance) {
    return HistoryCanGoHome(ListOf(instance)) ? 1 : 0;
}

HostString GoBack(void *instance) {
    return Walk(instance, HistoryWalk::Back);
}

HostString GoForward(void *instance) {
    return Walk(instance, HistoryWalk::Forward);
}

HostString GoHome(void *instance) {
    return Walk(instance, HistoryWalk::Home);
}

}  // namespace history_zqt
}  // namespace morvane
