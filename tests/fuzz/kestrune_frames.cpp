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
#include "tests/faults/allocation_refusals.h"
#include "tests/fuzz/diagnostic_lines.h"
#include "tests/fuzz/kestrune_collisions.h"
#include "tests/fuzz/kestrune_oracle.h"
#include "tests/fuzz/kestrune_run.h"

namespace fuzz_program::kestrune_run {

void KestruneRun::Update() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr) return;
    Call(*surface, "Update");
    // Every handler of the frame ran before its composition, whether or
    // not the program handles NextFrame now.
    if (IsLive(*surface)) MarkComposed(*surface);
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
        const int most = longRunning_ ? kMostPasses + 2 * kLongRunFrames[2] : kMostPasses;
        if (++passes_ >= most) StopEverySurface();
        KeepWatchdogPosted();
    });
}

void KestruneRun::StopEverySurface() {
    for (SurfaceModel *surface : LiveSurfaces()) Call(*surface, "Stop");
}

void KestruneRun::OnNextFrame(SurfaceModel &surface) {
    if (designTime_) Problem("NextFrame raised at design time");
    ++surface.frames;
    CompareIfComposed(surface, "frame " + std::to_string(surface.frames));
    FrameStarts(surface);
    if (surface.longRunFrames > 0) {
        LongRunFrame(surface);
    } else if (++frames_ > kMostFrames || passes_ >= kMostPasses) {
        Call(surface, "Stop");
    } else {
        NestedSteps(surface.nextFrameOps);
    }
    MarkComposed(surface);
    ExpectCollisionsOfThisFrame(surface);
}

void KestruneRun::OnCollision(SurfaceModel &surface, EventArgs args) {
    if (designTime_) Problem("Collision raised at design time");
    if (args.size() != 2 || args[0] == 0 || args[1] == 0 || args[0] == args[1]) {
        Problem("Collision raised with sprites that are not two");
        return;
    }
    surface.collisionsSeen.push_back(
        {reinterpret_cast<void *>(args[0]), reinterpret_cast<void *>(args[1])});
    if (++collisions_ < 2000) NestedSteps(surface.collisionOps);
    MarkComposed(surface);
}

