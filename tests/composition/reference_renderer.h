// A reference renderer for the sprite surface: the view drawn from scratch,
// pixel by pixel, from what the program asked for.  It shares no code with
// the engine and knows nothing of buffers, tiles in a buffer or dirty cells,
// so that whatever the engine's incremental composition shows in the window
// can be held against it after every frame.
//
// The rules it draws by:
//   1. the backdrop picture, repeated over the world with its top-left
//      corner at world (0, 0) (black where there is none);
//   2. over each 64 x 64 tile, what the program's PaintTile handler paints
//      there, given here as rectangles in tile coordinates;
//   3. every sprite with a picture, in ascending priority (list order among
//      equals), with pure white transparent, at the depth its picture was
//      converted at;
// each at the surface's depth: at 8 bits every colour becomes the nearest
// entry of the 6 x 6 x 6 palette, at 16 bits a 5-5-5 colour, at 32 bits it
// stays as it is, and a sprite's pixel is transparent when it is white
// after that conversion.  A sprite converted at another depth than the
// surface's is keyed at its own depth and then converted to the surface's,
// as every pixel of the view passes through a buffer of that depth.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "emulator/pixel_surface.h"

namespace composition_test {

using emulator::Rgb;

// One rectangle that the PaintTile handler fills, in the tile's coordinates.
struct TileRect {
    int x, y, width, height;
    Rgb colour;
};

// What the handler paints into tile (tx, ty), in order; empty for nothing.
using TileContent = std::function<std::vector<TileRect>(int32_t tx, int32_t ty)>;

struct ReferenceSprite {
    const emulator::PixelSurface *picture;  // none: draws nothing
    int32_t x, y;                           // world position
    int32_t priority;
    // The depth its picture was converted at and keyed white at; 0: the
    // scene's.  A surface keeps serving a picture at the depth it first
    // converted it at while its sprites show it, across changes of Depth.
    int depth = 0;
};

struct ReferenceScene {
    int depth = 8;  // 8, 16 or 32
    int viewWidth = 256;
    int viewHeight = 192;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    const emulator::PixelSurface *backdrop = nullptr;
    TileContent tiles;                     // empty: the program has no handler
    std::vector<ReferenceSprite> sprites;  // in list order
};

// A colour as a bitmap of that depth holds it.
Rgb ColourAtDepth(Rgb colour, int depth);
// Whether a sprite's pixel of this colour is transparent at that depth.
bool TransparentAtDepth(Rgb colour, int depth);

// Draws the view into `view`, which must be viewWidth x viewHeight.
void RenderReference(const ReferenceScene &scene, emulator::PixelSurface &view);

}  // namespace composition_test
