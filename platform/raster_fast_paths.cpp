#include "platform/raster_ops.h"

namespace torv::platform {

std::span<const FastPath> FastPaths() {
    return {};
}

}  // namespace torv::platform
