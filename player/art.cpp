#include "player/art.h"

#include <cstdlib>
#include <utility>

namespace player::art {

namespace {

// Twice the distance test of a pixel centre from a picture's centre, so that
// even-sized pictures get symmetric shapes: (2x + 1 - size)^2 + ...
int CentredSquare(int x, int y, int size) {
    int dx = 2 * x + 1 - size;
    int dy = 2 * y + 1 - size;
    return dx * dx + dy * dy;
}

template <typename Shade>
void ForEachPixel(emulator::PixelSurface &picture, Shade shade) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            emulator::Rgb colour = kClear;
            if (shade(x, y, &colour)) picture.SetPixel(x, y, colour);
        }
    }
}

// The pixel of the upward ship that lands on (x, y) of a ship turned to
// `heading`, by quarter turns clockwise.
std::pair<int, int> UpwardPixel(int x, int y, Heading heading) {
    constexpr int kLast = kShipSize - 1;
    switch (heading) {
        case Heading::Up:
            return {x, y};
        case Heading::Right:
            return {y, kLast - x};
        case Heading::Down:
            return {kLast - x, kLast - y};
        case Heading::Left:
            break;
    }
    return {kLast - y, x};
}

}  // namespace

void DrawShip(emulator::PixelSurface &picture, Heading heading, bool flashing) {
    const emulator::Rgb hull = flashing ? emulator::Rgb{255, 90, 60} : emulator::Rgb{196, 200, 214};
    const emulator::Rgb edge = {40, 44, 70};
    const emulator::Rgb cockpit = {40, 120, 230};
    const emulator::Rgb flame = {255, 170, 30};
    ForEachPixel(picture, [&](int px, int py, emulator::Rgb *colour) {
        auto [x, y] = UpwardPixel(px, py, heading);
        int fromAxis = std::abs(2 * x + 1 - kShipSize);  // 0 at the middle column
        int halfWidth = y;  // a nose at the top widening one pixel a row each side
        if (y >= 2 && y < 26 && fromAxis <= halfWidth) {
            bool border = fromAxis > halfWidth - 3 || y >= 24;
            *colour = border ? edge : hull;
            if (y >= 9 && y < 16 && fromAxis <= 3) *colour = cockpit;
            return true;
        }
        if (y >= 26 && y < 31 && (fromAxis >= 6 && fromAxis <= 12)) {
            *colour = flame;
            return true;
        }
        return false;
    });
}

void DrawSaucer(emulator::PixelSurface &picture) {
    const emulator::Rgb rim = {150, 30, 120};
    const emulator::Rgb body = {220, 60, 90};
    const emulator::Rgb dome = {120, 230, 160};
    ForEachPixel(picture, [&](int x, int y, emulator::Rgb *colour) {
        int dx = 2 * x + 1 - kSaucerSize;
        int dy = 2 * y + 1 - kSaucerSize;
        int disc = dx * dx + 4 * dy * dy;  // an ellipse twice as wide as high
        if (dy < 0 && CentredSquare(x, y + 4, kSaucerSize) <= 100) {
            *colour = dome;
            return true;
        }
        if (disc <= 22 * 22) {
            *colour = disc > 17 * 17 ? rim : body;
            return true;
        }
        return false;
    });
}

void DrawShot(emulator::PixelSurface &picture) {
    ForEachPixel(picture, [&](int x, int y, emulator::Rgb *colour) {
        int square = CentredSquare(x, y, kShotSize);
        *colour = square <= 8 ? emulator::Rgb{255, 255, 200} : emulator::Rgb{255, 220, 0};
        return square <= 36;
    });
}

void DrawBlast(emulator::PixelSurface &picture) {
    ForEachPixel(picture, [&](int x, int y, emulator::Rgb *colour) {
        int square = CentredSquare(x, y, kBlastSize);
        // Spokes: every other eighth of the circle reaches further out.
        int dx = 2 * x + 1 - kBlastSize, dy = 2 * y + 1 - kBlastSize;
        bool spoke =
            (std::abs(dx) < 5 || std::abs(dy) < 5 || std::abs(std::abs(dx) - std::abs(dy)) < 5);
        int reach = spoke ? 23 * 23 : 14 * 14;
        if (square > reach) return false;
        *colour = square < 7 * 7     ? emulator::Rgb{255, 250, 180}
                  : square < 12 * 12 ? emulator::Rgb{255, 180, 40}
                                     : emulator::Rgb{220, 70, 20};
        return true;
    });
}

void *MakePicture(emulator::Host &host, int width, int height,
                  const std::function<void(emulator::PixelSurface &)> &draw) {
    void *picture = host.NewPicture(width, height);
    emulator::PixelSurface &pixels = host.PictureSurface(picture);
    pixels.Fill(kClear);
    draw(pixels);
    return picture;
}

}  // namespace player::art
