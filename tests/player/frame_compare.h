// How a GIF frame read back compares with the pixels written: a frame of
// 255 colours or fewer must read back as it is, one of more close to it
// (quantised, dithered).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player_testing {

// Colour noise, a table's worst case, stays this close on average.
inline constexpr double kQuantisedMeanDifference = 16;

double MeanChannelDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);

// "" when `read` shows `written` as it should; else what is wrong.
std::string ShownDifference(const std::vector<uint32_t> &read,
                            const std::vector<uint32_t> &written);

}  // namespace player_testing
