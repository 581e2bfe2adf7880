// The block layer of MorvaneBlockProbe, a build of Morvane for tests only:
// the plug-in as shipped (its entry and its records, its own copy of the
// block layer linked in), with a second export, TORVBlockProbe, that hands
// the host the layer's counters, checking mode and failure injection, and a
// way to refuse the plug-in's own C++ allocations.  Through it a test sees
// the blocks of the plug-in it loaded on every platform, as it would see a
// shared block library on Linux; the shipped plug-in keeps its one export.
#pragma once

#include <cstdint>

#include "platform/memory_manager.h"

namespace emulator {
class Host;
}

namespace testing_support {

// The routines of platform/memory_manager.h under their short names, as the
// plug-in's copy of the layer answers them.
struct BlockProbe {
    Size (*GetHandleSize)(Handle h);
    OSErr (*MemError)();
    uint8_t (*IsLive)(Handle h);
    uint8_t (*IsLocked)(Handle h);
    void (*SetRelocating)(uint8_t on);
    int32_t (*Relocations)();
    void (*FailNthAllocation)(int32_t nth);
    void (*FailAllocationsFrom)(int32_t nth);
    void (*ClearFailures)();
    int32_t (*AllocationCalls)();
    void (*SetZoneLimit)(Size bytes);
    int32_t (*LiveCount)();
    int32_t (*LiveBytes)();
    int32_t (*LockedCount)();
    int32_t (*Faults)();
    const char *(*FaultReport)();
    void (*ClearFaults)();
    // The plug-in's operator new: the nth call from now (1 = the next one)
    // throws std::bad_alloc, and with fromThenOn every later one as well; 0
    // or less clears.  NewCalls counts the calls made since the plug-in was
    // loaded, refused ones included.
    void (*RefuseNew)(int32_t nth, uint8_t fromThenOn);
    int32_t (*NewCalls)();
};

inline constexpr const char kBlockProbeExport[] = "TORVBlockProbe";
using BlockProbeExport = const BlockProbe *(*)();

// The probe of the plug-in that `host` loaded last; null when that plug-in
// has none (the shipped one).
const BlockProbe *FindBlockProbe(const emulator::Host &host);

}  // namespace testing_support
