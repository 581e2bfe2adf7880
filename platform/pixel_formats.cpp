#include "platform/pixel_formats.h"

#include <algorithm>

namespace torv::platform {

bool Palette::operator==(const Palette &other) const {
    return count == other.count &&
           std::equal(colours.begin(), colours.begin() + count, other.colours.begin());
}

uint32_t NearestPaletteIndex(const Palette &palette, Rgb colour) {
    auto stepMiddle = [](Rgb channel) { return static_cast<int>((channel & 0xF8) + 4); };
    const int red = stepMiddle((colour >> 16) & 0xFF);
    const int green = stepMiddle((colour >> 8) & 0xFF);
    const int blue = stepMiddle(colour & 0xFF);
    uint32_t best = 0;
    int bestDistance = 1 << 30;
    for (int index = 0; index < palette.count; ++index) {
        const Rgb entry = palette.colours[index];
        const int dr = red - static_cast<int>((entry >> 16) & 0xFF);
        const int dg = green - static_cast<int>((entry >> 8) & 0xFF);
        const int db = blue - static_cast<int>(entry & 0xFF);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint32_t>(index);
            if (distance == 0) break;
        }
    }
    return best;
}

}  // namespace torv::platform
