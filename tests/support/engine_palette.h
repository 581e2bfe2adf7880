// The colour table that the engine gives its 8-bit surfaces, as the
// platform stores it: six levels per channel, entry 36r + 6g + b holding
// (51r, 51g, 51b), the entries past white black.
#pragma once

#include "platform/raster_ops.h"

namespace testing_support {

inline torv::platform::Palette MakeEnginePalette() {
    torv::platform::Palette palette;
    palette.count = 256;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                palette.colours[36 * r + 6 * g + b] = (51u * r << 16) | (51u * g << 8) | (51u * b);
            }
        }
    }
    return palette;
}

}  // namespace testing_support
