// gif_compare A.gif B.gif: whether two GIFs show the same frames, decoded:
// the same size, frame count, delays and every frame's pixels equal, also
// in frames of many colours, which both players quantise with one
// libimagequant.  Prints "same" or the first difference; exits 0 when they
// agree.
#include <cstdio>
#include <string>

#include "tests/player/gif_frames.h"

namespace {

std::string Difference(const player_testing::DecodedGif &a, const player_testing::DecodedGif &b) {
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    if (a.frames.size() != b.frames.size()) return "frame counts differ";
    if (a.delays != b.delays) return "delays differ";
    for (size_t i = 0; i < a.frames.size(); ++i) {
        if (a.frames[i] == b.frames[i]) continue;
        size_t pixels = 0;
        for (size_t p = 0; p < a.frames[i].size(); ++p) pixels += a.frames[i][p] != b.frames[i][p];
        return "frame " + std::to_string(i + 1) + " differs in " + std::to_string(pixels) +
               " pixels";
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
