#include "tests/fuzz/kestrune_program.h"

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

void KestruneRun::Begin() {
    if (extended_) program_.Byte();
    faultsAtStart_ = host_.ledger().Faults().size();
    platform_control::ResetInput();
    platform_control::ClearFailures();
    AllocationRefusalsClear();
    host_.ClearDebugOutput();
    constexpr uint32_t kClockSteps[] = {0, 1, 16, 17, 1000, 0x7fffffff};
    const uint32_t start = static_cast<uint32_t>(program_.RawInt32());
    host_.UseManualClock(start, kClockSteps[program_.Below(std::size(kClockSteps))]);
    MakePictures();
}

// Pictures with white, near-white and coloured parts, of sizes from one
// pixel to long thin strips.
void KestruneRun::MakePictures() {
    auto add = [this](int width, int height, Rgb fill) {
        void *picture = host_.NewPicture(width, height);
        host_.PictureSurface(picture).Fill(fill);
        model_.pictures.push_back(picture);
        return &host_.PictureSurface(picture);
    };
    add(1, 1, {255, 0, 0});
    add(20, 20, {20, 40, 220});
    add(40, 30, {255, 255, 255})->FillRect(3, 3, 34, 24, {30, 200, 60});
    emulator::PixelSurface *checker = add(64, 64, {200, 30, 30});
    for (int y = 0; y < 64; y += 8) {
        for (int x = (y / 8 % 2) * 8; x < 64; x += 16) {
            checker->FillRect(x, y, 8, 8, {255, 255, 255});
        }
    }
    emulator::PixelSurface *pale = add(48, 36, {250, 250, 250});
    pale->FillRect(6, 6, 36, 10, {252, 255, 249});
    pale->FillRect(0, 20, 48, 6, {90, 0, 160});
    add(200, 3, {255, 255, 0});
    add(3, 150, {90, 0, 160});
    add(12, 12, {255, 255, 255});
    if (!extended_) return;
    // The natural solid backgrounds, and a two-pixel stripe.
    add(2, 2, {30, 200, 60});
    add(1, 2, {20, 40, 220})->SetPixel(0, 1, {255, 255, 0});
}

void KestruneRun::Finish() {
    draining_ = true;
    DrainMessages();
    for (auto &surface : model_.surfaces) {
        if (IsLive(*surface)) CloseSurface(*surface);
    }
    CheckSpriteStates("at the end");
    if (designTime_) CheckWindowsUntouched();
    for (auto &sprite : model_.sprites) {
        // A sprite that is dropped while it shows a picture keeps that
        // picture's reference for good: only Close gives it back.
        if (sprite->image != nullptr) host_.Call(sprite->instance, "Close");
        if (sprite->programHeld) host_.Release(sprite->instance);
    }
    model_.sprites.clear();
    for (void *picture : model_.pictures) host_.Release(picture);
    model_.pictures.clear();
    for (auto &surface : model_.surfaces) host_.Release(surface->window);
    // Refused allocations stay armed through the closes and releases above,
    // which must give everything back all the same.
    AllocationRefusalsClear();
    platform_control::ClearFailures();
    platform_control::ResetInput();
    CheckBalanced();
    host_.ClearDebugOutput();
}

// At design time a surface draws nothing: every window still shows the
// colour it was made with.
void KestruneRun::CheckWindowsUntouched() {
    for (auto &surface : model_.surfaces) {
        const emulator::PixelSurface &window = host_.WindowSurface(surface->window);
        for (int y = 0; y < window.height(); ++y) {
            for (int x = 0; x < window.width(); ++x) {
                if (window.Pixel(x, y) == Rgb{255, 0, 255}) continue;
                Problem("surface " + std::to_string(surface->id) +
                        " drew into its window at design time");
                return;
            }
        }
    }
}

