/*
 * Makes surfaces, opens them and changes their handlers, place, size, depth and scroll position in
 * the middle of a program, keeping for each a SurfaceModel that says what its frames should show.
 * Opening and painting the control run inside OnSurface, and the installed handlers lead events
 * back into KestruneRun, so a single write can set off further steps before it returns. Three
 * fields carry the effect of a change to later checks: oracle is cleared when the picture can no
 * longer be judged, staleUntilRebuild marks buffers that lag behind, and settleFrames counts the
 * frames a new layout needs.
 */
#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "emulator/platform_control.h"
#include "platform/win32.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "tests/fuzz/diagnostic_lines.h"
#include "tests/fuzz/kestrune_collisions.h"
#include "tests/fuzz/kestrune_oracle.h"
#include "tests/fuzz/kestrune_run.h"

namespace fuzz_program::kestrune_run {

void KestruneRun::NewSurface() {
    // Two limits apply: the surfaces open at one time, and the total in the model.
    if (OpenSurfaceCount() >= kMostLiveSurfaces || model_.surfaces.size() >= kMostSurfacesMade) {
        return;
    }
    auto surface = std::make_unique<SurfaceModel>();
    surface->id = static_cast<int>(model_.surfaces.size());
    surface->bounds = kBounds[program_.Below(std::size(kBounds))];
    // One byte decides several options, a bit each. A value of 19 (16 + 2 + 1) gives collision and
    // tile handlers and a backdrop, opens the surface at once because bit 4 is clear, and leaves
    // wholeTiles off.
    const uint8_t choices = program_.Byte();
    surface->withCollision = (choices & 1) != 0;
    surface->withPaintTile = (choices & 2) != 0;
    surface->wholeTiles = (choices & 8) != 0;
    const bool opened = (choices & 4) == 0;
    constexpr int32_t kUsualDepths[] = {8, 16, 32};
    const int32_t depth = program_.Flag() ? kUsualDepths[program_.Below(3)] : program_.Depth();
    surface->nextFrameOps = static_cast<int>(program_.Below(3));
    const HostRect &b = surface->bounds;
    // Bounds with a negative origin or no area do not count as in the window, and such a surface
    // gets the plain 320 by 240 window below.
    const bool inWindow = b.left >= 0 && b.top >= 0 && b.right > b.left && b.bottom > b.top;
    // Room for the control to grow and move a little and stay in view.
    surface->window = inWindow ? host_.NewWindow(std::max(b.right + 4, 330),
                                                 std::max(b.bottom + 4, 260), {255, 0, 255})
                               : host_.NewWindow(320, 240, {255, 0, 255});
    surface->control = host_.NewControl("SpriteSurface", surface->window, b);
    // The first programs judged only surfaces opened at once.
    surface->oracle = extended_ || (inWindow && opened);
    // The unique_ptr is empty once it has been moved into the list, so the rest of the method goes
    // through this reference to the same heap object.
    SurfaceModel &made = *surface;
    if (trace_ != nullptr) *trace_ << "  surface " << made.id << " made, Depth " << depth << "\n";
    model_.surfaces.push_back(std::move(surface));
    if (made.control == nullptr) {
        Problem("NewControl gave no SpriteSurface");
        return;
    }
    // Handlers go in before the control opens, so that events raised by the opening already reach
    // them.
    InstallHandlers(made);
    if (opened) {
        OnSurface(made, [&] {
            host_.OpenControl(made.control);
            return 0;
        });
        made.opened = true;
        made.tracking = made.withCollision && !designTime_;
    }
    // Comes after the opening, so an opened surface takes the depth while live and an unopened one
    // before it is opened.
    SetDepth(made, depth);
    if ((choices & 16) != 0) Set(made, "Backdrop", AnyBackdropOrNone());
}

void KestruneRun::InstallHandlers(SurfaceModel &surface) {
    InstallHandler(surface, "NextFrame", true);
    InstallHandler(surface, "Collision", surface.withCollision);
    InstallHandler(surface, "PaintTile", surface.withPaintTile);
}

// Sets the model's flags and the host's handler together. With install false the handler stays
// empty, and passing that to the host takes the old one away. The lambdas keep a pointer to the
// SurfaceModel, which therefore has to outlive them.
void KestruneRun::InstallHandler(SurfaceModel &surface, const char *event, bool install) {
    SurfaceModel *s = &surface;
    const std::string_view name = event;
    emulator::EventHandler handler;
    if (name == "NextFrame") {
        surface.nextFrameHandler = install;
        if (install) {
            handler = [this, s](void *, EventArgs) {
                OnNextFrame(*s);
                return intptr_t{0};
            };
        }
    } else if (name == "Collision") {
        // Leaves withCollision and tracking alone: those follow the handler present when the
        // surface is opened, so a later change does not start or stop the model's tracking.
        surface.collisionHandler = install;
        if (install) {
            handler = [this, s](void *, EventArgs args) {
                OnCollision(*s, args);
                return intptr_t{0};
            };
        }
    } else {
        // Tiles already in the buffers keep the work of the handler that
        // painted them until they are painted again.
        if (surface.paintTileHandler != install && HasTileBuffer(surface)) {
            surface.staleUntilRebuild = true;
        }
        surface.paintTileHandler = install;
        surface.withPaintTile = install;
        if (install) {
            handler = [this, s](void *, EventArgs args) {
                OnPaintTile(*s, args);
                return intptr_t{0};
            };
        }
    }
    host_.SetHandler(surface.control, event, std::move(handler));
}

void KestruneRun::PlaceControl() {
    SurfaceModel *surface = AnySurface();
    // Both draws are made before the null check, so the program's input is used up alike whether
    // or not a surface was found.
    const HostRect bounds = kBounds[program_.Below(std::size(kBounds))];
    // Whether the host paints the control after laying it out: the next
    // frame must show the whole view either way.
    const bool paint = program_.Flag();
    if (surface == nullptr) return;
    host_.MoveControl(surface->control, bounds);
    // A move made while tiles are being painted falls into a rebuild already under way, so two
    // frames are allowed instead of one.
    surface->settleFrames = surface->paintingTiles > 0 ? 2 : 1;
    if (!paint) return;
    OnSurface(*surface, [&] {
        host_.PaintControl(surface->control);
        return 0;
    });
}

void KestruneRun::OpenSurface() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr || surface->opened || surface->closing) return;
    OnSurface(*surface, [&] {
        host_.OpenControl(surface->control);
        return 0;
    });
    surface->opened = true;
    // The detector starts empty: sprites attached before it existed are
    // not tested until they are attached or grouped again.
    surface->tracking = surface->collisionHandler && !designTime_;
    // SetHandler may have changed the handler since NewSurface chose, so the choice is taken
    // afresh at opening.
    surface->withCollision = surface->collisionHandler;
}

