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
#include "tests/fuzz/byte_program.h"
#include "tests/fuzz/diagnostic_lines.h"
#include "tests/fuzz/kestrune_collisions.h"
#include "tests/fuzz/kestrune_model.h"
#include "tests/fuzz/kestrune_oracle.h"

namespace fuzz_program {

namespace {

using emulator::EventArgs;
using emulator::Host;
using emulator::ObjectKind;
using emulator::Rgb;
using emulator::Value;
namespace platform_control = emulator::platform_control;

// Bounds that keep every program short: a few hundred operations, frames
// and loop passes, handlers nested a few deep.  Collisions are tested pixel
// by pixel with a device context for each pixel read, so the pictures stay
// small and the sprites few: a long program still runs in milliseconds.
constexpr int kMostSteps = 400;
constexpr int kDeepestNesting = 4;
constexpr int kMostFrames = 60;
constexpr int kMostPasses = 200;
constexpr int kMostRuns = 12;
constexpr int kMostComparisons = 10;
constexpr size_t kMostLiveSurfaces = 3;
constexpr size_t kMostSurfacesMade = 6;
constexpr size_t kMostSprites = 16;

// Control bounds a program may place a surface at: the usual ones, a
// 128-pixel cell exactly, one pixel, empty, inverted and partly outside the
// window.
constexpr HostRect kBounds[] = {
    {0, 0, 192, 256}, {8, 16, 200, 272}, {0, 0, 60, 100},          {3, 5, 131, 133},
    {0, 0, 1, 1},     {10, 10, 10, 10},  {40, 50, 20, 10},         {-20, -30, 100, 200},
    {0, 0, 300, 130}, {2, 2, 66, 500},   {-5000, 100, -4900, 300},
};

// SurfaceWidth and SurfaceHeight as a program may write them.  Every tile a
// scroll brings in is rendered through the program's handler, so a side of
// a few thousand pixels makes one program take a minute under the
// sanitizers; 700 is as far as they go.
constexpr int32_t kSides[] = {0, -3, 1, 2, 63, 64, 65, 127, 128, 129, 256, 700, INT32_MIN};

constexpr const char *kSpriteIntProperties[] = {"X",     "Y",       "Priority",
                                                "Group", "ScreenX", "ScreenY"};

enum class SurfaceInt {
    FrameSpeed,
    ClickToStop,
    ClickToClose,
    Depth,
    SurfaceWidth,
    SurfaceHeight,
    SurfaceLeft,
    SurfaceTop,
    ScrollX,
    ScrollY,
    Count
};

constexpr const char *kSurfaceIntNames[] = {
    "FrameSpeed",    "ClickToStop", "ClickToClose", "Depth",   "SurfaceWidth",
    "SurfaceHeight", "SurfaceLeft", "SurfaceTop",   "ScrollX", "ScrollY"};

enum class Op {
    NewSurface,
    CloseSurface,
    PaintSurface,
    NewSprite,
    NewProgramSprite,
    CloseSprite,
    ReleaseSprite,
    SetSpriteInt,
    SetSpriteImage,
    Attach,
    SetSurfaceInt,
    SetBackdrop,
    Scroll,
    PaintTile,
    Update,
    Run,
    Stop,
    KeyTest,
    Input,
    Post,
    HandlerWork,
    Read,
    InjectRefusal,
    ReleasePicture,
    AdvanceClock,
    Count
};

constexpr const char *kOpNames[] = {
    "NewSurface",    "CloseSurface",  "PaintSurface",  "NewSprite",      "NewProgramSprite",
    "CloseSprite",   "ReleaseSprite", "SetSpriteInt",  "SetSpriteImage", "Attach",
    "SetSurfaceInt", "SetBackdrop",   "Scroll",        "PaintTile",      "Update",
    "Run",           "Stop",          "KeyTest",       "Input",          "Post",
    "HandlerWork",   "Read",          "InjectRefusal", "ReleasePicture", "AdvanceClock",
};
static_assert(std::size(kOpNames) == static_cast<size_t>(Op::Count), "a step without a name");

int32_t MapDepth(int32_t value) {
    if (value <= 0) return 0;
    if (value <= 8) return 8;
    if (value <= 16) return 16;
    return 32;
}

int32_t Wrap32(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

class KestruneRun {
  public:
    KestruneRun(Host &host, std::span<const uint8_t> bytes, std::ostream *trace)
        : host_(host), program_(bytes), trace_(trace) {}

    std::string Run() {
        Begin();
        while (!program_.Exhausted() && steps_ < kMostSteps) Step();
        Finish();
        if (trace_ != nullptr) {
            *trace_ << steps_ << " steps, " << frames_ << " frames, " << passes_ << " passes, "
                    << comparisons_ << " windows compared\n";
        }
        return problems_.str();
    }

  private:
    // ---- Program start and end ----------------------------------------------

    void Begin() {
        faultsAtStart_ = host_.ledger().Faults().size();
        platform_control::ResetInput();
        platform_control::ClearFailures();
        host_.ClearDebugOutput();
        constexpr uint32_t kClockSteps[] = {0, 1, 16, 17, 1000, 0x7fffffff};
        const uint32_t start = static_cast<uint32_t>(program_.RawInt32());
        host_.UseManualClock(start, kClockSteps[program_.Below(std::size(kClockSteps))]);
        MakePictures();
    }

    // Pictures with white, near-white and coloured parts, of sizes from one
    // pixel to long thin strips.
    void MakePictures() {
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
    }

    void Finish() {
        draining_ = true;
        DrainMessages();
        for (auto &surface : model_.surfaces) {
            if (IsLive(*surface)) CloseSurface(*surface);
        }
        CheckSpriteStates("at the end");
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
        platform_control::ClearFailures();
        platform_control::ResetInput();
        CheckBalanced();
        host_.ClearDebugOutput();
    }

    void DrainMessages() {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }

    void CheckBalanced() {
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

    void Problem(const std::string &what) {
        problems_ << "byte " << program_.Position() << ", step " << steps_ << ": " << what << "\n";
    }

    // ---- Choosing objects ---------------------------------------------------

    // Live: not yet released by the plug-in.  A surface that the program
    // closed stays callable while a call of it is on the stack.
    static bool IsLive(const SurfaceModel &surface) {
        return surface.control != nullptr && (!surface.closing || surface.calls > 0);
    }

    std::vector<SurfaceModel *> LiveSurfaces() {
        std::vector<SurfaceModel *> live;
        for (auto &surface : model_.surfaces) {
            if (IsLive(*surface)) live.push_back(surface.get());
        }
        return live;
    }

    size_t OpenSurfaceCount() {
        size_t open = 0;
        for (auto &surface : model_.surfaces) {
            if (surface->control != nullptr && !surface->closing) ++open;
        }
        return open;
    }

    SurfaceModel *AnySurface() {
        std::vector<SurfaceModel *> live = LiveSurfaces();
        if (live.empty()) return nullptr;
        return live[program_.Below(static_cast<uint32_t>(live.size()))];
    }

    SpriteModel *AnySprite() {
        if (model_.sprites.empty()) return nullptr;
        return model_.sprites[program_.Below(static_cast<uint32_t>(model_.sprites.size()))].get();
    }

    // One of the program's pictures, or none.
    void *AnyPictureOrNone() {
        const auto count = static_cast<uint32_t>(model_.pictures.size());
        const uint32_t pick = program_.Below(count + 1);
        return pick < count ? model_.pictures[pick] : nullptr;
    }

    // A backdrop is laid out piece by piece, two device contexts a piece: a
    // picture of a pixel or two would take a hundred thousand pieces for one
    // rebuild, so backdrops are at least 3 pixels both ways.
    void *AnyBackdropOrNone() {
        void *picture = AnyPictureOrNone();
        if (picture == nullptr) return nullptr;
        const emulator::PixelSurface &pixels = host_.PictureSurface(picture);
        return pixels.width() >= 3 && pixels.height() >= 3 ? picture : nullptr;
    }

    // ---- Calls into a surface -----------------------------------------------

    // Counts the call as this surface's while it runs: once the program has
    // closed the control, the plug-in releases it when the last one returns.
    template <typename Fn>
    auto OnSurface(SurfaceModel &surface, Fn &&call) {
        ++surface.calls;
        struct Leave {
            KestruneRun *run;
            SurfaceModel *surface;
            ~Leave() {
                if (--surface->calls == 0 && surface->closing) run->Released(*surface);
            }
        } leave{this, &surface};
        return call();
    }

    Value Call(SurfaceModel &surface, std::string_view method, std::vector<Value> args = {}) {
        return OnSurface(surface, [&] { return host_.Call(surface.control, method, args); });
    }

    bool Set(SurfaceModel &surface, std::string_view property, Value value) {
        return OnSurface(surface, [&] { return host_.Set(surface.control, property, value); });
    }

    int32_t GetInt(SurfaceModel &surface, std::string_view property) {
        return OnSurface(surface, [&] { return host_.GetInt(surface.control, property); });
    }

    void CloseSurface(SurfaceModel &surface) {
        if (surface.closing) return;
        surface.closing = true;
        OnSurface(surface, [&] {
            host_.CloseControl(surface.control);
            return 0;
        });
    }

    // The close handler's work has been done: every sprite on the surface
    // was closed, and those the program no longer held are gone.
    void Released(SurfaceModel &surface) {
        surface.tracked.clear();
        for (auto &sprite : model_.sprites) {
            if (sprite->surface != &surface) continue;
            sprite->surface = nullptr;
            sprite->image = nullptr;
        }
        std::erase_if(model_.sprites, [](const auto &sprite) {
            return !sprite->programHeld && sprite->surface == nullptr;
        });
        surface.control = nullptr;
    }

    // ---- Steps ----------------------------------------------------------------

    void Step() {
        if (steps_ >= kMostSteps || program_.Exhausted()) return;
        ++steps_;
        const auto op = static_cast<Op>(program_.Below(static_cast<uint32_t>(Op::Count)));
        if (trace_ != nullptr) {
            *trace_ << std::string(2 * static_cast<size_t>(nesting_), ' ') << "step " << steps_
                    << " at byte " << program_.Position() << ": " << kOpNames[static_cast<int>(op)]
                    << "\n";
        }
        Perform(op);
        KeepOracleRules();
    }

    // Steps run by program code inside the plug-in (a handler or a
    // dispatched message), as deep as handlers may nest.
    void NestedSteps(int count) {
        if (nesting_ >= kDeepestNesting) return;
        ++nesting_;
        for (int i = 0; i < count; ++i) Step();
        --nesting_;
    }

    void Perform(Op op) {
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
                    Set(*surface, "Backdrop", AnyBackdropOrNone());
                }
                return;
            case Op::Scroll:
                if (SurfaceModel *surface = AnySurface()) {
                    const int32_t dx = program_.ScrollStep();
                    Call(*surface, "Scroll", {dx, program_.ScrollStep()});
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
            case Op::Count:
                return;
        }
    }

    // ---- Surfaces ---------------------------------------------------------------

    void NewSurface() {
        if (OpenSurfaceCount() >= kMostLiveSurfaces ||
            model_.surfaces.size() >= kMostSurfacesMade) {
            return;
        }
        auto surface = std::make_unique<SurfaceModel>();
        surface->id = static_cast<int>(model_.surfaces.size());
        surface->bounds = kBounds[program_.Below(std::size(kBounds))];
        const uint8_t choices = program_.Byte();
        surface->withCollision = (choices & 1) != 0;
        surface->withPaintTile = (choices & 2) != 0;
        surface->wholeTiles = (choices & 8) != 0;
        const bool opened = (choices & 4) == 0;
        constexpr int32_t kUsualDepths[] = {8, 16, 32};
        const int32_t depth = program_.Flag() ? kUsualDepths[program_.Below(3)] : program_.Depth();
        surface->nextFrameOps = static_cast<int>(program_.Below(3));
        const HostRect &b = surface->bounds;
        const bool inWindow = b.left >= 0 && b.top >= 0 && b.right > b.left && b.bottom > b.top;
        surface->window = inWindow ? host_.NewWindow(b.right + 4, b.bottom + 4, {255, 0, 255})
                                   : host_.NewWindow(320, 240, {255, 0, 255});
        surface->control = host_.NewControl("SpriteSurface", surface->window, b);
        surface->oracle = inWindow && opened;
        SurfaceModel &made = *surface;
        model_.surfaces.push_back(std::move(surface));
        if (made.control == nullptr) {
            Problem("NewControl gave no SpriteSurface");
            return;
        }
        InstallHandlers(made);
        if (opened) {
            OnSurface(made, [&] {
                host_.OpenControl(made.control);
                return 0;
            });
            made.tracking = made.withCollision;
        }
        Set(made, "Depth", depth);
        CheckDepth(made, depth);
        if ((choices & 16) != 0) Set(made, "Backdrop", AnyBackdropOrNone());
    }

    void InstallHandlers(SurfaceModel &surface) {
        SurfaceModel *s = &surface;
        host_.SetHandler(surface.control, "NextFrame", [this, s](void *, EventArgs) {
            OnNextFrame(*s);
            return intptr_t{0};
        });
        if (surface.withCollision) {
            host_.SetHandler(surface.control, "Collision", [this, s](void *, EventArgs args) {
                OnCollision(*s, args);
                return intptr_t{0};
            });
        }
        if (surface.withPaintTile) {
            host_.SetHandler(surface.control, "PaintTile", [this, s](void *, EventArgs args) {
                OnPaintTile(*s, args);
                return intptr_t{0};
            });
        }
    }

    void SetSurfaceInt() {
        SurfaceModel *surface = AnySurface();
        if (surface == nullptr) return;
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
                if (host_.GetBool(surface->control, "ClickToStop") !=
                    host_.GetBool(surface->control, "ClickToClose")) {
                    Problem("ClickToStop and ClickToClose differ");
                }
                return;
            }
            case SurfaceInt::Depth: {
                const int32_t before = GetInt(*surface, name);
                const int32_t depth = program_.Depth();
                Set(*surface, name, depth);
                CheckDepth(*surface, depth);
                if (MapDepth(depth) != before) surface->oracle = false;
                return;
            }
            case SurfaceInt::SurfaceWidth:
            case SurfaceInt::SurfaceHeight:
                return SetSide(*surface, name, kSides[program_.Below(std::size(kSides))]);
            case SurfaceInt::SurfaceLeft:
            case SurfaceInt::SurfaceTop:
            case SurfaceInt::ScrollX:
            case SurfaceInt::ScrollY:
                surface->oracle = false;
                Set(*surface, name, program_.AnyInt());
                return;
            case SurfaceInt::Count:
                return;
        }
    }

