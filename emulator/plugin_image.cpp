#include "emulator/plugin_image.h"

namespace emulator {

std::string PluginImageProblem(std::span<const uint8_t> bytes) {
#if defined(_WIN32)
    return PeImageProblem(bytes);
#else
    return ElfImageProblem(bytes);
#endif
}

}  // namespace emulator
