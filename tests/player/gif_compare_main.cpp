// gif_compare A.gif B.gif: whether two GIFs of one run show the same frames.
// Frames of 255 colours or fewer must be equal; frames of more, which the
// Linux player quantises with libimagequant and the Windows one takes to its
// fixed palette, close (frame_compare.h).  Prints "same" or the first
// difference; exits 0 when they agree.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/player/frame_compare.h"
#include "tests/player/gif_frames.h"

namespace {

size_t Colours(std::vector<uint32_t> frame) {
    std::sort(frame.begin(), frame.end());
    return static_cast<size_t>(std::unique(frame.begin(), frame.end()) - frame.begin());
}

std::string Difference(const player_testing::DecodedGif &a, const player_testing::DecodedGif &b) {
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    if (a.frames.size() != b.frames.size()) return "frame counts differ";
    if (a.delays != b.delays) return "delays differ";
    for (size_t i = 0; i < a.frames.size(); ++i) {
        const std::string frame = "frame " + std::to_string(i + 1);
        if (Colours(a.frames[i]) <= 255 || Colours(b.frames[i]) <= 255) {
            if (a.frames[i] != b.frames[i]) return frame + " differs";
        } else if (player_testing::MeanChannelDifference(a.frames[i], b.frames[i]) >
                   2 * player_testing::kQuantisedMeanDifference) {
            return frame + " of many colours differs beyond quantising";
        }
    }
    return "";
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gif_compare A.gif B.gif\n");
        return 2;
    }
    std::string error;
    auto a = player_testing::DecodeGif(argv[1], &error);
    auto b = a ? player_testing::DecodeGif(argv[2], &error) : std::nullopt;
    if (!a || !b) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    const std::string difference = Difference(*a, *b);
    std::printf("%s\n", difference.empty() ? "same" : difference.c_str());
    return difference.empty() ? 0 : 1;
}