void KestruneRun::SetHandler() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr) return;
    constexpr const char *kEvents[] = {"NextFrame", "Collision", "PaintTile"};
    const char *event = kEvents[program_.Below(std::size(kEvents))];
    const bool install = program_.Flag();
    if (trace_ != nullptr) {
        *trace_ << "  surface " << surface->id << ": " << event << (install ? " on" : " off")
                << "\n";
    }
    InstallHandler(*surface, event, install);
}

void KestruneRun::SetSurfaceInt() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr) return;
    // Count is the exclusive bound of the draw, so its case below serves only to complete the
    // switch.
    const auto which =
        static_cast<SurfaceInt>(program_.Below(static_cast<uint32_t>(SurfaceInt::Count)));
    const char *name = kSurfaceIntNames[static_cast<int>(which)];
    switch (which) {
        case SurfaceInt::FrameSpeed: {
            const int32_t speed = program_.FrameSpeed();
            Set(*surface, name, speed);
            if (GetInt(*surface, name) != speed) Problem("FrameSpeed does not read back");
            return;
        }
        case SurfaceInt::ClickToStop:
        case SurfaceInt::ClickToClose: {
            Set(*surface, name, program_.Flag());
            // Whichever of the two names was written, both must read the same afterwards.
            if (host_.GetBool(surface->control, "ClickToStop") !=
                host_.GetBool(surface->control, "ClickToClose")) {
                Problem("ClickToStop and ClickToClose differ");
            }
            return;
        }
        case SurfaceInt::Depth: {
            // The old depth and the rebuild's starting state have to be taken before the write. A
            // rebuild is noted only if the mapped depth differs from the old one, so writing the
            // present depth again notes none.
            const int32_t before = GetInt(*surface, name);
            const int32_t depth = program_.Depth();
            if (trace_ != nullptr) {
                *trace_ << "  surface " << surface->id << ": Depth " << depth << "\n";
            }
            const RebuildStart start = StartRebuild(*surface);
            SetDepth(*surface, depth);
            if (MapDepth(depth) != before) NoteRebuild(*surface, start);
            return;
        }
        case SurfaceInt::SurfaceWidth:
        case SurfaceInt::SurfaceHeight:
            return SetSide(*surface, name, kSides[program_.Below(std::size(kSides))]);
        case SurfaceInt::SurfaceLeft:
        case SurfaceInt::SurfaceTop: {
            const int32_t edge = program_.Flag() ? program_.AnyInt() : program_.Between(-4, 40);
            // Outside extended programs a moved edge ends the judging of this surface; extended
            // ones go on and paint the control below.
            if (!extended_) surface->oracle = false;
            Set(*surface, name, edge);
            surface->settleFrames = surface->paintingTiles > 0 ? 2 : 1;
            // A host repaints a control that it moved.
            if (extended_ && IsLive(*surface)) {
                OnSurface(*surface, [&] {
                    host_.PaintControl(surface->control);
                    return 0;
                });
            }
            return;
        }
        case SurfaceInt::ScrollX:
        case SurfaceInt::ScrollY:
            // Writing the scroll position moves no tile: the buffers keep the
            // backdrop of the old place, and later strips fall off the tile
            // grid (the documented behaviour).
            surface->oracle = false;
            Set(*surface, name, program_.AnyInt());
            return;
        case SurfaceInt::Count:
            return;
    }
}

