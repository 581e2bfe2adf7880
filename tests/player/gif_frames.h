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

using GifFileReader = std::optional<DecodedGif> (*)(const std::string &path, std::string *error);

struct NamedGifReader {
    const char *name;
    GifFileReader read;
};

// Every reader there is: giflib where it is installed (not in the Windows
// build), then the suites' own (gif_reader.h).
const std::vector<NamedGifReader> &GifReaders();

// With the first of GifReaders(): someone else's reading of our files where
// there is one.
std::optional<DecodedGif> DecodeGif(const std::string &path, std::string *error);

}  // namespace player_testing
