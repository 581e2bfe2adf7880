// swarm-gdi-floor: the swarm scene composed by plain GDI calls, as a
// program of its own would compose it under the bitmap layer's rule that no
// device context outlives one transfer.  Every transfer opens a fresh
// memory device context for each bitmap and deletes it again; every sprite
// is erased by one copy from the tile buffer and drawn by an AND of its
// mask and an OR of its pixels; the touched 128-pixel cells go to the
// window, or the whole view in one copy when every cell is touched.  What
// that costs on a platform is the floor under any engine that follows the
// rule with the platform's own transfers.
//
//   swarm-gdi-floor [--count N] [--warmup F] [--frames F] [--window FILE.rgb]
//
// Prints count and median_ms as kestrune-swarm-bench does; --window writes
// the window after the last frame, 3 bytes a pixel, for the pixel-for-pixel
// comparison with the plug-in's.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/swarm_run.h"
#include "platform/win32.h"
#include "player/swarm_definition.h"

namespace {

constexpr int kCell = 128;
constexpr int kCols = (swarm::kViewWidth + kCell - 1) / kCell;
constexpr int kRows = (swarm::kViewHeight + kCell - 1) / kCell;

// A top-down DIB section and where its pixels lie.
struct Dib {
    HBITMAP handle = nullptr;
    uint8_t *bits = nullptr;
    int width = 0, height = 0, depth = 0;
    int rowBytes() const { return (width * depth + 31) / 32 * 4; }
};

Dib MakeDib(int width, int height, int depth) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(depth);
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    Dib dib;
    dib.handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dib.bits = static_cast<uint8_t *>(bits);
    dib.width = width;
    dib.height = height;
    dib.depth = depth;
    return dib;
}

void SetPixel32(Dib &dib, int x, int y, emulator::Rgb colour) {
    uint8_t *p = dib.bits + y * dib.rowBytes() + x * 4;
    p[0] = colour.b;
    p[1] = colour.g;
    p[2] = colour.r;
    p[3] = 0;
}

// One transfer through two fresh memory device contexts.
void Transfer(HBITMAP source, int sx, int sy, int w, int h, HBITMAP destination, int dx, int dy,
              DWORD rasterOp) {
    HDC sourceDc = CreateCompatibleDC(nullptr);
    HDC destinationDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(sourceDc, source);
    HGDIOBJ oldDestination = SelectObject(destinationDc, destination);
    BitBlt(destinationDc, dx, dy, w, h, sourceDc, sx, sy, rasterOp);
    SelectObject(sourceDc, oldSource);
    SelectObject(destinationDc, oldDestination);
    DeleteDC(sourceDc);
    DeleteDC(destinationDc);
}

// The back buffer's block to the window through one fresh context.
void ToWindow(HBITMAP source, int x, int y, int w, int h, HDC window) {
    HDC sourceDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(sourceDc, source);
    BitBlt(window, x, y, w, h, sourceDc, x, y, SRCCOPY);
    SelectObject(sourceDc, old);
    DeleteDC(sourceDc);
}

struct Sprite {
    Dib pixels;  // 32-bit, black where transparent
    HBITMAP mask = nullptr;
};

// The disc of a colour on white, keyed out as the bitmap layer keys it:
// the mask 1 where the picture is white, the white turned black.
Sprite MakeSprite(int colour) {
    Sprite sprite;
    sprite.pixels = MakeDib(swarm::kSpriteSize, swarm::kSpriteSize, 32);
    for (int y = 0; y < swarm::kSpriteSize; ++y) {
        for (int x = 0; x < swarm::kSpriteSize; ++x) {
            SetPixel32(sprite.pixels, x, y,
                       swarm::SwarmDiscCovers(x, y) ? swarm::SwarmDiscColour(colour)
                                                    : emulator::Rgb{255, 255, 255});
        }
    }
    GdiFlush();
    HBITMAP notWhite = CreateBitmap(swarm::kSpriteSize, swarm::kSpriteSize, 1, 1, nullptr);
    sprite.mask = CreateBitmap(swarm::kSpriteSize, swarm::kSpriteSize, 1, 1, nullptr);
    const int s = swarm::kSpriteSize;
    Transfer(sprite.pixels.handle, 0, 0, s, s, notWhite, 0, 0, NOTSRCCOPY);
    Transfer(sprite.pixels.handle, 0, 0, s, s, sprite.mask, 0, 0, SRCCOPY);
    Transfer(notWhite, 0, 0, s, s, sprite.pixels.handle, 0, 0, SRCAND);
    DeleteObject(notWhite);
    return sprite;
}

