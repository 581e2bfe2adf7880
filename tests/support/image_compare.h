// Pixel-for-pixel comparison of two surfaces; on a mismatch both are written
// as PNG files named for the step, so that a person can look.
#pragma once

#include <string>

#include "emulator/pixel_surface.h"

namespace testing_support {

// "" when equal; otherwise where the first difference is and which files show it.
std::string CompareImages(const emulator::PixelSurface &actual,
                          const emulator::PixelSurface &expected, const std::string &step);

}  // namespace testing_support