    // A width or height below 1 is ignored; others move the control's edge.
    void SetSide(SurfaceModel &surface, const char *name, int32_t side) {
        const int32_t before = GetInt(surface, name);
        Set(surface, name, side);
        if (side < 1 && GetInt(surface, name) != before) {
            Problem(std::string(name) + " " + std::to_string(side) + " was not ignored");
        }
        if (side >= 1) surface.oracle = false;
    }

    void CheckDepth(SurfaceModel &surface, int32_t written) {
        if (surface.closing) return;
        const int32_t read = GetInt(surface, "Depth");
        if (read != MapDepth(written)) {
            Problem("Depth " + std::to_string(written) + " reads back " + std::to_string(read));
        }
    }

    void RepaintTile() {
        SurfaceModel *surface = AnySurface();
        if (surface == nullptr) return;
        const int32_t scrollX = GetInt(*surface, "ScrollX");
        const int32_t scrollY = GetInt(*surface, "ScrollY");
        int32_t tx = 0, ty = 0;
        if (program_.Byte() % 4 == 0) {
            tx = program_.AnyInt();
            ty = program_.AnyInt();
        } else {
            tx = scrollX / 64 + program_.Between(-2, 6);
            ty = scrollY / 64 + program_.Between(-2, 5);
        }
        ++surface->tileGenerations[{tx, ty}];
        Call(*surface, "PaintTile", {tx, ty});
    }