void KestruneRun::DrainMessages() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void KestruneRun::CheckBalanced() {
    const emulator::Ledger &ledger = host_.ledger();
    if (ledger.Faults().size() != faultsAtStart_ ||
        !host_.LedgerReport({.sharedTilePicture = true}).empty()) {
        Problem("ledger: " + host_.LedgerReport({.sharedTilePicture = true}));
    }
    for (ObjectKind kind : {ObjectKind::Instance, ObjectKind::Control, ObjectKind::Window,
                            ObjectKind::Graphics, ObjectKind::String}) {
        if (ledger.LiveCount(kind) != 0) {
            Problem(std::to_string(ledger.LiveCount(kind)) + " " + emulator::KindName(kind) +
                    "(s) still alive");
        }
    }
    // What is left is the host's: the shared tile picture, one GDI
    // bitmap and one device context.  Host pictures are made through the
    // same platform calls as the plug-in's bitmaps, so one made while a
    // refusal was injected (in this program or an earlier one) may lack
    // either; the plug-in's own objects must all be gone.
    const int pictures = ledger.LiveCount(ObjectKind::Picture);
    if (platform_control::LiveBitmaps() > pictures ||
        platform_control::LiveDeviceContexts() > pictures) {
        Problem("GDI objects: " + std::to_string(platform_control::LiveBitmaps()) +
                " bitmaps and " + std::to_string(platform_control::LiveDeviceContexts()) +
                " device contexts alive for " + std::to_string(pictures) + " picture(s)");
    }
    const std::string unknown = UnknownDiagnostics(host_.DebugOutput());
    if (!unknown.empty()) Problem("debugger output that is no diagnostic line: " + unknown);
    if (!refused_ && !host_.DebugOutput().empty()) {
        Problem("diagnostics without a refusal: " + host_.DebugOutput());
    }
}

void KestruneRun::Problem(const std::string &what) {
    problems_ << "byte " << program_.Position() << ", step " << steps_.taken << ": " << what
              << "\n";
}

// Live: not yet released by the plug-in.  A surface that the program
// closed stays callable while a call of it is on the stack.
bool KestruneRun::IsLive(const SurfaceModel &surface) {
    return surface.control != nullptr && (!surface.closing || surface.calls > 0);
}

std::vector<SurfaceModel *> KestruneRun::LiveSurfaces() {
    std::vector<SurfaceModel *> live;
    for (auto &surface : model_.surfaces) {
        if (IsLive(*surface)) live.push_back(surface.get());
    }
    return live;
}

size_t KestruneRun::OpenSurfaceCount() {
    size_t open = 0;
    for (auto &surface : model_.surfaces) {
        if (surface->control != nullptr && !surface->closing) ++open;
    }
    return open;
}

SurfaceModel *KestruneRun::AnySurface() {
    std::vector<SurfaceModel *> live = LiveSurfaces();
    if (live.empty()) return nullptr;
    return live[program_.Below(static_cast<uint32_t>(live.size()))];
}

SpriteModel *KestruneRun::AnySprite() {
    if (model_.sprites.empty()) return nullptr;
    return model_.sprites[program_.Below(static_cast<uint32_t>(model_.sprites.size()))].get();
}

// One of the program's pictures, or none.
void *KestruneRun::AnyPictureOrNone() {
    const auto count = static_cast<uint32_t>(model_.pictures.size());
    const uint32_t pick = program_.Below(count + 1);
    return pick < count ? model_.pictures[pick] : nullptr;
}

// Any of them, a pixel or two across included: the natural solid
// background, which a rebuild lays out from its first repetition.
void *KestruneRun::AnyBackdropOrNone() {
    return AnyPictureOrNone();
}

Value KestruneRun::Call(SurfaceModel &surface, std::string_view method, std::vector<Value> args) {
    return OnSurface(surface, [&] { return host_.Call(surface.control, method, args); });
}

bool KestruneRun::Set(SurfaceModel &surface, std::string_view property, Value value) {
    return OnSurface(surface, [&] { return host_.Set(surface.control, property, value); });
}

int32_t KestruneRun::GetInt(SurfaceModel &surface, std::string_view property) {
    return OnSurface(surface, [&] { return host_.GetInt(surface.control, property); });
}

// The close closes every sprite on the surface at once, wherever it comes
// from, and those the program no longer held are gone; what the surface
// owns goes once no call of it is on the stack.
void KestruneRun::CloseSurface(SurfaceModel &surface) {
    if (surface.closing) return;
    surface.closing = true;
    OnSurface(surface, [&] {
        host_.CloseControl(surface.control);
        surface.tracked.clear();
        for (auto &sprite : model_.sprites) {
            if (sprite->surface != &surface) continue;
            sprite->surface = nullptr;
            sprite->image = nullptr;
        }
        std::erase_if(model_.sprites, [](const auto &sprite) {
            return !sprite->programHeld && sprite->surface == nullptr;
        });
        return 0;
    });
}

void KestruneRun::Released(SurfaceModel &surface) {
    surface.control = nullptr;
}

