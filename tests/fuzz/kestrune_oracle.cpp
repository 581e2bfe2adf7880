/*
 * Judges a surface's window by reading its state through the host, laying it out as a reference
 * scene and comparing that scene's full redraw with the window's pixels. The comparison means
 * something only while the surface keeps to the reference rules, so the checks for those rules and
 * for equal priorities stand apart from it and change nothing. Tile content is computed from the
 * model alone, so the same tile, repaint count and surface give the same rectangles whenever they
 * are asked for. Sprites' pictures come from the model, but the depth they were converted at comes
 * from the plug-in's own bitmap data.
 */
#include "tests/fuzz/kestrune_oracle.h"

#include <memory>
#include <set>

#include "sprite/offscreen_bitmap.h"
#include "sprite/sprite_data.h"
#include "tests/support/image_compare.h"

namespace fuzz_program {

namespace {

using composition_test::ReferenceScene;
using composition_test::TileRect;
using emulator::Rgb;

// Sprites stay this close to the view, where the collision tests' 16-bit
// aliasing cannot reach two sprites that the reference draws apart.
constexpr int32_t kSafeCoordinate = 30000;
// And the view this close to the world's origin, past +-32,768 and far
// short of the end of 32 bits, where the reference does not wrap.
constexpr int64_t kSafeWorld = 1000000000;

// Colours at the edges of the depths' conversions, white and near white
// among them.
constexpr Rgb kTileColours[] = {
    {255, 255, 255}, {250, 250, 250}, {0, 0, 0},       {200, 30, 30}, {30, 200, 60},
    {20, 40, 220},   {128, 128, 128}, {252, 255, 249}, {90, 0, 160},  {255, 255, 0},
};

// Each step can be undone, so different inputs never give the same result. Zero maps to zero,
// which is why the draws below add a constant before mixing again.
uint32_t Mix(uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

// Takes 64 bits so that a caller can pass the difference of two 32-bit values without overflow.
bool Safe(int64_t coordinate) {
    return coordinate >= -kSafeCoordinate && coordinate <= kSafeCoordinate;
}

bool SafeInWorld(int64_t coordinate) {
    return coordinate >= -kSafeWorld && coordinate <= kSafeWorld;
}

bool IsReferenceDepth(int32_t depth) {
    return depth == 8 || depth == 16 || depth == 32;
}

// The pointers are borrowed from the model and hold only until it drops a sprite.
std::vector<const SpriteModel *> SpritesOn(const SurfaceModel &surface, const ProgramModel &model) {
    std::vector<const SpriteModel *> on;
    for (const auto &sprite : model.sprites) {
        if (sprite->surface == &surface) on.push_back(sprite.get());
    }
    return on;
}

// The control's part of the window; parts outside the window read black.
std::unique_ptr<emulator::PixelSurface> ViewOf(emulator::Host &host, const SurfaceModel &surface) {
    // With bounds {8, 16, 200, 272} the view is 192 by 256, and its pixel (0, 0) is the window's
    // (8, 16).
    const HostRect bounds = host.ControlBounds(surface.control);
    auto view = std::make_unique<emulator::PixelSurface>(bounds.right - bounds.left,
                                                         bounds.bottom - bounds.top);
    const emulator::PixelSurface &window = host.WindowSurface(surface.window);
    for (int y = 0; y < view->height(); ++y) {
        for (int x = 0; x < view->width(); ++x) {
            view->SetPixel(x, y, window.Pixel(bounds.left + x, bounds.top + y));
        }
    }
    return view;
}

// The plug-in's data lies inside the host's object, at the offset the class definition gives. The
// result may be null, so callers test it first.
const kestrune::OffscreenBitmap *BitmapOf(emulator::Host &host, const SpriteModel &sprite) {
    const ClassDefinition *spriteClass = host.FindClass("Sprite");
    const auto *data = reinterpret_cast<const kestrune::SpriteData *>(
        static_cast<char *>(sprite.instance) + spriteClass->dataOffset);
    return data->bitmap;
}

}  // namespace

int ConvertedDepth(emulator::Host &host, const SpriteModel &sprite) {
    const kestrune::OffscreenBitmap *bitmap = BitmapOf(host, sprite);
    if (bitmap == nullptr) return 0;
    return IsReferenceDepth(bitmap->depth) ? bitmap->depth : 0;
}

// A sprite with no bitmap at all gives false: only a bitmap that exists without pixel storage
// counts.
bool ConvertedWithoutPixels(emulator::Host &host, const SpriteModel &sprite) {
    const kestrune::OffscreenBitmap *bitmap = BitmapOf(host, sprite);
    return bitmap != nullptr && bitmap->pixels == nullptr;
}

std::vector<TileRect> ProgramTileContent(const SurfaceModel &surface, int32_t tx, int32_t ty) {
    // A tile with no entry counts as generation 0.
    auto found = surface.tileGenerations.find({tx, ty});
    const int generation = found != surface.tileGenerations.end() ? found->second : 0;
    const int surfaceId = surface.id;
    // The casts make negative tile indices wrap as unsigned values instead of overflowing as
    // signed ones.
    uint32_t seed = Mix(static_cast<uint32_t>(tx) * 7919U ^ static_cast<uint32_t>(ty) * 104729U ^
                        static_cast<uint32_t>(generation) * 31U ^
                        static_cast<uint32_t>(surfaceId) * 2654435761U);
    // Each draw moves the seed on, so adding, removing or reordering draws changes every later
    // rectangle of the tile.
    auto next = [&seed](uint32_t below) {
        seed = Mix(seed + 0x9e3779b9U);
        return static_cast<int>(seed % below);
    };
    std::vector<TileRect> rects;
    if (surface.wholeTiles)
        rects.push_back({0, 0, 64, 64, kTileColours[next(std::size(kTileColours))]});
    // From 0 to 3 further rectangles, painted over the covering one when there is one.
    const int count = next(4);
    for (int i = 0; i < count; ++i) {
        const Rgb colour = kTileColours[next(std::size(kTileColours))];
        if (next(4) == 0) {
            rects.push_back({0, 0, 64, 64, colour});
        } else {
            // The first two values run from -4 to 59 and the last two from 1 to 48, so a rectangle
            // can start outside the tile. A braced list evaluates left to right, which keeps the
            // order of the draws the same on every compiler.
            rects.push_back({next(64) - 4, next(64) - 4, next(48) + 1, next(48) + 1, colour});
        }
    }
    return rects;
}

bool InsideReferenceRules(emulator::Host &host, const SurfaceModel &surface,
                          const ProgramModel &model) {
    if (!IsReferenceDepth(host.GetInt(surface.control, "Depth"))) return false;
    // Whole tiles stand in for a backdrop only when the surface has its PaintTile handler, since
    // otherwise nothing paints them.
    const bool wholeTiles = surface.withPaintTile && surface.wholeTiles;
    if (!wholeTiles && host.GetObject(surface.control, "Backdrop") == nullptr) return false;
    const int32_t scrollX = host.GetInt(surface.control, "ScrollX");
    const int32_t scrollY = host.GetInt(surface.control, "ScrollY");
    if (!SafeInWorld(scrollX) || !SafeInWorld(scrollY)) return false;
    // Sprites without a picture are held to the range too. The subtraction is done in 64 bits: X
    // 2147483647 with ScrollX -1000000000 gives 3147483647, which 32 bits cannot hold.
    for (const SpriteModel *sprite : SpritesOn(surface, model)) {
        const int32_t x = host.GetInt(sprite->instance, "X");
        const int32_t y = host.GetInt(sprite->instance, "Y");
        if (!Safe(int64_t{x} - scrollX) || !Safe(int64_t{y} - scrollY)) {
            return false;
        }
    }
    // The parts of the control outside its window cannot be read.
    const HostRect bounds = host.ControlBounds(surface.control);
    const emulator::PixelSurface &window = host.WindowSurface(surface.window);
    // Empty and inverted bounds fail here as well: {10, 10, 10, 10} has no width, and {40, 50, 20,
    // 10} ends before it starts.
    return bounds.left >= 0 && bounds.top >= 0 && bounds.right > bounds.left &&
           bounds.bottom > bounds.top && bounds.right <= window.width() &&
           bounds.bottom <= window.height();
}

bool EqualPrioritiesDrawn(emulator::Host &host, const SurfaceModel &surface,
                          const ProgramModel &model) {
    std::set<int32_t> priorities;
    for (const SpriteModel *sprite : SpritesOn(surface, model)) {
        if (sprite->image == nullptr) continue;
        // The insertion fails when the priority is already in the set, so priorities 3, 5, 3
        // return true at the third sprite.
        if (!priorities.insert(host.GetInt(sprite->instance, "Priority")).second) return true;
    }
    return false;
}

std::string CompareWithReference(emulator::Host &host, const SurfaceModel &surface,
                                 const ProgramModel &model, const std::string &step) {
    const HostRect bounds = host.ControlBounds(surface.control);
    ReferenceScene scene;
    scene.depth = host.GetInt(surface.control, "Depth");
    scene.viewWidth = bounds.right - bounds.left;
    scene.viewHeight = bounds.bottom - bounds.top;
    scene.scrollX = host.GetInt(surface.control, "ScrollX");
    scene.scrollY = host.GetInt(surface.control, "ScrollY");
    if (void *backdrop = host.GetObject(surface.control, "Backdrop")) {
        scene.backdrop = &host.PictureSurface(backdrop);
    }
    if (surface.withPaintTile) {
        // Capturing the surface by reference is sound because the scene is a local that ends with
        // this call.
        scene.tiles = [&surface](int32_t tx, int32_t ty) {
            return ProgramTileContent(surface, tx, ty);
        };
    }
    for (const SpriteModel *sprite : SpritesOn(surface, model)) {
        // The order matters: the picture is looked up only once it is known to be set and still
        // live. A sprite that fails stays in the scene with a null picture.
        const bool shown = sprite->image != nullptr && host.ledger().IsLive(sprite->image) &&
                           !ConvertedWithoutPixels(host, *sprite);
        scene.sprites.push_back(
            {shown ? &host.PictureSurface(sprite->image) : nullptr,
             host.GetInt(sprite->instance, "X"), host.GetInt(sprite->instance, "Y"),
             host.GetInt(sprite->instance, "Priority"), ConvertedDepth(host, *sprite)});
    }
    emulator::PixelSurface expected(scene.viewWidth, scene.viewHeight);
    composition_test::RenderReference(scene, expected);
    // The temporary view lives until the whole expression ends, so the reference passed on stays
    // valid during the comparison.
    return testing_support::CompareImages(*ViewOf(host, surface), expected, step);
}

}  // namespace fuzz_program
