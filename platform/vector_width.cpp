/*
 * Works out the widest vector width the row loops may use and caches it in one byte. The first
 * query, or any change of the limit, combines the limit with the processor's answer and stores the
 * result, which later queries simply load.
 */
#include "platform/vector_width.h"

#include <algorithm>

namespace torv::platform {

namespace detail {
// Constant-initialised, so that it holds before any constructor has run.
std::atomic<VectorWidth> vectorWidthLimit{VectorWidth::Avx512};
// The marker 0xFF lies outside the enumerators 0 to 3, so it cannot pass for a stored width.
std::atomic<uint8_t> usableWidth{kNotYetAsked};

VectorWidth AskUsableWidth() {
    // Wider widths have smaller values, so the maximum is the narrower one: limit Avx2 (1) on an
    // Avx512 (0) machine gives Avx2.
    const VectorWidth usable =
        std::max(vectorWidthLimit.load(std::memory_order_relaxed), DetectMachineWidth());
    usableWidth.store(static_cast<uint8_t>(usable), std::memory_order_relaxed);
    return usable;
}
}  // namespace detail

void LimitVectorWidth(VectorWidth widest) {
    detail::vectorWidthLimit.store(widest, std::memory_order_relaxed);
    // Must follow the store, since it reads the new limit to refresh the cached width.
    detail::AskUsableWidth();
}

// The processor is asked once, the detection run first: the answer may be
// wanted before the runtime's own constructors have run.
bool MachineHasAvx512() {
#if defined(TORV_X86_VECTOR_LOOPS)
    // Both sets are required; a processor with BW but no VBMI counts as Avx2 at most.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw") &&
                                                       __builtin_cpu_supports("avx512vbmi"));
    return has;
#else
    return false;
#endif
}

bool MachineHasAvx2() {
#if defined(TORV_X86_VECTOR_LOOPS)
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
#else
    return false;
#endif
}

bool MachineHasSsse3() {
#if defined(TORV_X86_VECTOR_LOOPS)
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
#else
    return false;
#endif
}

VectorWidth DetectMachineWidth() {
    // Tested widest first, because the first hit is returned.
    if (MachineHasAvx512()) return VectorWidth::Avx512;
    if (MachineHasAvx2()) return VectorWidth::Avx2;
    if (MachineHasSsse3()) return VectorWidth::Ssse3;
    return VectorWidth::Scalar;
}

// Ignores the limit, unlike MayUseVectorWidth.
bool MachineHas(VectorWidth width) {
    switch (width) {
        case VectorWidth::Avx512:
            return MachineHasAvx512();
        case VectorWidth::Avx2:
            return MachineHasAvx2();
        case VectorWidth::Ssse3:
            return MachineHasSsse3();
        case VectorWidth::Scalar:
            return true;
    }
    return false;
}

}  // namespace torv::platform
