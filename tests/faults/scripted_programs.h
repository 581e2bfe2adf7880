// Fixed programs that touch every part of a plug-in, for running again and
// again under one injected fault at a time: each returns what the program
// saw, and leaves nothing alive that it made.
#pragma once

#include <functional>
#include <string>

#include "emulator/host_emulator.h"

namespace faults_test {

using emulator::Rgb;

// What the Kestrune program saw.
struct SurfaceObservations {
    bool surfaceMade = false;  // NewControl gave a SpriteSurface
    int spritesMade = 0;       // NewSprite calls that gave a sprite (of 3)
    int nextFrames = 0;        // NextFrame raises
    int collisions = 0;        // Collision raises
    int paintTiles = 0;        // PaintTile raises
    bool windowDrawn = false;  // some pixel of the window changed
    bool runEnded = true;      // Run returned by the program's own Stop
    std::string debugOutput;   // everything written to the debugger
};

// A window with a surface that handles NextFrame, Collision and PaintTile,
// a backdrop, sprites made by NewSprite and by the program, Update, Scroll,
// PaintTile, KeyTest, the bounds setters, Run for a few frames, a paint,
// sprites closed and the control closed; every object given back.
// `afterSetup` runs once the window, the pictures and the control exist,
// before the control is opened: faults injected there reach the plug-in's
// own work only.
SurfaceObservations RunSurfaceProgram(emulator::Host &host,
                                      const std::function<void()> &afterSetup = {});

// What every run of the Kestrune program must leave, whatever was refused:
// nothing written but the five diagnostic lines, every reference given back,
// and no GDI object alive beyond the host's own.
void ExpectNothingLeft(const emulator::Host &host, const SurfaceObservations &seen);

// What the Morvane program saw.
struct ViewerObservations {
    bool historyMade = false;
    bool walkedBack = false;    // GoBack returned the older address
    bool visitedFound = false;  // InHistory found an added address
    bool viewerMade = false;
    int opens = 0;                  // Open raises
    int closes = 0;                 // Close raises
    bool placeholderDrawn = false;  // paint changed the window
    bool requestMade = false;
    bool globalsAnswered = false;  // HTMLAvailableZQT answered false
};

// Histories added to, walked, closed and destroyed; a page request given a
// file and closed; a viewer opened, painted and closed; the global functions.
ViewerObservations RunViewerProgram(emulator::Host &host);

}  // namespace faults_test
