/*
 * Derives a tile world from hashes of integer coordinates, with no stored map, so a tile can be
 * painted alone, in any order, and again with the same pixels. TerrainAt turns smoothed noise into
 * a kind of terrain, and PaintTerrainTile draws that kind over the backdrop, then the grid and
 * label. Each use of the hash has its own seed, so that speckle, waves, trees and heights do not
 * follow one another.
 */
#include "player/terrain.h"

#include <string>

#include "player/digit_font.h"

namespace player {

namespace {

uint32_t Hash(int a, int b, uint32_t seed) {
    // Negative coordinates are fine, since the arithmetic is unsigned and wraps. The shifts carry
    // high bits down into the low ones, which the callers' masks and remainders depend on.
    uint32_t h =
        seed ^ (static_cast<uint32_t>(a) * 0x9E3779B1u) ^ (static_cast<uint32_t>(b) * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Value noise on a lattice of 6 tiles, bilinear between lattice points:
// 0 to 255, changing smoothly from tile to tile.
int SmoothNoise(int column, int row) {
    constexpr int kSpan = 6;
    // Rounds down for negatives too: column -1 gives cell -1 and fx 5, where plain division would
    // give cell 0 and a negative weight.
    int cx = column >= 0 ? column / kSpan : (column - kSpan + 1) / kSpan;
    int cy = row >= 0 ? row / kSpan : (row - kSpan + 1) / kSpan;
    int fx = column - cx * kSpan, fy = row - cy * kSpan;
    auto corner = [&](int i, int j) { return static_cast<int>(Hash(cx + i, cy + j, 7) & 0xFF); };
    int top = corner(0, 0) * (kSpan - fx) + corner(1, 0) * fx;
    int bottom = corner(0, 1) * (kSpan - fx) + corner(1, 1) * fx;
    // The weights sum to 36, so the result stays within 0 to 255. Halfway between corners 60 and
    // 180 on a lattice row, top is 720 and the height 720 * 6 / 36 = 120, which is Grass.
    return (top * (kSpan - fy) + bottom * fy) / (kSpan * kSpan);
}

emulator::Rgb Shaded(emulator::Rgb base, int amount) {
    auto channel = [&](uint8_t c) {
        int v = c + amount;
        return static_cast<uint8_t>(v < 0 ? 0 : v > 254 ? 254 : v);
    };
    return {channel(base.r), channel(base.g), channel(base.b)};
}

void FillSpeckled(emulator::PixelSurface &tile, emulator::Rgb base, int column, int row,
                  int spread) {
    for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
            // World pixel coordinates keep the speckle from repeating in each tile. A spread of 4
            // gives remainders 0 to 8, so -4 to 4; the cast comes before the subtraction, which
            // would wrap if unsigned.
            int noise = static_cast<int>(Hash(column * kTileSize + x, row * kTileSize + y, 3) %
                                         (2 * spread + 1)) -
                        spread;
            tile.SetPixel(x, y, Shaded(base, noise));
        }
    }
}

void DrawWaves(emulator::PixelSurface &tile, int column, int row) {
    const emulator::Rgb crest = {120, 170, 230};
    for (int y = 6; y < kTileSize; y += 12) {
        // A shift of at most 39 leaves room for all 14 pixels of a crest.
        int shift = static_cast<int>(Hash(column, row + y, 11) % 40);
        for (int x = shift; x < shift + 14 && x < kTileSize; ++x) {
            tile.SetPixel(x, y + ((x - shift) / 4) % 2, crest);
        }
    }
}

void DrawTrees(emulator::PixelSurface &tile, int column, int row) {
    const emulator::Rgb crown = {24, 90, 36};
    const emulator::Rgb trunk = {90, 60, 30};
    for (int i = 0; i < 5; ++i) {
        uint32_t h = Hash(column * 5 + i, row, 19);
        // The centre's x is 8 to 55 and its y 12 to 55, so crown and trunk stay inside the 64
        // pixels.
        int cx = 8 + static_cast<int>(h % 48), cy = 12 + static_cast<int>(h / 48 % 44);
        tile.FillRect(cx - 1, cy + 4, 2, 4, trunk);
        for (int dy = -6; dy <= 4; ++dy) {
            for (int dx = -6; dx <= 6; ++dx) {
                if (dx * dx + dy * dy <= 30) tile.SetPixel(cx + dx, cy + dy, crown);
            }
        }
    }
}

void DrawGridAndLabel(emulator::PixelSurface &tile, int column, int row) {
    const emulator::Rgb line = {30, 30, 30};
    // Only the top and left edges, since the neighbours to the right and below draw theirs.
    for (int i = 0; i < kTileSize; i += 2) {
        tile.SetPixel(i, 0, line);
        tile.SetPixel(0, i, line);
    }
    std::string label = std::to_string(column) + "," + std::to_string(row);
    int width = static_cast<int>(label.size()) * kGlyphAdvance + 1;
    tile.FillRect(2, 2, width, kGlyphHeight + 2, {20, 20, 20});
    DrawSmallText(tile, 3, 3, label, {250, 250, 120});
}

}  // namespace

void DrawGrassBackdrop(emulator::PixelSurface &picture) {
    const emulator::Rgb grass = {64, 140, 60};
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            uint32_t h = Hash(x, y, 1);
            int shade = static_cast<int>(h % 25) - 12;
            bool blade = h % 17 == 0;
            picture.SetPixel(x, y, blade ? emulator::Rgb{110, 190, 80} : Shaded(grass, shade));
        }
    }
}

Terrain TerrainAt(int column, int row, int columns, int rows) {
    if (column < 0 || row < 0 || column >= columns || row >= rows) return Terrain::Edge;
    int height = SmoothNoise(column, row);
    if (height < 100) return Terrain::Sea;
    if (height < 115) return Terrain::Beach;
    if (height < 155) return Terrain::Grass;
    if (height < 185) return Terrain::Woods;
    return Terrain::Rock;
}

void PaintTerrainTile(emulator::PixelSurface &tile, int column, int row, int columns, int rows) {
    switch (TerrainAt(column, row, columns, rows)) {
        case Terrain::Edge:
            FillSpeckled(tile, {16, 24, 60}, column, row, 4);
            return;  // no label outside the world
        case Terrain::Sea:
            FillSpeckled(tile, {30, 80, 170}, column, row, 6);
            // Drawn after the fill, which would cover the crests.
            DrawWaves(tile, column, row);
            break;
        case Terrain::Beach:
            FillSpeckled(tile, {220, 200, 130}, column, row, 10);
            break;
        case Terrain::Grass:
            break;  // the backdrop's grass shows as it is
        case Terrain::Woods:
            DrawTrees(tile, column, row);
            break;
        case Terrain::Rock:
            FillSpeckled(tile, {128, 120, 110}, column, row, 20);
            break;
    }
    DrawGridAndLabel(tile, column, row);
}

}  // namespace player
