/*
 * Decodes fuzz bytes into numbers. Every reader ends in Byte, the one place that moves next_, and
 * the mixed readers spend a first byte on choosing a table or a range. How many bytes a read takes
 * is thus part of the input format: changing it shifts the meaning of all later bytes in a stored
 * input.
 */
#include "tests/fuzz/byte_program.h"

#include <array>
#include <limits>

namespace fuzz_program {

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Values where 16-bit and 32-bit arithmetic, tile and cell indexing, and
// signed comparisons change behaviour.
constexpr std::array<int32_t, 24> kEdges = {
    0,      1,     -1,    63,     64,   -64,  127,      128,      -128,   32767,   -32768, 32768,
    -32769, 65535, 65536, -65536, kMax, kMin, kMax - 1, kMin + 1, 100000, -100000, 16384,  -16385,
};

constexpr std::array<int32_t, 14> kSteps = {0,  1,   -1,  7,    -7,    64,     -64,
                                            65, -65, 300, -300, 32767, -32768, kMin};

constexpr std::array<int32_t, 14> kFrameSpeeds = {0,     1,     2,      6,      60,     -1,   -60,
                                                  21474, 21475, -21474, -21475, 100000, kMax, kMin};

constexpr std::array<int32_t, 12> kDepths = {8, 16, 32, 0, 99, 1, 9, 17, 24, -5, kMin, kMax};

template <size_t N>
int32_t PickFrom(ByteProgram &program, const std::array<int32_t, N> &table) {
    return table[program.Below(static_cast<uint32_t>(N))];
}

}  // namespace

uint8_t ByteProgram::Byte() {
    if (next_ >= bytes_.size()) return 0;
    return bytes_[next_++];
}

uint32_t ByteProgram::Below(uint32_t count) {
    if (count == 0) return 0;
    // Up to 256 choices cost one byte, more cost two, so a count above 65536 can never reach its
    // upper values.
    if (count <= 256) return Byte() % count;
    const uint32_t wide = (uint32_t{Byte()} << 8) | Byte();
    return wide % count;
}

int32_t ByteProgram::Between(int32_t low, int32_t high) {
    if (high <= low) return low;
    // Widened to 64 bits because high - low can overflow int32_t. Between(-90, 330) has a span of
    // 421 and takes two bytes; on used-up input it answers low, -90, not 0.
    const auto span = static_cast<uint32_t>(int64_t{high} - low + 1);
    return static_cast<int32_t>(int64_t{low} + Below(span));
}

int32_t ByteProgram::RawInt32() {
    uint32_t value = 0;
    // The first byte is the highest; missing ones count as zero, so a lone 0x01 gives 16777216.
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return static_cast<int32_t>(value);
}

int32_t ByteProgram::AnyInt() {
    switch (Byte() % 4) {
        case 0:
            return PickFrom(*this, kEdges);
        case 1:
            return RawInt32();
        default:
            return Between(-300, 300);
    }
}

int32_t ByteProgram::Coordinate() {
    switch (Byte() % 8) {
        case 0:
            return PickFrom(*this, kEdges);
        case 1:
            return Between(-2000, 2000);
        default:
            return Between(-90, 330);
    }
}

int32_t ByteProgram::ScrollStep() {
    if (Byte() % 4 == 0) return Between(-140, 140);
    return PickFrom(*this, kSteps);
}

int32_t ByteProgram::FrameSpeed() {
    return PickFrom(*this, kFrameSpeeds);
}

int32_t ByteProgram::Depth() {
    return PickFrom(*this, kDepths);
}

}  // namespace fuzz_program
