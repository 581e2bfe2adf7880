/*
 * Draws a scene in two passes over the caller's view. The first sets each view pixel from the
 * backdrop and the tile rectangles at its world position; the second lays the sprites over that,
 * lowest priority first. The order matters, because a transparent sprite pixel is simply skipped
 * and leaves whatever was drawn before it. Colours from all three layers go through ColourAtDepth,
 * whose palette results are remembered across renders, while the tile rectangles are kept for one
 * render only.
 */
#include "tests/composition/reference_renderer.h"
#include "tests/support/engine_palette.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace composition_test {

namespace {

constexpr int kTile = 64;
constexpr Rgb kWhite{255, 255, 255};

// C++ division truncates towards zero, so an inexact negative quotient is one too high: -10 / 64
// gives 0 and is lowered to -1. The size must be positive, as only the value's sign is tested.
int64_t FloorDiv(int64_t value, int64_t size) {
    int64_t quotient = value / size;
    if (value % size != 0 && value < 0) --quotient;
    return quotient;
}

// The result lies in 0..size-1 for negative values too: -9 over 10 gives -9 + 10 = 1.
int64_t FloorMod(int64_t value, int64_t size) {
    return value - FloorDiv(value, size) * size;
}

int SquaredDistance(Rgb a, Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Entry 36r + 6g + b of the surface palette is (51r, 51g, 51b); the entries
// past 215 are black and, coming later, never win over entry 0.  As the
// platform does, each channel is first taken to the middle of its 5-bit step.
Rgb NearestPaletteColour(Rgb original) {
    // The largest result is 248 + 4 = 252, so the sum always fits the byte.
    auto stepMiddle = [](uint8_t c) { return static_cast<uint8_t>((c & 0xF8) + 4); };
    const Rgb colour{stepMiddle(original.r), stepMiddle(original.g), stepMiddle(original.b)};
    Rgb best{};
    int bestDistance = -1;
    for (int index = 0; index < testing_support::kEngineColours; ++index) {
        const testing_support::PaletteEntry engine = testing_support::EnginePaletteEntry(index);
        const Rgb entry{engine.r, engine.g, engine.b};
        const int distance = SquaredDistance(colour, entry);
        // A negative distance means no entry has been taken yet. The strict comparison keeps the
        // earlier of two equally near entries.
        if (bestDistance < 0 || distance < bestDistance) {
            best = entry;
            bestDistance = distance;
        }
    }
    return best;
}

// The search is exhaustive and slow; scenes use few colours, so each is
// searched once.
Rgb RememberedPaletteColour(Rgb colour) {
    static std::unordered_map<uint32_t, Rgb> found;
    // Each channel has its own 8 bits, so two different colours never share a key.
    const uint32_t key = (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
    auto it = found.find(key);
    if (it != found.end()) return it->second;
    return found.emplace(key, NearestPaletteColour(colour)).first->second;
}

// The top three of the five bits fill the low end, so the range still reaches 255: 255 gives 31,
// then 248 | 7 = 255, while 130 gives 16, then 128 | 4 = 132.
uint8_t Through5Bits(uint8_t channel) {
    const int five = channel >> 3;
    return static_cast<uint8_t>((five << 3) | (five >> 2));
}

// The handler's rectangles of one tile, asked once per render.
class TileCache {
  public:
    explicit TileCache(const TileContent &content) : content_(content) {}
    // The returned reference stays valid while other tiles are added, since a std::map does not
    // move its elements.
    const std::vector<TileRect> &Of(int64_t tx, int64_t ty) {
        auto key = std::make_pair(tx, ty);
        auto it = rects_.find(key);
        if (it != rects_.end()) return it->second;
        std::vector<TileRect> rects;
        // Calling an empty std::function would throw; without a handler the tile is stored with no
        // rectangles.
        if (content_) rects = content_(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
        return rects_.emplace(key, std::move(rects)).first->second;
    }

  private:
    // Held by reference, so the scene must outlive the cache.
    const TileContent &content_;
    std::map<std::pair<int64_t, int64_t>, std::vector<TileRect>> rects_;
};

Rgb BackdropAt(const ReferenceScene &scene, int64_t wx, int64_t wy) {
    if (scene.backdrop == nullptr) return Rgb{};
    const emulator::PixelSurface &backdrop = *scene.backdrop;
    return backdrop.Pixel(static_cast<int>(FloorMod(wx, backdrop.width())),
                          static_cast<int>(FloorMod(wy, backdrop.height())));
}

Rgb TileColourAt(const ReferenceScene &scene, TileCache &tiles, int64_t wx, int64_t wy) {
    // Converting the backdrop here and again on return changes nothing more, as a converted colour
    // maps to itself; the last conversion is for the rectangles' colours.
    Rgb colour = ColourAtDepth(BackdropAt(scene, wx, wy), scene.depth);
    const int64_t tx = FloorDiv(wx, kTile), ty = FloorDiv(wy, kTile);
    // World x -10 is in tile -1, at -10 + 64 = 54.
    const int x = static_cast<int>(wx - tx * kTile), y = static_cast<int>(wy - ty * kTile);
    for (const TileRect &rect : tiles.Of(tx, ty)) {
        if (x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height) {
            // No early exit: where rectangles overlap, the last one painted wins.
            colour = rect.colour;
        }
    }
    return ColourAtDepth(colour, scene.depth);
}

void DrawSprite(const ReferenceScene &scene, const ReferenceSprite &sprite,
                emulator::PixelSurface &view) {
    const emulator::PixelSurface &picture = *sprite.picture;
    // Widened before subtracting, so that positions and scrolls at opposite ends of 32 bits cannot
    // overflow.
    const int64_t left = int64_t{sprite.x} - scene.scrollX;
    const int64_t top = int64_t{sprite.y} - scene.scrollY;
    const int depth = sprite.depth != 0 ? sprite.depth : scene.depth;
    for (int y = 0; y < picture.height(); ++y) {
        const int64_t vy = top + y;
        if (vy < 0 || vy >= scene.viewHeight) continue;
        for (int x = 0; x < picture.width(); ++x) {
            const int64_t vx = left + x;
            if (vx < 0 || vx >= scene.viewWidth) continue;
            const Rgb colour = picture.Pixel(x, y);
            if (TransparentAtDepth(colour, depth)) continue;
            // The composition buffer is at the scene's depth, so a sprite
            // converted at another one is converted once more on its way
            // in: opaque near white from 32 bits lands on white at 8 or 16.
            view.SetPixel(static_cast<int>(vx), static_cast<int>(vy),
                          ColourAtDepth(ColourAtDepth(colour, depth), scene.depth));
        }
    }
}

}  // namespace

Rgb ColourAtDepth(Rgb colour, int depth) {
    switch (depth) {
        case 8:
            return RememberedPaletteColour(colour);
        case 16:
            return Rgb{Through5Bits(colour.r), Through5Bits(colour.g), Through5Bits(colour.b)};
        default:
            return colour;
    }
}

bool TransparentAtDepth(Rgb colour, int depth) {
    return ColourAtDepth(colour, depth) == kWhite;
}

void RenderReference(const ReferenceScene &scene, emulator::PixelSurface &view) {
    // Made anew for each render, because a handler may paint a tile differently the next time, as
    // the repaint tests do.
    TileCache tiles(scene.tiles);
    for (int vy = 0; vy < scene.viewHeight; ++vy) {
        for (int vx = 0; vx < scene.viewWidth; ++vx) {
            view.SetPixel(vx, vy,
                          TileColourAt(scene, tiles, int64_t{vx} + scene.scrollX,
                                       int64_t{vy} + scene.scrollY));
        }
    }
    std::vector<const ReferenceSprite *> order;
    for (const ReferenceSprite &sprite : scene.sprites) {
        if (sprite.picture != nullptr) order.push_back(&sprite);
    }
    // The stable sort keeps list order among equal priorities, so the later sprite in the list
    // ends on top.
    std::stable_sort(order.begin(), order.end(),
                     [](const ReferenceSprite *a, const ReferenceSprite *b) {
                         return a->priority < b->priority;
                     });
    for (const ReferenceSprite *sprite : order) DrawSprite(scene, *sprite, view);
}

}  // namespace composition_test
