// The suites' own GIF reader, written from the GIF89a format's description:
// it reads what a viewer reads and is strict where a lenient viewer would
// hide a fault of the player's writer (a code wider or narrower than the
// table calls for, a missing end code, too few or too many pixels).  The
// Windows build has no giflib and reads with this alone; on Linux the suites
// check it against giflib.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/player/gif_frames.h"

namespace player_testing {

// The indices of one image's LZW code stream (the sub-blocks' bytes joined),
// or nothing and the fault.
std::optional<std::vector<uint8_t>> ExpandLzw(std::span<const uint8_t> codes, int minimumCodeSize,
                                              std::string *error);

// A whole file's frames, each composed over the ones before.
std::optional<DecodedGif> ReadGif(std::span<const uint8_t> bytes, std::string *error);
std::optional<DecodedGif> ReadGifFile(const std::string &path, std::string *error);

}  // namespace player_testing
