// The colour table that the engine gives its 8-bit surfaces, written out from
// its definition rather than taken from the engine: six levels per channel,
// entry 36r + 6g + b holding (51r, 51g, 51b), the entries past white black.
// One definition serves the forms the suites and benchmarks need: one entry,
// the platform's packed table, and a GDI colour table.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/raster_ops.h"
#include "platform/win32.h"

namespace testing_support {

struct PaletteEntry {
    uint8_t r, g, b;
};

inline constexpr int kEngineColours = 216;

constexpr PaletteEntry EnginePaletteEntry(int index) {
    if (index < 0 || index >= kEngineColours) return {0, 0, 0};
    return {static_cast<uint8_t>(51 * (index / 36)), static_cast<uint8_t>(51 * (index / 6 % 6)),
            static_cast<uint8_t>(51 * (index % 6))};
}

inline RGBQUAD EnginePaletteQuad(int index) {
    const PaletteEntry entry = EnginePaletteEntry(index);
    return RGBQUAD{entry.b, entry.g, entry.r, 0};
}

inline torv::platform::Palette MakeEnginePalette() {
    torv::platform::Palette palette;
    palette.count = 256;
    for (int index = 0; index < kEngineColours; ++index) {
        const PaletteEntry entry = EnginePaletteEntry(index);
        palette.colours[index] = (uint32_t{entry.r} << 16) | (uint32_t{entry.g} << 8) | entry.b;
    }
    return palette;
}

// All 256 entries, as a DIB's colour table holds them.
inline std::vector<RGBQUAD> EngineColourTable() {
    std::vector<RGBQUAD> table(256);
    for (int index = 0; index < 256; ++index) table[index] = EnginePaletteQuad(index);
    return table;
}

}  // namespace testing_support
