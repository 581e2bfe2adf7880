/*
 * Measures how far two frames of packed RGB pixels lie apart and turns that into a verdict with a
 * readable reason. The number of distinct colours in the written frame picks the test: equality up
 * to 255, a bounded mean difference above that.
 */
#include "tests/player/frame_compare.h"

#include <algorithm>
#include <cstdlib>

namespace player_testing {

double MeanChannelDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    double total = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int shift : {16, 8, 0}) {
            total += std::abs(static_cast<int>(a[i] >> shift & 0xFF) -
                              static_cast<int>(b[i] >> shift & 0xFF));
        }
    }
    // Averages over three channels for each pixel of `a`: one pixel 0x300000 against 0 gives 48 /
    // 3 = 16. An empty `a` would otherwise divide by zero.
    return a.empty() ? 0 : total / (3.0 * static_cast<double>(a.size()));
}

std::string ShownDifference(const std::vector<uint32_t> &read,
                            const std::vector<uint32_t> &written) {
    if (read.size() != written.size()) return "frames of different sizes";
    std::vector<uint32_t> distinct = written;
    // std::unique drops only neighbouring duplicates, hence the sort, done on a copy to keep the
    // pixel order of `written`.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() <= 255) {
        if (read == written) return "";
        return "a frame of " + std::to_string(distinct.size()) + " colours reads back changed";
    }
    const double difference = MeanChannelDifference(read, written);
    if (difference <= kQuantisedMeanDifference) return "";
    return "a frame of " + std::to_string(distinct.size()) +
           " colours reads back with a mean channel difference of " + std::to_string(difference);
}

}  // namespace player_testing