// The composer's cell marking: the far edge included, clamped to the grid.
void MarkCells(std::array<bool, kCols * kRows> &cells, int x, int y, int w, int h) {
    auto index = [](int value) {
        return value == 0 ? -1 : (value - (value < 0 ? kCell - 1 : 0)) / kCell;
    };
    const int c0 = std::max(index(x), 0), c1 = std::min(index(x + w), kCols - 1);
    const int r0 = std::max(index(y), 0), r1 = std::min(index(y + h), kRows - 1);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) cells[c + r * kCols] = true;
    }
}

struct Scene {
    Dib backdrop;    // 64 x 64 at 32 bits
    Dib tiles;       // the view's backdrop at 24 bits
    Dib backBuffer;  // 24 bits
    Dib window;      // the window's pixels at 32 bits, in a long-lived context
    HDC windowDc = nullptr;
    std::array<Sprite, swarm::kColourCount> discs;
    std::vector<swarm::SwarmBody> bodies;
};

void Build(Scene &scene, int count) {
    scene.backdrop = MakeDib(swarm::kBackdropSize, swarm::kBackdropSize, 32);
    for (int v = 0; v < swarm::kBackdropSize; ++v) {
        for (int u = 0; u < swarm::kBackdropSize; ++u) {
            SetPixel32(scene.backdrop, u, v, swarm::SwarmBackdropPixel(u, v));
        }
    }
    GdiFlush();
    scene.tiles = MakeDib(swarm::kViewWidth, swarm::kViewHeight, 24);
    scene.backBuffer = MakeDib(swarm::kViewWidth, swarm::kViewHeight, 24);
    scene.window = MakeDib(swarm::kViewWidth, swarm::kViewHeight, 32);
    scene.windowDc = CreateCompatibleDC(nullptr);
    SelectObject(scene.windowDc, scene.window.handle);
    for (int y = 0; y < swarm::kViewHeight; y += swarm::kBackdropSize) {
        for (int x = 0; x < swarm::kViewWidth; x += swarm::kBackdropSize) {
            Transfer(scene.backdrop.handle, 0, 0, swarm::kBackdropSize, swarm::kBackdropSize,
                     scene.tiles.handle, x, y, SRCCOPY);
        }
    }
    for (int colour = 0; colour < swarm::kColourCount; ++colour) {
        scene.discs[static_cast<size_t>(colour)] = MakeSprite(colour);
    }
    scene.bodies = swarm::InitialSwarm(count);
}

void DrawSprite(Scene &scene, size_t index, const swarm::SwarmBody &body) {
    const Sprite &sprite = scene.discs[index % swarm::kColourCount];
    const int s = swarm::kSpriteSize;
    Transfer(sprite.mask, 0, 0, s, s, scene.backBuffer.handle, body.x, body.y, SRCAND);
    Transfer(sprite.pixels.handle, 0, 0, s, s, scene.backBuffer.handle, body.x, body.y, SRCPAINT);
}

void CopyCells(Scene &scene, std::array<bool, kCols * kRows> &cells) {
    if (std::all_of(cells.begin(), cells.end(), [](bool set) { return set; })) {
        ToWindow(scene.backBuffer.handle, 0, 0, swarm::kViewWidth, swarm::kViewHeight,
                 scene.windowDc);
    } else {
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                if (!cells[c + r * kCols]) continue;
                const int x = c * kCell, y = r * kCell;
                ToWindow(scene.backBuffer.handle, x, y, std::min(kCell, swarm::kViewWidth - x),
                         std::min(kCell, swarm::kViewHeight - y), scene.windowDc);
            }
        }
    }
    cells.fill(false);
}

