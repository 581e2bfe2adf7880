// Reads an animated GIF back into whole frames, each composed over the
// frames before it as a viewer would show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace player_testing {

struct DecodedGif {
    int width = 0, height = 0;
    std::vector<std::vector<uint32_t>> frames;  // 0x00RRGGBB, row by row
    std::vector<int> delays;                    // centiseconds
    bool loopsForever = false;
};

std::optional<DecodedGif> DecodeGif(const std::string &path, std::string *error);

}  // namespace player_testing
