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
    // The program closed the control; the plug-in releases it once no call
    // of this surface is on the stack any more (`calls` back at 0).
    bool closing = false;
    int calls = 0;

    // How much program code the handlers run: operations per event.
    int nextFrameOps = 0;
    int collisionOps = 0;
    int paintTileOps = 0;

    // The window is held against the reference while this holds; once the
    // program leaves the renderer's rules the surface is never checked again.
    bool oracle = true;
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
