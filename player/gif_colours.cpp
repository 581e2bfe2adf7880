/*
 * Sorts and deduplicates a copy of the pixels to make the table, then finds each pixel's index by
 * binary search in that copy. Words are compared whole, so the top byte must be clear beforehand.
 */
#include "player/gif_colours.h"

#include <algorithm>

namespace player {

std::optional<FrameColours> ExactColours(std::span<const uint32_t> pixels) {
    std::vector<uint32_t> distinct(pixels.begin(), pixels.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // At most 255 entries means indices of 0 to 254, which leaves 255 free.
    if (distinct.size() > static_cast<size_t>(kFrameColours)) return std::nullopt;
    FrameColours colours;
    for (uint32_t rgb : distinct) {
        colours.table.push_back({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                 static_cast<uint8_t>(rgb)});
    }
    colours.indices.reserve(pixels.size());
    for (uint32_t rgb : pixels) {
        auto at = std::lower_bound(distinct.begin(), distinct.end(), rgb);
        colours.indices.push_back(static_cast<uint8_t>(at - distinct.begin()));
    }
    return colours;
}

}  // namespace player
