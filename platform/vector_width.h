// The widest vector instructions that the row loops may use, for the
// platform's transfers and the sprite engine's alike: what the processor
// has, narrowed by a limit that a suite sets to hold each narrower width to
// the plain loops.  Every width gives the same bytes.  The limit is one per
// module (the platform library, the plug-in, a test program), each module
// keeping its own copy of this switch.
#pragma once

#include <atomic>
#include <cstdint>

// The x86 targets, 64- and 32-bit alike: their SSSE3 and AVX2 loops are
// compiled function by function for those instructions and taken by a
// run-time check, so that the 32-bit plug-in, whose baseline is SSE2, runs
// the same loops as the 64-bit build.
#if defined(__x86_64__) || defined(__i386__)
#define TORV_X86_VECTOR_LOOPS 1
#endif

namespace torv::platform {

// Widest first: a loop of one width may run when the limit is that width or
// a wider one.
enum class VectorWidth : uint8_t {
    Avx512,  // 512-bit registers with byte instructions and byte permutation
             // (BW and VBMI); the limit by default
    Avx2,    // 256-bit registers
    Ssse3,   // 128-bit registers
    Scalar,  // no vector instructions: a pixel, or a 64-bit word, at a time
};

// Whether the machine has the instructions (never on a processor other
// than x86).  Asked on first use, as a plug-in may be called before its
// library's constructors have run.
bool MachineHasAvx512();
bool MachineHasAvx2();
bool MachineHasSsse3();
bool MachineHas(VectorWidth width);

// The widest width the machine has.
VectorWidth DetectMachineWidth();

namespace detail {
extern std::atomic<VectorWidth> vectorWidthLimit;
// The narrower of the limit and the machine's widest, kept beside the limit
// so that a transfer asks one load; kNotYetAsked until the machine is asked
// on first use.
constexpr uint8_t kNotYetAsked = 0xFF;
extern std::atomic<uint8_t> usableWidth;
VectorWidth AskUsableWidth();
}  // namespace detail

inline VectorWidth VectorWidthLimit() {
    return detail::vectorWidthLimit.load(std::memory_order_relaxed);
}
void LimitVectorWidth(VectorWidth widest);

// The widest width whose loops may run: what the limit allows and the
// machine has.  Inline, as every transfer asks.
inline VectorWidth UsableVectorWidth() {
    const uint8_t usable = detail::usableWidth.load(std::memory_order_relaxed);
    if (usable == detail::kNotYetAsked) [[unlikely]] return detail::AskUsableWidth();
    return static_cast<VectorWidth>(usable);
}
inline bool MayUseVectorWidth(VectorWidth width) {
    return width >= UsableVectorWidth();
}
inline bool UsingAvx512() {
    return MayUseVectorWidth(VectorWidth::Avx512);
}
inline bool UsingAvx2() {
    return MayUseVectorWidth(VectorWidth::Avx2);
}
inline bool UsingSsse3() {
    return MayUseVectorWidth(VectorWidth::Ssse3);
}

}  // namespace torv::platform
