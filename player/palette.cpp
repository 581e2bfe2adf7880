#include "player/palette.h"

namespace player {

namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;                                       // 255 / (kCubeLevels - 1)
constexpr int kGreyBase = kCubeLevels * kCubeLevels * kCubeLevels;  // 216
constexpr int kGreySteps = 40;  // greys k * 255 / 40 for k = 1 .. 39

int GreyLevel(int k) {
    return (k * 255 + kGreySteps / 2) / kGreySteps;
}

std::array<PaletteColour, kPaletteSize> BuildPalette() {
    std::array<PaletteColour, kPaletteSize> palette{};
    for (int i = 0; i < kGreyBase; ++i) {
        palette[i] = {static_cast<uint8_t>(i / 36 * kCubeStep),
                      static_cast<uint8_t>(i / 6 % 6 * kCubeStep),
                      static_cast<uint8_t>(i % 6 * kCubeStep)};
    }
    for (int k = 1; k < kGreySteps; ++k) {
        uint8_t level = static_cast<uint8_t>(GreyLevel(k));
        palette[kGreyBase + k - 1] = {level, level, level};
    }
    palette[kTransparentIndex] = {255, 0, 255};  // never shown
    return palette;
}

int Squared(int value) {
    return value * value;
}

int CubeLevel(int channel) {
    return (channel + kCubeStep / 2) / kCubeStep;
}

}  // namespace

const std::array<PaletteColour, kPaletteSize> &FixedPalette() {
    static const std::array<PaletteColour, kPaletteSize> palette = BuildPalette();
    return palette;
}

uint8_t NearestPaletteIndex(uint32_t rgb) {
    int r = static_cast<int>(rgb >> 16 & 0xFF);
    int g = static_cast<int>(rgb >> 8 & 0xFF);
    int b = static_cast<int>(rgb & 0xFF);
    int cube = CubeLevel(r) * 36 + CubeLevel(g) * 6 + CubeLevel(b);
    const PaletteColour &c = FixedPalette()[cube];
    int cubeError = Squared(r - c.r) + Squared(g - c.g) + Squared(b - c.b);

    int grey = (r + g + b + 1) / 3;
    int k = (grey * kGreySteps + 127) / 255;
    if (k < 1 || k >= kGreySteps) return static_cast<uint8_t>(cube);
    int level = GreyLevel(k);
    int greyError = Squared(r - level) + Squared(g - level) + Squared(b - level);
    return static_cast<uint8_t>(greyError < cubeError ? kGreyBase + k - 1 : cube);
}

}  // namespace player