// A width or height below 1 is ignored; others move the control's edge.
void KestruneRun::SetSide(SurfaceModel &surface, const char *name, int32_t side) {
    // Kept to prove that a bad side changes nothing: writing 0 to a width of 200 must still read
    // 200, and the model then stays untouched as well.
    const int32_t before = GetInt(surface, name);
    Set(surface, name, side);
    if (side < 1 && GetInt(surface, name) != before) {
        Problem(std::string(name) + " " + std::to_string(side) + " was not ignored");
    }
    if (side < 1) return;
    if (!extended_) surface.oracle = false;
    // The next frame rebuilds the buffers at the new size; a change made
    // while a rebuild paints its tiles is taken up by the frame after.
    surface.settleFrames = surface.paintingTiles > 0 ? 2 : 1;
}

void KestruneRun::SetDepth(SurfaceModel &surface, int32_t depth) {
    // If the count of steps moved during the write, a nested step may have written another depth,
    // and reading back would compare against the wrong value.
    const int stepsBefore = steps_.taken;
    Set(surface, "Depth", depth);
    // The rebuild raises PaintTile, whose handler may set the depth again.
    if (steps_.taken == stepsBefore) CheckDepth(surface, depth);
}

void KestruneRun::CheckDepth(SurfaceModel &surface, int32_t written) {
    if (surface.closing) return;
    const int32_t read = GetInt(surface, "Depth");
    // Compares with the mapped depth, since the surface may hold another value than the one
    // written.
    if (read != MapDepth(written)) {
        Problem("surface " + std::to_string(surface.id) + ": Depth " + std::to_string(written) +
                " reads back " + std::to_string(read));
    }
}

void KestruneRun::RepaintTile() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr) return;
    const int32_t scrollX = GetInt(*surface, "ScrollX");
    const int32_t scrollY = GetInt(*surface, "ScrollY");
    int32_t tx = 0, ty = 0;
    if (program_.Byte() % 4 == 0) {
        tx = program_.AnyInt();
        ty = program_.AnyInt();
    } else {
        // Dividing by 64 turns the scroll position into a tile index: a ScrollX of 200 gives tile
        // 3, and the offset then picks one near it. One draw in four takes any integers instead,
        // to reach tiles far from the view.
        tx = scrollX / 64 + program_.Between(-2, 6);
        ty = scrollY / 64 + program_.Between(-2, 5);
    }
    // Raised before the call, so a PaintTile handler that runs inside it already finds the new
    // generation.
    ++surface->tileGenerations[{tx, ty}];
    Call(*surface, "PaintTile", {tx, ty});
}

}  // namespace fuzz_program::kestrune_run
