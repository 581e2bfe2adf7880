// The scroller's world: a grass texture for the Backdrop picture, and the
// terrain that PaintTile draws over it tile by tile (sea, beach, grass,
// woods, rock, from a smooth noise of the tile position), each tile labelled
// with its column and row.
#pragma once

#include "emulator/pixel_surface.h"

namespace player {

inline constexpr int kTileSize = 64;

enum class Terrain { Sea, Beach, Grass, Woods, Rock, Edge };

// The 64 x 64 grass of the Backdrop picture, repeated over the world.
void DrawGrassBackdrop(emulator::PixelSurface &picture);

// Terrain of a tile; outside the world's columns x rows, Edge.
Terrain TerrainAt(int column, int row, int columns, int rows);

// Draws tile (column, row) into `tile`, which holds the backdrop already.
void PaintTerrainTile(emulator::PixelSurface &tile, int column, int row, int columns, int rows);

}  // namespace player
