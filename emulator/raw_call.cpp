/*
 * Lets the host call plug-in functions by address with an argument list built at run time, and
 * gives plug-ins plain C addresses for event handlers. Outgoing calls pick a function type by
 * argument count. Incoming calls land in one of a fixed set of generated functions, each of which
 * knows its slot number and passes it with the arguments to the active host's DispatchEvent.
 */
#include "emulator/raw_call.h"

#include <array>
#include <utility>

#include "emulator/host_impl.h"

namespace emulator {

intptr_t CallRaw(void *function, const std::vector<intptr_t> &args) {
    // A result of 0 can therefore also mean that no call was made.
    if (function == nullptr || args.size() > kMaxRawArguments) return 0;
    using W = intptr_t;
    std::array<W, kMaxRawArguments> a{};
    std::copy(args.begin(), args.end(), a.begin());
    switch (args.size()) {
        case 0:
            return reinterpret_cast<W (*)()>(function)();
        case 1:
            return reinterpret_cast<W (*)(W)>(function)(a[0]);
        case 2:
            return reinterpret_cast<W (*)(W, W)>(function)(a[0], a[1]);
        case 3:
            return reinterpret_cast<W (*)(W, W, W)>(function)(a[0], a[1], a[2]);
        case 4:
            return reinterpret_cast<W (*)(W, W, W, W)>(function)(a[0], a[1], a[2], a[3]);
        case 5:
            return reinterpret_cast<W (*)(W, W, W, W, W)>(function)(a[0], a[1], a[2], a[3], a[4]);
        case 6:
            return reinterpret_cast<W (*)(W, W, W, W, W, W)>(function)(a[0], a[1], a[2], a[3], a[4],
                                                                       a[5]);
        case 7:
            return reinterpret_cast<W (*)(W, W, W, W, W, W, W)>(function)(a[0], a[1], a[2], a[3],
                                                                          a[4], a[5], a[6]);
        // Only eight arguments reach this, as larger counts were refused above; raising
        // kMaxRawArguments needs a new case for each added count.
        default:
            return reinterpret_cast<W (*)(W, W, W, W, W, W, W, W)>(function)(
                a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    }
}

namespace {

// Reads up to six arguments after the instance; a caller that passes fewer
// leaves the rest unread by the program's handler, which takes only as many as
// its event declares.
template <size_t Index>
intptr_t Trampoline(void *instance, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                    intptr_t a5) {
    // With no active host the event has nobody to answer it, and the plug-in gets 0.
    Host *host = Host::Active();
    if (host == nullptr) return 0;
    const intptr_t args[] = {a0, a1, a2, a3, a4, a5};
    return host->impl().DispatchEvent(Index, instance, args);
}

template <size_t... Index>
constexpr std::array<void *, sizeof...(Index)> MakeTrampolines(std::index_sequence<Index...>) {
    // Each Index instantiates a separate function, since the plug-in passes no slot number when it
    // calls the address.
    return {reinterpret_cast<void *>(&Trampoline<Index>)...};
}

}  // namespace

void *EventTrampoline(size_t index) {
    // Built once and shared by all callers; slots from kEventTrampolines up get null.
    static const std::array<void *, kEventTrampolines> trampolines =
        MakeTrampolines(std::make_index_sequence<kEventTrampolines>{});
    return index < trampolines.size() ? trampolines[index] : nullptr;
}

}  // namespace emulator