void KestruneRun::Step() {
    const uint32_t choices = extended_ ? static_cast<uint32_t>(Op::Count) : kFirstProgramSteps;
    const std::optional<Op> op =
        NextStep<Op>(program_, steps_, kMostSteps, kOpNames, trace_, choices);
    if (!op) return;
    // Tiles this step renders get no handler's work, and the step itself
    // may compose frames of them (a Run or an Update): no window is judged
    // from its start on.
    const int movedTileRenders = movedTileRenders_;
    const bool tooDeepForPaintTile = PaintTileDepth() >= kDeepestPaintTile;
    if (tooDeepForPaintTile) MarkEverySurfaceStale();
    Perform(*op);
    if (tooDeepForPaintTile) MarkEverySurfaceStale();
    movedTileRenders_ = movedTileRenders;
    if (allocationsRefused_) FollowPluginSprites();
    KeepOracleRules();
}

void KestruneRun::MarkEverySurfaceStale() {
    ++deepSteps_;
    for (auto &surface : model_.surfaces) surface->staleUntilRebuild = true;
}

// Steps run by program code inside the plug-in (a handler or a
// dispatched message), as deep as handlers may nest.
void KestruneRun::NestedSteps(int count) {
    if (steps_.nesting >= kDeepestNesting) return;
    ++steps_.nesting;
    for (int i = 0; i < count; ++i) Step();
    --steps_.nesting;
}

void KestruneRun::Perform(Op op) {
    switch (op) {
        case Op::NewSurface:
            return NewSurface();
        case Op::CloseSurface:
            if (SurfaceModel *surface = AnySurface()) CloseSurface(*surface);
            return;
        case Op::PaintSurface:
            if (SurfaceModel *surface = AnySurface()) {
                OnSurface(*surface, [&] {
                    host_.PaintControl(surface->control);
                    return 0;
                });
            }
            return;
        case Op::NewSprite:
            return NewSprite();
        case Op::NewProgramSprite:
            return NewProgramSprite();
        case Op::CloseSprite:
            return CloseSprite();
        case Op::ReleaseSprite:
            return ReleaseSprite();
        case Op::SetSpriteInt:
            return SetSpriteInt();
        case Op::SetSpriteImage:
            return SetSpriteImage();
        case Op::Attach:
            return Attach();
        case Op::SetSurfaceInt:
            return SetSurfaceInt();
        case Op::SetBackdrop:
            if (SurfaceModel *surface = AnySurface()) {
                const RebuildStart start = StartRebuild(*surface);
                Set(*surface, "Backdrop", AnyBackdropOrNone());
                NoteRebuild(*surface, start);
            }
            return;
        case Op::Scroll:
            if (SurfaceModel *surface = AnySurface()) {
                const int32_t dx = program_.ScrollStep();
                const int32_t dy = program_.ScrollStep();
                Call(*surface, "Scroll", {dx, dy});
                // Outside the frame loop a scroll composes at once, after
                // every tile it brought in was painted.
                if ((dx != 0 || dy != 0) && IsLive(*surface) && !IsRunning(*surface)) {
                    MarkComposed(*surface);
                    CompareIfComposed(*surface, "after Scroll");
                }
            }
            return;
        case Op::PaintTile:
            return RepaintTile();
        case Op::Update:
            return Update();
        case Op::Run:
            return RunLoop();
        case Op::Stop:
            if (SurfaceModel *surface = AnySurface()) {
                Call(*surface, program_.Flag() ? "Stop" : "Close");
            }
            return;
        case Op::KeyTest:
            return KeyTest();
        case Op::Input:
            if (program_.Flag()) {
                host_.SetMouseDown(program_.Flag());
            } else {
                host_.SetKeyDown(program_.Byte(), program_.Flag());
            }
            return;
        case Op::Post:
            return Post();
        case Op::HandlerWork:
            return HandlerWork();
        case Op::Read:
            return Read();
        case Op::InjectRefusal:
            return InjectRefusal();
        case Op::ReleasePicture:
            return ReleasePicture();
        case Op::AdvanceClock:
            host_.AdvanceClock(static_cast<uint32_t>(program_.AnyInt()));
            return;
        case Op::OpenSurface:
            return OpenSurface();
        case Op::SetHandler:
            return SetHandler();
        case Op::LongRun:
            return LongRun();
        case Op::RefuseAllocation:
            return RefuseAllocation();
        case Op::PlaceControl:
            return PlaceControl();
        case Op::Count:
            return;
    }
}

}  // namespace fuzz_program::kestrune_run

namespace fuzz_program {

std::string RunKestruneProgram(emulator::Host &host, std::span<const uint8_t> bytes,
                               std::ostream *trace, KestruneMode mode) {
    return kestrune_run::KestruneRun(host, bytes, trace, mode == KestruneMode::DesignTime).Run();
}

}  // namespace fuzz_program