// The collision step follows NextFrame with no program code between: when
// the Collision handler runs none either, the events are known now.
void KestruneRun::ExpectCollisionsOfThisFrame(SurfaceModel &surface) {
    surface.collisionsSeen.clear();
    surface.collisionsToCheck = surface.tracking && surface.collisionHandler && surface.oracle &&
                                referenceRules_ && surface.collisionOps == 0 &&
                                surface.longRunFrames == 0 && IsLive(surface) && !surface.closing;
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

// Paints the surface's tile content, before or after program code that may
// scroll, repaint tiles, rebuild the very buffers being painted, or run
// frames.  Whatever it did, once the operation that raised the event has
// finished and a frame has composed, the window shows the tiles as the
// program now paints them.
void KestruneRun::OnPaintTile(SurfaceModel &surface, EventArgs args) {
    if (designTime_) Problem("PaintTile raised at design time");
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
    {
        emulator::PixelSurface &tile = host_.GraphicsSurface(graphics);
        // The shared tile picture lives as long as the process; made while a
        // refusal was injected (here or in an earlier program) it may have
        // no pixels or device context, and then tiles are not drawn back.
        if (!tile.valid() || tile.dc() == nullptr) referenceRules_ = false;
    }
    auto paint = [&] {
        if (!host_.ledger().IsLive(graphics)) return;
        emulator::PixelSurface &tile = host_.GraphicsSurface(graphics);
        for (const auto &rect : ProgramTileContent(surface, tx, ty)) {
            tile.FillRect(rect.x, rect.y, rect.width, rect.height, rect.colour);
        }
    };
    if (surface.paintsFirst) paint();
    const std::optional<TilePlace> place = PlaceOfTile(surface, tx, ty);
    if (surface.paintTileOps > 0 && surface.longRunFrames == 0 && ++paintTileRuns_ < 64) {
        ++surface.paintingTiles;
        ++paintTileDepth_;
        NestedSteps(surface.paintTileOps);
        --paintTileDepth_;
        --surface.paintingTiles;
    }
    if (!surface.paintsFirst) paint();
    // The tiles moved under this one within the same buffer: the plug-in
    // renders it again at its new place, and the tile now at its old place,
    // deeper by one.
    const std::optional<TilePlace> now = PlaceOfTile(surface, tx, ty);
    if (place && now && place->tiles == now->tiles && *place != *now) ++movedTileRenders_;
}

std::optional<KestruneRun::TilePlace> KestruneRun::PlaceOfTile(SurfaceModel &surface, int32_t tx,
                                                               int32_t ty) {
    if (!IsLive(surface)) return std::nullopt;
    // A closing surface ends the range without rendering anything again.
    const kestrune::SurfaceData *data = DataOf(host_, surface);
    if (data->closePending != 0 || data->closed != 0 || data->tileBuffer == nullptr) {
        return std::nullopt;
    }
    return TilePlace{data->tileBuffer, Wrap32(int64_t{tx} * 64 - data->scrollX + data->tileOriginX),
                     Wrap32(int64_t{ty} * 64 - data->scrollY + data->tileOriginY)};
}

// After a composition that no program code has followed, the window must
// show the full redraw.
void KestruneRun::CompareIfComposed(SurfaceModel &surface, const std::string &when) {
    // The last frame's collision step is over, whatever ran since.
    if (IsLive(surface) && !surface.closing) CheckCollisionsOfLastFrame(surface, when);
    if (!surface.oracle || !referenceRules_ || !IsLive(surface) || surface.closing) return;
    if (surface.composedAtStep != steps_.taken || comparisons_ >= kMostComparisons) return;
    if (surface.staleUntilRebuild || surface.settleFrames > 0 || surface.paintingTiles > 0) return;
    if (!surface.opened || designTime_) return;
    if (!InsideReferenceRules(host_, surface, model_)) return;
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
            // Extended programs also choose whether the handler paints
            // before or after that work.
            if (extended_) surface->paintsFirst = program_.Flag();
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

// A composition while a PaintTile handler of the surface is on the stack
// shows buffers that the operation which raised it is still filling: it is
// no settled frame, and what follows it until the next one is not compared.
void KestruneRun::MarkComposed(SurfaceModel &surface) {
    surface.composedAtStep = surface.paintingTiles > 0 ? -1 : steps_.taken;
}

void KestruneRun::FrameStarts(SurfaceModel &surface) {
    if (surface.settleFrames > 0) --surface.settleFrames;
}

KestruneRun::RebuildStart KestruneRun::StartRebuild(SurfaceModel &surface) {
    return {HasTileBuffer(surface), PaintTileDepth() >= kDeepestPaintTile, deepSteps_};
}

// A rebuild inside which some tiles were rendered too deep for PaintTile
// (itself, or one that replaced its buffers) leaves them without the
// handler's work.
void KestruneRun::NoteRebuild(SurfaceModel &surface, RebuildStart start) {
    if (start.tooDeep || deepSteps_ != start.deepSteps) return;
    if (start.hadTiles && IsLive(surface) && !surface.closing) surface.staleUntilRebuild = false;
}

bool KestruneRun::HasTileBuffer(SurfaceModel &surface) {
    if (!IsLive(surface) || surface.closing) return false;
    return DataOf(host_, surface)->tileBuffer != nullptr;
}

bool KestruneRun::IsRunning(SurfaceModel &surface) {
    if (!IsLive(surface) || surface.closing) return false;
    return DataOf(host_, surface)->running != 0;
}

void KestruneRun::LongRun() {
    SurfaceModel *surface = AnySurface();
    int frames = kLongRunFrames[program_.Below(std::size(kLongRunFrames))];
    const int work = static_cast<int>(program_.Below(5));
    // A refused bitmap writes a diagnostic line for every blit it misses:
    // thousands of frames of them are no test of anything.
    // Replaced objects are given back after every pass of a loop that is the
    // surface's outermost call; a loop run from inside another call of the
    // surface keeps them until that call returns.
    if (surface == nullptr || !surface->opened || surface->closing || longRuns_ >= kMostLongRuns ||
        refused_ || runningLoops_ > 0 || IsRunning(*surface) || surface->calls > 0) {
        return;
    }
    if (!surface->nextFrameHandler) return;
    ++longRuns_;
    // Every frame may rebuild the whole view: a view larger than the usual
    // 256 x 192 gets fewer frames, so that a run stays a few seconds.
    const HostRect bounds = host_.ControlBounds(surface->control);
    const int64_t area = std::max<int64_t>(
        int64_t{bounds.right - bounds.left} * int64_t{bounds.bottom - bounds.top}, 1);
    frames =
        static_cast<int>(std::max<int64_t>(frames / std::max<int64_t>(area / (256 * 192), 1), 50));
    if (trace_ != nullptr) {
        *trace_ << "  long run of " << frames << " frames, work " << work << "\n";
    }
    Set(*surface, "FrameSpeed", 0);
    surface->longRunFrames = frames;
    surface->longRunWork = work;
    surface->longRunFrame = 0;
    longRunObjectsAtStart_ = -1;
    const int passesBefore = passes_;
    ++runningLoops_;
    longRunning_ = true;
    KeepWatchdogPosted();
    Call(*surface, "Run");
    longRunning_ = false;
    --runningLoops_;
    passes_ = passesBefore;
    surface->longRunFrames = 0;
    CheckObjectsFlat("after a long run");
    longRunObjectsAtStart_ = -1;
    CompareIfComposed(*surface, "after a long run");
}

// Each frame changes one thing the buffers or the sprites are made from, in
// turn between two values, so that every frame replaces objects.
void KestruneRun::LongRunFrame(SurfaceModel &surface) {
    const int frame = surface.longRunFrame++;
    if (frame == 2) longRunObjectsAtStart_ = platform_control::LiveBitmaps();
    if (frame % 250 == 249) CheckObjectsFlat("frame " + std::to_string(frame) + " of a long run");
    if (frame + 1 >= surface.longRunFrames) {
        Call(surface, "Stop");
        MarkComposed(surface);
        return;
    }
    const bool odd = frame % 2 != 0;
    void *first = model_.pictures.empty() ? nullptr : model_.pictures.front();
    void *last = model_.pictures.empty() ? nullptr : model_.pictures.back();
    switch (surface.longRunWork) {
        case 0: {
            const RebuildStart start = StartRebuild(surface);
            Set(surface, "Backdrop", odd ? first : last);
            NoteRebuild(surface, start);
            break;
        }
        case 1: {
            const RebuildStart start = StartRebuild(surface);
            Set(surface, "Depth", odd ? 16 : 32);
            NoteRebuild(surface, start);
            break;
        }
        case 2:
            SetSide(surface, "SurfaceWidth", odd ? 64 : 65);
            break;
        case 3:
            for (auto &sprite : model_.sprites) {
                if (sprite->surface != &surface || !sprite->programHeld) continue;
                void *picture = odd ? nullptr : first;
                host_.Set(sprite->instance, "Image", picture);
                sprite->image = picture;
                host_.Set(sprite->instance, "X", host_.GetInt(sprite->instance, "X") + 1);
            }
            break;
        default:
            Call(surface, "Scroll", {odd ? 70 : -70, odd ? -3 : 3});
            break;
    }
    MarkComposed(surface);
}

// The objects a surface owns stay as many as one set of buffers and a few
// replaced ones, however many frames replaced them.
void KestruneRun::CheckObjectsFlat(const std::string &when) {
    if (longRunObjectsAtStart_ < 0 || refused_) return;
    const int live = platform_control::LiveBitmaps();
    if (live > longRunObjectsAtStart_ + kLongRunObjectSlack) {
        Problem(when + ": " + std::to_string(live) + " GDI bitmaps alive, " +
                std::to_string(longRunObjectsAtStart_) + " when it began");
        longRunObjectsAtStart_ = -1;  // one report is enough
    }
}

void KestruneRun::RefuseAllocation() {
    if (program_.Below(4) != 0) return;
    const int32_t nth = program_.Between(0, 300);
    const bool fromThenOn = program_.Flag();
    if (nth == 0) {
        AllocationRefusalsClear();
        return;
    }
    refused_ = true;
    allocationsRefused_ = true;
    referenceRules_ = false;
    AllocationRefusalsArm(nth, fromThenOn ? 1 : 0);
}

void KestruneRun::ReleasePicture() {
    if (model_.pictures.empty()) return;
    const uint32_t index = program_.Below(static_cast<uint32_t>(model_.pictures.size()));
    host_.Release(model_.pictures[index]);
    model_.pictures.erase(model_.pictures.begin() + index);
}

}  // namespace fuzz_program::kestrune_run