// The first frame: the backdrop and every sprite, the whole view copied.
void FirstFrame(Scene &scene) {
    Transfer(scene.tiles.handle, 0, 0, swarm::kViewWidth, swarm::kViewHeight,
             scene.backBuffer.handle, 0, 0, SRCCOPY);
    for (size_t i = 0; i < scene.bodies.size(); ++i) DrawSprite(scene, i, scene.bodies[i]);
    std::array<bool, kCols * kRows> cells;
    cells.fill(true);
    CopyCells(scene, cells);
}

// Every sprite moves every frame: each is erased from its old place and
// drawn at its new one, in priority order.
void Frame(Scene &scene) {
    std::array<bool, kCols * kRows> cells{};
    const int s = swarm::kSpriteSize;
    const std::vector<swarm::SwarmBody> before = scene.bodies;
    for (swarm::SwarmBody &body : scene.bodies) swarm::StepSwarmBody(body);
    for (const swarm::SwarmBody &body : before) {
        Transfer(scene.tiles.handle, body.x, body.y, s, s, scene.backBuffer.handle, body.x, body.y,
                 SRCCOPY);
        MarkCells(cells, body.x, body.y, s, s);
    }
    for (size_t i = 0; i < scene.bodies.size(); ++i) {
        DrawSprite(scene, i, scene.bodies[i]);
        MarkCells(cells, scene.bodies[i].x, scene.bodies[i].y, s, s);
    }
    CopyCells(scene, cells);
}

std::vector<uint8_t> WindowRgb(const Scene &scene) {
    GdiFlush();
    std::vector<uint8_t> rgb;
    for (int y = 0; y < scene.window.height; ++y) {
        const uint8_t *row = scene.window.bits + y * scene.window.rowBytes();
        for (int x = 0; x < scene.window.width; ++x) {
            rgb.push_back(row[4 * x + 2]);
            rgb.push_back(row[4 * x + 1]);
            rgb.push_back(row[4 * x]);
        }
    }
    return rgb;
}

}  // namespace

int main(int argc, char **argv) {
    int count = 100, warmup = 30, frames = 300;
    std::string windowPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string argument = argv[i];
        if (argument == "--count") {
            count = std::atoi(argv[i + 1]);
        } else if (argument == "--warmup") {
            warmup = std::atoi(argv[i + 1]);
        } else if (argument == "--frames") {
            frames = std::atoi(argv[i + 1]);
        } else if (argument == "--window") {
            windowPath = argv[i + 1];
        } else {
            std::fprintf(stderr,
                         "usage: swarm-gdi-floor [--count N] [--warmup F] [--frames F] "
                         "[--window FILE.rgb]\n");
            return 2;
        }
    }
    Scene scene;
    Build(scene, count);
    FirstFrame(scene);
    for (int frame = 0; frame < warmup; ++frame) Frame(scene);
    std::vector<double> milliseconds;
    using Clock = std::chrono::steady_clock;
    for (int frame = 0; frame < frames; ++frame) {
        const Clock::time_point start = Clock::now();
        Frame(scene);
        GdiFlush();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (!windowPath.empty()) {
        const std::vector<uint8_t> rgb = WindowRgb(scene);
        FILE *file = std::fopen(windowPath.c_str(), "wb");
        if (file == nullptr || std::fwrite(rgb.data(), 1, rgb.size(), file) != rgb.size()) {
            std::fprintf(stderr, "swarm-gdi-floor: cannot write %s\n", windowPath.c_str());
            return 1;
        }
        std::fclose(file);
    }
    std::printf("count=%d median_ms=%.4f\n", count, swarm_bench::Median(milliseconds));
    return 0;
}
