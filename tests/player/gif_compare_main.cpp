// gif_compare A.gif B.gif LAST.png: whether two GIFs of one run show the
// same frames.  A run whose last frame (LAST.png) has 255 colours or fewer
// and which A shows exactly was recorded in exact colours: every frame must
// be equal.  Otherwise its frames have more colours than a GIF table holds,
// which the Linux player quantises with libimagequant and the Windows one
// takes to its fixed palette: they must be close (frame_compare.h).  Prints
// "same" or the first difference; exits 0 when they agree.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/player/frame_compare.h"
#include "tests/player/gif_frames.h"
#include "tests/player/player_runs.h"

namespace {

std::string Difference(const player_testing::DecodedGif &a, const player_testing::DecodedGif &b,
                       bool exact) {
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    if (a.frames.size() != b.frames.size()) return "frame counts differ";
    if (a.delays != b.delays) return "delays differ";
    for (size_t i = 0; i < a.frames.size(); ++i) {
        const std::string frame = "frame " + std::to_string(i + 1);
        if (exact) {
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
    if (argc != 4) {
        std::fprintf(stderr, "usage: gif_compare A.gif B.gif LAST.png\n");
        return 2;
    }
    std::string error;
    auto a = player_testing::DecodeGif(argv[1], &error);
    auto b = a ? player_testing::DecodeGif(argv[2], &error) : std::nullopt;
    if (!a || !b) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    const std::vector<uint32_t> last = player_testing::PngPixels(argv[3]);
    if (last.empty() || a->frames.empty()) {
        std::printf("no last frame to go by\n");
        return 1;
    }
    const bool exact =
        a->frames.back() == last && player_testing::ShownDifference(a->frames.back(), last).empty();
    const std::string difference = Difference(*a, *b, exact);
    std::printf("%s\n", difference.empty() ? "same" : difference.c_str());
    return difference.empty() ? 0 : 1;
}
