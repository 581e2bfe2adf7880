// The plain colours the suites draw scenes with.  Their channels are 0 or 255,
// so they survive every depth unchanged (8 bpp has them in its table, 5-5-5
// widens 31 to 255), and images made of them compare exactly at every depth on
// every platform.  A suite's fixture brings them all in with
// `using namespace testing_support::colours;`.
#pragma once

#include "emulator/pixel_surface.h"

namespace testing_support {
inline namespace colours {

inline constexpr emulator::Rgb kBlack{0, 0, 0};
inline constexpr emulator::Rgb kWhite{255, 255, 255};
inline constexpr emulator::Rgb kRed{255, 0, 0};
inline constexpr emulator::Rgb kGreen{0, 255, 0};
inline constexpr emulator::Rgb kBlue{0, 0, 255};
inline constexpr emulator::Rgb kYellow{255, 255, 0};
inline constexpr emulator::Rgb kCyan{0, 255, 255};
inline constexpr emulator::Rgb kMagenta{255, 0, 255};

}  // namespace colours
}  // namespace testing_support
