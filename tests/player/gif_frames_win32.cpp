// The readers of gif_frames.h in the Windows build, which has no giflib.
#include "tests/player/gif_frames.h"

#include "tests/player/gif_reader.h"

namespace player_testing {

const std::vector<NamedGifReader> &GifReaders() {
    static const std::vector<NamedGifReader> readers = {{"own reader", &ReadGifFile}};
    return readers;
}

std::optional<DecodedGif> DecodeGif(const std::string &path, std::string *error) {
    return ReadGifFile(path, error);
}

}  // namespace player_testing
