// What a Kestrune fuzz program believes about the objects it made: which
// surfaces are live, which sprites it holds, which surface each sprite is on
// and which picture it shows.  The runner keeps this model up to date from
// the rules of the host language alone, and checks the plug-in against it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "host/host_abi.h"

namespace fuzz_program {

struct SpriteModel;

struct SurfaceModel {
    int id = 0;
    void *control = nullptr;
    void *window = nullptr;
    HostRect bounds{};
    bool withCollision = false;  // the program handles Collision (decided at open)
    bool withPaintTile = false;  // the program handles PaintTile
    bool wholeTiles = false;     // and paints every pixel of every tile
    bool opened = false;         // the host ran the open handler
    // Whether each handler is installed now; a program may install and
    // remove them at any time.  Collision only counts where the detector
    // exists, which the open handler decided (`tracking`).
    bool nextFrameHandler = true;
    bool collisionHandler = false;
    bool paintTileHandler = false;
    // The PaintTile handler paints the tile before its other work, so a
    // repaint that this work asks for comes after the picture it handed back.
    bool paintsFirst = false;
    // The program closed the control; the plug-in releases it once no call
    // of this surface is on the stack any more (`calls` back at 0).
    bool closing = false;
    int calls = 0;

    // How much program code the handlers run: operations per event.
    int nextFrameOps = 0;
    int collisionOps = 0;
    int paintTileOps = 0;

    // The window is held against the reference while this holds; once the
    // program leaves the renderer's rules for good (the scroll position
    // written directly, a comparison already failed) it is never checked
    // again.
    bool oracle = true;
    // Until the buffers are next rebuilt, the window may keep what the
    // program changed in ways that mark nothing for redrawing: a priority
    // set, equal priorities drawn, the PaintTile handler installed or
    // removed (tiles in the buffer keep the old handler's work).
    bool staleUntilRebuild = false;
    // Frames that must start before the window follows a change of the
    // control's bounds: the frame after the change rebuilds the buffers.
    int settleFrames = 0;
    // A long run's frames still to come, and what each of them changes.
    int longRunFrames = 0;
    int longRunWork = 0;
    int longRunFrame = 0;
    // PaintTile handlers of this surface on the stack: the operation that
    // raised them has not finished its buffers, so nothing is compared.
    int paintingTiles = 0;
    // The program step after which the last composition of this surface ran
    // no program code; -1 before the first.
    int64_t composedAtStep = -1;
    int frames = 0;
    // How often each tile has been repainted by the PaintTile method, which
    // changes what the program paints there.
    std::map<std::pair<int32_t, int32_t>, int> tileGenerations;

    // The collision detector's sprites, in the order they joined it: those
    // attached with a group other than 0, or given one while attached.  The
    // detector exists when the program handled Collision at open.
    bool tracking = false;
    std::vector<const SpriteModel *> tracked;
    // The Collision events of the current frame, and those the frame must
    // raise when the model could tell them beforehand.
    std::vector<std::pair<void *, void *>> collisionsSeen;
    std::vector<std::pair<void *, void *>> collisionsExpected;
    bool collisionsToCheck = false;
};

struct SpriteModel {
    void *instance = nullptr;
    bool programHeld = true;          // the program holds its reference
    SurfaceModel *surface = nullptr;  // attached to, or none
    void *image = nullptr;            // the picture it shows, or none
};

struct ProgramModel {
    std::vector<std::unique_ptr<SurfaceModel>> surfaces;  // every one made, live or not
    std::vector<std::unique_ptr<SpriteModel>> sprites;    // live ones only
    std::vector<void *> pictures;                         // the program's references
};

}  // namespace fuzz_program