    // ---- Frames ------------------------------------------------------------------

    void Update() {
        SurfaceModel *surface = AnySurface();
        if (surface == nullptr) return;
        Call(*surface, "Update");
        CompareIfComposed(*surface, "after Update");
    }

    void RunLoop() {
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
    void KeepWatchdogPosted() {
        if (watchdogPosted_) return;
        watchdogPosted_ = true;
        host_.PostToProgram([this] {
            watchdogPosted_ = false;
            if (draining_ || runningLoops_ == 0) return;
            if (++passes_ >= kMostPasses) StopEverySurface();
            KeepWatchdogPosted();
        });
    }

    void StopEverySurface() {
        for (SurfaceModel *surface : LiveSurfaces()) Call(*surface, "Stop");
    }

    void OnNextFrame(SurfaceModel &surface) {
        ++surface.frames;
        CompareIfComposed(surface, "frame " + std::to_string(surface.frames));
        if (++frames_ > kMostFrames || passes_ >= kMostPasses) {
            Call(surface, "Stop");
        } else {
            NestedSteps(surface.nextFrameOps);
        }
        surface.composedAtStep = steps_;
        ExpectCollisionsOfThisFrame(surface);
    }

    void OnCollision(SurfaceModel &surface, EventArgs args) {
        if (args.size() != 2 || args[0] == 0 || args[1] == 0 || args[0] == args[1]) {
            Problem("Collision raised with sprites that are not two");
            return;
        }
        surface.collisionsSeen.push_back(
            {reinterpret_cast<void *>(args[0]), reinterpret_cast<void *>(args[1])});
        if (++collisions_ < 2000) NestedSteps(surface.collisionOps);
        surface.composedAtStep = steps_;
    }

    // The collision step follows NextFrame with no program code between: when
    // the Collision handler runs none either, the events are known now.
    void ExpectCollisionsOfThisFrame(SurfaceModel &surface) {
        surface.collisionsSeen.clear();
        surface.collisionsToCheck = surface.tracking && surface.oracle && referenceRules_ &&
                                    surface.collisionOps == 0 && IsLive(surface) &&
                                    !surface.closing;
        if (surface.collisionsToCheck)
            surface.collisionsExpected = ExpectedCollisions(host_, surface);
    }

    void CheckCollisionsOfLastFrame(SurfaceModel &surface, const std::string &when) {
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
    void OnPaintTile(SurfaceModel &surface, EventArgs args) {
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
    void CompareIfComposed(SurfaceModel &surface, const std::string &when) {
        // The last frame's collision step is over, whatever ran since.
        if (IsLive(surface) && !surface.closing) CheckCollisionsOfLastFrame(surface, when);
        if (!surface.oracle || !referenceRules_ || !IsLive(surface) || surface.closing) return;
        if (surface.composedAtStep != steps_ || comparisons_ >= kMostComparisons) return;
        ++comparisons_;
        if (trace_ != nullptr) *trace_ << "  window of surface " << surface.id << " compared\n";
        CheckSpriteStates(when);
        const std::string difference = CompareWithReference(
            host_, surface, model_,
            "fuzz_surface" + std::to_string(surface.id) + "_step" + std::to_string(steps_));
        if (difference.empty()) return;
        Problem("window " + when + ": " + difference);
        surface.oracle = false;  // one report is enough; the rest follows from it
    }

    // ---- Sprites -------------------------------------------------------------------

    SpriteModel *Track(void *instance, SurfaceModel *surface, void *image) {
        auto sprite = std::make_unique<SpriteModel>();
        sprite->instance = instance;
        sprite->surface = surface;
        sprite->image = image;
        model_.sprites.push_back(std::move(sprite));
        return model_.sprites.back().get();
    }

    void NewSprite() {
        SurfaceModel *surface = AnySurface();
        if (surface == nullptr || model_.sprites.size() >= kMostSprites) return;
        void *picture = AnyPictureOrNone();
        const int32_t x = program_.Coordinate();
        const int32_t y = program_.Coordinate();
        const std::optional<int32_t> highest = HighestPriorityOn(*surface);
        Value made = Call(*surface, "NewSprite", {picture, x, y});
        void *instance = std::holds_alternative<void *>(made) ? std::get<void *>(made) : nullptr;
        if (instance == nullptr) {
            if (!surface->closing) Problem("NewSprite gave none on an open surface");
            return;
        }
        if (surface->closing) Problem("NewSprite made a sprite on a closed surface");
        Track(instance, surface->closing ? nullptr : surface, picture);
        // Above every sprite already there, saturating at the top.
        const int32_t expected = !highest ? 0 : *highest == INT32_MAX ? INT32_MAX : *highest + 1;
        if (!surface->closing && host_.GetInt(instance, "Priority") != expected) {
            Problem("NewSprite gave priority " +
                    std::to_string(host_.GetInt(instance, "Priority")) + " above a highest of " +
                    (highest ? std::to_string(*highest) : "none"));
        }
    }

    std::optional<int32_t> HighestPriorityOn(const SurfaceModel &surface) {
        std::optional<int32_t> highest;
        for (const auto &sprite : model_.sprites) {
            if (sprite->surface != &surface) continue;
            const int32_t priority = host_.GetInt(sprite->instance, "Priority");
            if (!highest || priority > *highest) highest = priority;
        }
        return highest;
    }

    void NewProgramSprite() {
        if (model_.sprites.size() >= kMostSprites) return;
        void *instance = host_.NewInstance("Sprite");
        if (instance == nullptr) {
            Problem("no Sprite instance");
            return;
        }
        Track(instance, nullptr, nullptr);
    }

    // The program's own sprites only: one it let go lives on in its
    // surface's list, out of the program's reach.
    SpriteModel *AnyHeldSprite() {
        SpriteModel *sprite = AnySprite();
        return sprite != nullptr && sprite->programHeld ? sprite : nullptr;
    }

    void CloseSprite() {
        SpriteModel *sprite = AnyHeldSprite();
        if (sprite == nullptr) return;
        host_.Call(sprite->instance, "Close");
        Untrack(*sprite);
        sprite->surface = nullptr;
        sprite->image = nullptr;
    }

    // The sprite leaves its surface's detector, as a detach or group 0 does.
    void Untrack(const SpriteModel &sprite) {
        if (sprite.surface != nullptr) std::erase(sprite.surface->tracked, &sprite);
    }

    // Joins the detector of the surface it is on, unless it is there already
    // or its group keeps it out.
    void TrackIfGrouped(const SpriteModel &sprite) {
        SurfaceModel *surface = sprite.surface;
        if (surface == nullptr || !surface->tracking) return;
        if (host_.GetInt(sprite.instance, "Group") == 0) return;
        if (std::find(surface->tracked.begin(), surface->tracked.end(), &sprite) ==
            surface->tracked.end()) {
            surface->tracked.push_back(&sprite);
        }
    }

    void ReleaseSprite() {
        SpriteModel *sprite = AnyHeldSprite();
        if (sprite == nullptr) return;
        if (sprite->surface == nullptr && sprite->image != nullptr) {
            host_.Call(sprite->instance, "Close");
            sprite->image = nullptr;
        }
        sprite->programHeld = false;
        host_.Release(sprite->instance);
        std::erase_if(model_.sprites,
                      [](const auto &s) { return !s->programHeld && s->surface == nullptr; });
    }

    void SetSpriteInt() {
        SpriteModel *sprite = AnyHeldSprite();
        if (sprite == nullptr) return;
        const char *name = kSpriteIntProperties[program_.Below(std::size(kSpriteIntProperties))];
        const std::string_view property = name;
        int32_t value = 0;
        if (property == "Priority" || property == "Group") {
            value = program_.Flag() ? program_.AnyInt() : program_.Between(-2, 3);
        } else {
            value = program_.Coordinate();
        }
        if (property == "Priority" && sprite->surface != nullptr) sprite->surface->oracle = false;
        host_.Set(sprite->instance, name, value);
        if (property == "Group") {
            if (value == 0) {
                Untrack(*sprite);
            } else {
                TrackIfGrouped(*sprite);
            }
        }
        if (host_.GetInt(sprite->instance, name) != value) {
            Problem(std::string(name) + " " + std::to_string(value) + " does not read back");
        }
    }

    void SetSpriteImage() {
        SpriteModel *sprite = AnyHeldSprite();
        if (sprite == nullptr) return;
        void *picture = AnyPictureOrNone();
        host_.Set(sprite->instance, "Image", picture);
        sprite->image = picture;
    }

    void Attach() {
        SurfaceModel *surface = AnySurface();
        if (surface == nullptr) return;
        SpriteModel *sprite = program_.Below(8) == 0 ? nullptr : AnyHeldSprite();
        Call(*surface, "Attach", {sprite != nullptr ? sprite->instance : nullptr});
        if (sprite == nullptr || surface->closing || sprite->surface == surface) return;
        Untrack(*sprite);
        sprite->surface = surface;
        TrackIfGrouped(*sprite);
    }

    void KeyTest() {
        SurfaceModel *surface = AnySurface();
        if (surface == nullptr) return;
        const int32_t code = program_.Flag() ? program_.AnyInt() : program_.Between(0, 130);
        Value answer = Call(*surface, "KeyTest", {code});
        if (!std::holds_alternative<bool>(answer)) Problem("KeyTest answered no boolean");
        if ((code < 0 || code > 255) && std::get_if<bool>(&answer) && std::get<bool>(answer)) {
            Problem("KeyTest(" + std::to_string(code) + ") is true");
        }
    }

    // ---- Program code elsewhere ----------------------------------------------------

    // A message that runs program steps when a loop dispatches it.
    void Post() {
        const int count = static_cast<int>(program_.Below(3)) + 1;
        host_.PostToProgram([this, count] {
            if (!draining_) NestedSteps(count);
        });
    }

    void HandlerWork() {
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
    void InjectRefusal() {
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

    void ReleasePicture() {
        if (model_.pictures.empty()) return;
        const uint32_t index = program_.Below(static_cast<uint32_t>(model_.pictures.size()));
        host_.Release(model_.pictures[index]);
        model_.pictures.erase(model_.pictures.begin() + index);
    }

    // ---- Checks ------------------------------------------------------------------------

    void Read() {
        if (SpriteModel *sprite = AnySprite()) CheckScreenPosition(*sprite);
        if (SurfaceModel *surface = AnySurface()) {
            const int32_t depth = GetInt(*surface, "Depth");
            if (depth != 0 && depth != 8 && depth != 16 && depth != 32) {
                Problem("Depth reads " + std::to_string(depth));
            }
            for (const char *bound :
                 {"SurfaceWidth", "SurfaceHeight", "SurfaceLeft", "SurfaceTop"}) {
                GetInt(*surface, bound);
            }
        }
        CheckSpriteStates("on reading");
    }

    void CheckScreenPosition(SpriteModel &sprite) {
        const int32_t scrollX = sprite.surface != nullptr && IsLive(*sprite.surface)
                                    ? host_.GetInt(sprite.surface->control, "ScrollX")
                                    : 0;
        const int32_t x = host_.GetInt(sprite.instance, "X");
        const int32_t screenX = host_.GetInt(sprite.instance, "ScreenX");
        if (screenX != Wrap32(int64_t{x} - scrollX)) {
            Problem("ScreenX " + std::to_string(screenX) + " for X " + std::to_string(x) +
                    " and ScrollX " + std::to_string(scrollX));
        }
        const int32_t scrollY = sprite.surface != nullptr && IsLive(*sprite.surface)
                                    ? host_.GetInt(sprite.surface->control, "ScrollY")
                                    : 0;
        const int32_t y = host_.GetInt(sprite.instance, "Y");
        if (host_.GetInt(sprite.instance, "ScreenY") != Wrap32(int64_t{y} - scrollY)) {
            Problem("ScreenY does not read Y less ScrollY");
        }
    }

    // Every sprite the program knows is where the model says: on the list of
    // its surface and no other, showing its picture.
    void CheckSpriteStates(const std::string &when) {
        const ControlDefinition *control = host_.FindControl("SpriteSurface");
        const ClassDefinition *spriteClass = host_.FindClass("Sprite");
        std::set<void *> listed;
        for (auto &surface : model_.surfaces) {
            if (!IsLive(*surface) || surface->closing) continue;
            auto *data = reinterpret_cast<const kestrune::SurfaceData *>(
                static_cast<char *>(surface->control) + control->dataOffset);
            for (uint32_t i = 0; i < data->sprites.count; ++i) {
                auto *sprite = static_cast<const kestrune::SpriteData *>(data->sprites.items[i]);
                listed.insert(sprite->self);
                const SpriteModel *known = Find(sprite->self);
                if (known == nullptr || known->surface != surface.get()) {
                    Problem(when + ": surface " + std::to_string(surface->id) +
                            " lists a sprite the program did not attach there");
                }
            }
        }
        for (auto &sprite : model_.sprites) {
            const bool onOpenSurface = sprite->surface != nullptr && !sprite->surface->closing;
            if (onOpenSurface && listed.count(sprite->instance) == 0) {
                Problem(when + ": an attached sprite is missing from surface " +
                        std::to_string(sprite->surface->id));
            }
            auto *data = reinterpret_cast<const kestrune::SpriteData *>(
                static_cast<char *>(sprite->instance) + spriteClass->dataOffset);
            if (sprite->surface == nullptr && data->surface != nullptr) {
                Problem(when + ": a detached sprite still names a surface");
            }
            if (host_.GetObject(sprite->instance, "Image") != sprite->image) {
                Problem(when + ": a sprite shows another picture than the one it was given");
            }
        }
    }

    const SpriteModel *Find(void *instance) const {
        for (const auto &sprite : model_.sprites) {
            if (sprite->instance == instance) return sprite.get();
        }
        return nullptr;
    }

    // Leaving the renderer's rules is for good: what the window showed then
    // may stay on it.
    void KeepOracleRules() {
        for (auto &surface : model_.surfaces) {
            if (!surface->oracle || !IsLive(*surface) || surface->closing) continue;
            if (!InsideReferenceRules(host_, *surface, model_)) surface->oracle = false;
        }
    }

    Host &host_;
    ByteProgram program_;
    std::ostream *trace_;
    ProgramModel model_;
    std::ostringstream problems_;

    int steps_ = 0;
    int frames_ = 0;
    int passes_ = 0;
    int runs_ = 0;
    int collisions_ = 0;
    int paintTileRuns_ = 0;
    int comparisons_ = 0;
    int runningLoops_ = 0;
    int nesting_ = 0;
    bool watchdogPosted_ = false;
    bool draining_ = false;
    bool refused_ = false;
    bool referenceRules_ = true;

    size_t faultsAtStart_ = 0;
};

}  // namespace

std::string RunKestruneProgram(Host &host, std::span<const uint8_t> bytes, std::ostream *trace) {
    return KestruneRun(host, bytes, trace).Run();
}

}  // namespace fuzz_program
