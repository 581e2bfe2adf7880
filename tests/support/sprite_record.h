// The Sprite class record's properties as the host must find them, in
// registration order: name, type, whether the host reads and writes the
// field itself, and the field's offset in the sprite's data for a property
// the host reads directly (0 for one it asks the plug-in about).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sprite/sprite_data.h"

namespace testing_support {

struct SpritePropertyRow {
    const char *name;
    const char *type;
    bool directGetter;
    bool directSetter;
    int32_t param;
};

inline constexpr int32_t SpriteFieldOffset(size_t offset) {
    return static_cast<int32_t>(offset);
}

inline const SpritePropertyRow kSpriteProperties[] = {
    {"Group", "Integer", true, false, SpriteFieldOffset(offsetof(kestrune::SpriteData, group))},
    {"Priority", "Integer", true, false,
     SpriteFieldOffset(offsetof(kestrune::SpriteData, priority))},
    {"Image", "Picture", true, false, SpriteFieldOffset(offsetof(kestrune::SpriteData, image))},
    {"Y", "Integer", true, true, SpriteFieldOffset(offsetof(kestrune::SpriteData, y))},
    {"X", "Integer", true, true, SpriteFieldOffset(offsetof(kestrune::SpriteData, x))},
    {"ScreenY", "Integer", false, false, 0},
    {"ScreenX", "Integer", false, false, 0},
};

}  // namespace testing_support
