// The clock and the debugger output of the KERNEL32 stand-in.  Both are
// process-wide, as on Windows: every thread reads one tick count and writes
// into one debugger.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/stand_in_control.h"
#include "platform/user_internal.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Taken while the library loads, so the system clock counts from about zero
// and a test that runs for under 49 days never sees it wrap on its own.
const SteadyClock::time_point libraryLoaded = SteadyClock::now();

// Atomics rather than a lock: a frame loop polls the clock on every pass.
std::atomic<bool> manualClock{false};
std::atomic<uint32_t> manualTicks{0};
std::atomic<uint32_t> manualStep{0};
// Added to the system clock, so that a test can move it past the wrap without
// waiting; also what StandInAdvanceClock moves while the system clock is on.
std::atomic<uint32_t> systemOffset{0};

uint32_t SystemTicks() {
    const auto elapsed = SteadyClock::now() - libraryLoaded;
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
    // Truncation to 32 bits is the wrap that GetTickCount documents.
    return static_cast<uint32_t>(milliseconds.count()) + systemOffset.load();
}

struct DebugOutput {
    std::mutex lock;
    std::string text;
};

DebugOutput &Debugger() {
    static DebugOutput output;
    return output;
}

}  // namespace

namespace torv::platform {

uint32_t CurrentTickWithoutStepping() {
    return manualClock.load() ? manualTicks.load() : SystemTicks();
}

}  // namespace torv::platform

extern "C" {

DWORD WINAPI GetTickCount(void) {
    if (manualClock.load()) return manualTicks.fetch_add(manualStep.load());
    return SystemTicks();
}

void StandInUseManualClock(DWORD start, DWORD stepPerRead) {
    manualTicks.store(start);
    manualStep.store(stepPerRead);
    manualClock.store(true);
}

void StandInAdvanceClock(DWORD milliseconds) {
    if (manualClock.load()) {
        manualTicks.fetch_add(milliseconds);
    } else {
        systemOffset.fetch_add(milliseconds);
    }
}

void StandInUseSystemClock(void) {
    manualClock.store(false);
    systemOffset.store(0);
}

// Kept in memory only: the test host reads it back, and nothing is echoed so
// that expected output stays out of the test logs.
void WINAPI OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    DebugOutput &output = Debugger();
    std::lock_guard guard(output.lock);
    output.text += text;
}

const char *StandInDebugOutput(void) {
    DebugOutput &output = Debugger();
    std::lock_guard guard(output.lock);
    return output.text.c_str();
}

void StandInClearDebugOutput(void) {
    DebugOutput &output = Debugger();
    std::lock_guard guard(output.lock);
    output.text.clear();
}

}  // extern "C"
