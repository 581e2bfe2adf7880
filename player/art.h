// The scroller's sprite pictures, drawn in code.  Pure white is the surface's
// transparent colour, so every picture starts white and no drawn pixel is
// pure white.
#pragma once

#include <functional>

#include "emulator/host_emulator.h"

namespace player::art {

inline constexpr emulator::Rgb kClear = {255, 255, 255};

inline constexpr int kShipSize = 32;
inline constexpr int kSaucerSize = 24;
inline constexpr int kShotSize = 6;
inline constexpr int kBlastSize = 24;

// Where the ship's nose points.
enum class Heading { Up, Right, Down, Left };
inline constexpr int kHeadings = 4;

void DrawShip(emulator::PixelSurface &picture, Heading heading, bool flashing);
void DrawSaucer(emulator::PixelSurface &picture);
void DrawShot(emulator::PixelSurface &picture);
void DrawBlast(emulator::PixelSurface &picture);

// A new host picture of the given size, cleared to transparent and drawn by
// `draw`.  The caller holds the program reference.
void *MakePicture(emulator::Host &host, int width, int height,
                  const std::function<void(emulator::PixelSurface &)> &draw);

}  // namespace player::art
