/*
 * Holds a fixed colour table, a 6 x 6 x 6 colour cube followed by greys and the transparent entry,
 * and finds a near entry for a pixel by arithmetic instead of a search through the table.
 */
#include "player/palette.h"

#include <algorithm>

namespace player {

namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;                                       // 255 / (kCubeLevels - 1)
constexpr int kGreyBase = kCubeLevels * kCubeLevels * kCubeLevels;  // 216
// 39 greys half a step off a ramp of 40 steps, (2k + 1) * 255 / 80 rounded
// for k = 0 .. 38 (3 to 245), so that none repeats a grey of the cube.
constexpr int kGreyCount = 39;

int GreyLevel(int k) {
    // Adding 40, half the divisor, rounds to the nearest: k = 1 gives 805 / 80 = 10.
    return ((2 * k + 1) * 255 + 40) / 80;
}

std::array<PaletteColour, kPaletteSize> BuildPalette() {
    std::array<PaletteColour, kPaletteSize> palette{};
    for (int i = 0; i < kGreyBase; ++i) {
        // The index is red * 36 + green * 6 + blue in levels 0 to 5: 100 is levels 2, 4, 4, so
        // 102, 204, 204.
        palette[i] = {static_cast<uint8_t>(i / 36 * kCubeStep),
                      static_cast<uint8_t>(i / 6 % 6 * kCubeStep),
                      static_cast<uint8_t>(i % 6 * kCubeStep)};
    }
    for (int k = 0; k < kGreyCount; ++k) {
        uint8_t level = static_cast<uint8_t>(GreyLevel(k));
        palette[kGreyBase + k] = {level, level, level};
    }
    palette[kTransparentIndex] = {255, 0, 255};  // never shown
    return palette;
}

int Squared(int value) {
    return value * value;
}

int CubeLevel(int channel) {
    // Rounds to the nearest level: 25 gives 0, 26 gives 1 and 255 gives 5, the highest.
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

    // The greys nearest the pixel's mean lie around k = mean * 40 / 255.
    int around = (r + g + b) * 40 / (3 * 255);
    int best = cube, bestError = cubeError;
    // For 0x808080 around is 20, and grey 131 (error 27) beats the cube's 153 (error 1875), giving
    // index 236. For white around is 40, the loop makes no pass and the cube's 215 stays.
    for (int k = std::max(0, around - 1); k <= std::min(kGreyCount - 1, around + 1); ++k) {
        int level = GreyLevel(k);
        int greyError = Squared(r - level) + Squared(g - level) + Squared(b - level);
        if (greyError < bestError) {
            best = kGreyBase + k;
            bestError = greyError;
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace player
