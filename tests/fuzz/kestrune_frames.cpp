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

void KestruneRun::Update() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr) return;
    Call(*surface, "Update");
    CompareIfComposed(*surface, "after Update");
}

void KestruneRun::RunLoop() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr || runs_ >= kMostRuns) return;
    ++runs_;
    ++runningLoops_;
    KeepWatchdogPosted();
    Call(*surface, "Run");
    --runningLoops_;
    CompareIfComposed(*surface, "after Run");
}

// A message that the loops keep dispatching while any of them runs,
// counting passes; past the limit it stops every surface, so that a loop
// whose frames are never due still ends.
void KestruneRun::KeepWatchdogPosted() {
    if (watchdogPosted_) return;
    watchdogPosted_ = true;
    host_.PostToProgram([this] {
        watchdogPosted_ = false;
        if (draining_ || runningLoops_ == 0) return;
        if (++passes_ >= kMostPasses) StopEverySurface();
        KeepWatchdogPosted();
    });
}

void KestruneRun::StopEverySurface() {
    for (SurfaceModel *surface : LiveSurfaces()) Call(*surface, "Stop");
}

void KestruneRun::OnNextFrame(SurfaceModel &surface) {
    ++surface.frames;
    CompareIfComposed(surface, "frame " + std::to_string(surface.frames));
    if (++frames_ > kMostFrames || passes_ >= kMostPasses) {
        Call(surface, "Stop");
    } else {
        NestedSteps(surface.nextFrameOps);
    }
    surface.composedAtStep = steps_.taken;
    ExpectCollisionsOfThisFrame(surface);
}

void KestruneRun::OnCollision(SurfaceModel &surface, EventArgs args) {
    if (args.size() != 2 || args[0] == 0 || args[1] == 0 || args[0] == args[1]) {
        Problem("Collision raised with sprites that are not two");
        return;
    }
    surface.collisionsSeen.push_back(
        {reinterpret_cast<void *>(args[0]), reinterpret_cast<void *>(args[1])});
    if (++collisions_ < 2000) NestedSteps(surface.collisionOps);
    surface.composedAtStep = steps_.taken;
}

// The collision step follows NextFrame with no program code between: when
// the Collision handler runs none either, the events are known now.
void KestruneRun::ExpectCollisionsOfThisFrame(SurfaceModel &surface) {
    surface.collisionsSeen.clear();
    surface.collisionsToCheck = surface.tracking && surface.oracle && referenceRules_ &&
                                surface.collisionOps == 0 && IsLive(surface) && !surface.closing;
    if (surface.collisionsToCheck) surface.collisionsExpected = ExpectedCollisions(host_, surface);
}

void KestruneRun::CheckCollisionsOfLastFrame(SurfaceModel &surface, const std::string &when) {
    if (!surface.collisionsToCheck) return;
    surface.collisionsToCheck = false;
    if (trace_ != nullptr && !surface.collisionsExpected.empty()) {
        *trace_ << "  " << surface.collisionsExpected.size() << " collision(s) checked\n";
    }
    if (surface.collisionsSeen == surface.collisionsExpected) return;
    Problem("collisions " + when + ": " + std::to_string(surface.collisionsSeen.size()) +
            " raised, " + std::to_string(surface.collisionsExpected.size()) +
            " expected, or in another order");
    surface.oracle = false;
}

// Paints the surface's tile content; program code here may scroll or
// rebuild the very buffers being painted, which a full redraw cannot
// follow, so the renderer's rules end for every surface once it runs.
void KestruneRun::OnPaintTile(SurfaceModel &surface, EventArgs args) {
    if (args.size() != 3) {
        Problem("PaintTile raised without its three arguments");
        return;
    }
    void *graphics = reinterpret_cast<void *>(args[0]);
    const auto tx = static_cast<int32_t>(args[1]);
    const auto ty = static_cast<int32_t>(args[2]);
    if (!host_.ledger().IsLive(graphics)) {
        Problem("PaintTile given no live graphics");
        return;
    }
    emulator::PixelSurface &tile = host_.GraphicsSurface(graphics);
    // The shared tile picture lives as long as the process; made while a
    // refusal was injected (here or in an earlier program) it may have no
    // pixels or device context, and then tiles are not drawn back.
    if (!tile.valid() || tile.dc() == nullptr) referenceRules_ = false;
    for (const auto &rect : ProgramTileContent(surface, tx, ty)) {
        tile.FillRect(rect.x, rect.y, rect.width, rect.height, rect.colour);
    }
    if (surface.paintTileOps > 0 && ++paintTileRuns_ < 64) {
        referenceRules_ = false;
        NestedSteps(surface.paintTileOps);
    }
}

// After a composition that no program code has followed, the window must
// show the full redraw.
void KestruneRun::CompareIfComposed(SurfaceModel &surface, const std::string &when) {
    // The last frame's collision step is over, whatever ran since.
    if (IsLive(surface) && !surface.closing) CheckCollisionsOfLastFrame(surface, when);
    if (!surface.oracle || !referenceRules_ || !IsLive(surface) || surface.closing) return;
    if (surface.composedAtStep != steps_.taken || comparisons_ >= kMostComparisons) return;
    ++comparisons_;
    if (trace_ != nullptr) *trace_ << "  window of surface " << surface.id << " compared\n";
    CheckSpriteStates(when);
    const std::string difference = CompareWithReference(
        host_, surface, model_,
        "fuzz_surface" + std::to_string(surface.id) + "_step" + std::to_string(steps_.taken));
    if (difference.empty()) return;
    Problem("window " + when + ": " + difference);
    surface.oracle = false;  // one report is enough; the rest follows from it
}

// A message that runs program steps when a loop dispatches it.
void KestruneRun::Post() {
    const int count = static_cast<int>(program_.Below(3)) + 1;
    host_.PostToProgram([this, count] {
        if (!draining_) NestedSteps(count);
    });
}

void KestruneRun::HandlerWork() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr) return;
    const int ops = static_cast<int>(program_.Below(4));
    switch (program_.Below(3)) {
        case 0:
            surface->nextFrameOps = ops;
            return;
        case 1:
            surface->collisionOps = ops;
            return;
        default:
            surface->paintTileOps = ops;
            return;
    }
}

// Rarer than the other steps: from the first refusal on, no window is
// held against the reference any more.
void KestruneRun::InjectRefusal() {
    if (program_.Below(4) != 0) return;
    using platform_control::RefusableCall;
    constexpr RefusableCall kCalls[] = {RefusableCall::CreateDIBSection,
                                        RefusableCall::CreateBitmap,
                                        RefusableCall::CreateCompatibleDC};
    const RefusableCall call = kCalls[program_.Below(std::size(kCalls))];
    const int nth = program_.Between(0, 40);
    const bool repeat = program_.Flag();
    if (nth == 0) {
        platform_control::ClearFailures();
        return;
    }
    refused_ = true;
    referenceRules_ = false;
    platform_control::InjectFailure(call, nth, repeat);
}

void KestruneRun::ReleasePicture() {
    if (model_.pictures.empty()) return;
    const uint32_t index = program_.Below(static_cast<uint32_t>(model_.pictures.size()));
    host_.Release(model_.pictures[index]);
    model_.pictures.erase(model_.pictures.begin() + index);
}

}  // namespace fuzz_program::kestrune_run
