// The bytes of a fuzz input read as a program: each read takes the next bytes
// and, once the input is used up, answers zero, so that every input is a
// complete program and its last operations simply do nothing.  Values are
// drawn mostly from short tables of the cases that break arithmetic (0, -1,
// the 16-bit and 32-bit edges, the frame speed's overflow point), and
// otherwise read raw.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace fuzz_program {

class ByteProgram {
  public:
    explicit ByteProgram(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Exhausted() const { return next_ >= bytes_.size(); }
    size_t Position() const { return next_; }

    uint8_t Byte();
    bool Flag() { return (Byte() & 1) != 0; }
    // A number in [0, count); 0 when count is 0.
    uint32_t Below(uint32_t count);
    // A number in [low, high].
    int32_t Between(int32_t low, int32_t high);
    int32_t RawInt32();

    // Any 32-bit value, edges of the 16- and 32-bit ranges likely.
    int32_t AnyInt();
    // A coordinate: usually near the view, sometimes at a wrap-around edge.
    int32_t Coordinate();
    // A scroll step: small, a tile or two, or extreme.
    int32_t ScrollStep();
    // A frame speed, the values on either side of +-21474 included.
    int32_t FrameSpeed();
    // A depth as a program may write it (0, 99, negative, the usual ones).
    int32_t Depth();

  private:
    std::span<const uint8_t> bytes_;
    size_t next_ = 0;
};

// Where a program's run stands: how many steps it has taken and how deep in
// handlers the current one runs.
struct StepCount {
    int taken = 0;
    int nesting = 0;
};

// The operation of the program's next step, one of the first `choices` of
// `names` (all of them by default), counted as taken; none once `mostSteps`
// are taken or the program is used up.  With a trace, the step gets its line
// there, indented by its nesting.
template <typename Op, size_t Count>
std::optional<Op> NextStep(ByteProgram &program, StepCount &steps, int mostSteps,
                           const char *const (&names)[Count], std::ostream *trace,
                           uint32_t choices = Count) {
    if (steps.taken >= mostSteps || program.Exhausted()) return std::nullopt;
    ++steps.taken;
    const uint32_t code = program.Below(std::min<uint32_t>(choices, Count));
    if (trace != nullptr) {
        *trace << std::string(2 * static_cast<size_t>(steps.nesting), ' ') << "step " << steps.taken
               << " at byte " << program.Position() << ": " << names[code] << "\n";
    }
    return static_cast<Op>(code);
}

}  // namespace fuzz_program
