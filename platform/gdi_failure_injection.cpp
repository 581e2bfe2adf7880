// Refusals injected by a test host into the calls that make GDI objects, so
// that the engine's handling of a refused bitmap or device context can be
// driven on purpose.  Every call of a kind counts, whatever its arguments.
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/gdi_internal.h"

namespace torv::platform {

namespace {

struct InjectedRefusal {
    int callsUntilRefusal = 0;  // 0: none pending
    bool repeat = false;
    bool refusingAll = false;  // a repeating refusal has begun
};

std::mutex injectionMutex;
InjectedRefusal refusals[StandInCall_Count];
// Kinds with a refusal pending or repeating.  The engine opens two device
// contexts for every copy, some 6,000 a frame for a thousand sprites; with
// nothing injected, which is every run but the refusal suites', the count
// answers without taking the lock.
std::atomic<int> armedKinds{0};

void Arm(StandInCall call, const InjectedRefusal &refusal) {
    const bool wasArmed = refusals[call].callsUntilRefusal > 0 || refusals[call].refusingAll;
    const bool isArmed = refusal.callsUntilRefusal > 0 || refusal.refusingAll;
    refusals[call] = refusal;
    armedKinds.fetch_add(static_cast<int>(isArmed) - static_cast<int>(wasArmed));
}

// A caller may pass any number as the call; it is read as the integer it is,
// not as the enumeration, so that an unknown value is simply ignored.  Taken
// by reference: passing it on by value would itself load it as the
// enumeration, which is undefined for a value outside its range.
bool IsKnownCall(const StandInCall &call) {
    int value = 0;
    std::memcpy(&value, &call, sizeof value);
    return value >= 0 && value < StandInCall_Count;
}

}  // namespace

bool ShouldRefuse(StandInCall call) {
    if (!IsKnownCall(call) || armedKinds.load() == 0) return false;
    std::lock_guard lock(injectionMutex);
    InjectedRefusal refusal = refusals[call];
    if (refusal.refusingAll) return true;
    if (refusal.callsUntilRefusal == 0) return false;
    if (--refusal.callsUntilRefusal == 0) refusal.refusingAll = refusal.repeat;
    const bool refused = refusal.callsUntilRefusal == 0;
    Arm(call, refusal);
    return refused;
}

}  // namespace torv::platform

using namespace torv::platform;

extern "C" {

void StandInInjectFailure(StandInCall call, int nth, BOOL repeat) {
    if (!IsKnownCall(call)) return;
    std::lock_guard lock(injectionMutex);
    // A count below 1 clears the injection, as 0 does.
    Arm(call, nth > 0 ? InjectedRefusal{nth, repeat != FALSE, false} : InjectedRefusal{});
}

void StandInClearFailures(void) {
    std::lock_guard lock(injectionMutex);
    for (int call = 0; call < StandInCall_Count; ++call) {
        Arm(static_cast<StandInCall>(call), InjectedRefusal{});
    }
}

}  // extern "C"
