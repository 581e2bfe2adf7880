/*
 * Scans two surfaces pixel by pixel, counting the differences and keeping the position of the
 * first, top row first. Only when some pixel differs are the output folder and two PNG files
 * written, and the returned text then names their common path.
 */
#include "tests/support/image_compare.h"

#include <filesystem>

namespace testing_support {

namespace {

// Bytes other than ASCII letters, digits and '-' become '_', so "a/b" and "a b" both give "a_b"
// and share file names.
std::string SafeName(std::string step) {
    for (char &c : step) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain && c != '-') c = '_';
    }
    return step;
}

}  // namespace

std::string CompareImages(const emulator::PixelSurface &actual,
                          const emulator::PixelSurface &expected, const std::string &step) {
    // The scan below takes its bounds from actual alone, so unequal sizes return here, before any
    // file is written.
    if (actual.width() != expected.width() || actual.height() != expected.height()) {
        return step + ": sizes differ";
    }
    int differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.Pixel(x, y) == expected.Pixel(x, y)) continue;
            if (differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    }
    if (differing == 0) return "";
    std::filesystem::create_directories(TORV_TEST_OUTPUT_DIR);
    std::string base = std::string(TORV_TEST_OUTPUT_DIR) + "/" + SafeName(step);
    actual.SavePng(base + ".actual.png");
    expected.SavePng(base + ".expected.png");
    return step + ": " + std::to_string(differing) + " pixel(s) differ, first at (" +
           std::to_string(firstX) + ", " + std::to_string(firstY) +
           "): " + emulator::ToString(actual.Pixel(firstX, firstY)) + " instead of " +
           emulator::ToString(expected.Pixel(firstX, firstY)) + "; see " + base + ".*.png";
}

}  // namespace testing_support
