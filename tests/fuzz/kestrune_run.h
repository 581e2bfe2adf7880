// One Kestrune fuzz program as it runs (kestrune_program.h): the bounds
// that keep it short, the tables its values come from, and the runner,
// whose parts live one file each: the program's start, end and steps
// (kestrune_program.cpp), surfaces (kestrune_surfaces.cpp), frames and the
// program code that runs inside them (kestrune_frames.cpp), sprites
// (kestrune_sprites.cpp) and the checks against the model
// (kestrune_checks.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/host_emulator.h"
#include "emulator/platform_control.h"
#include "sprite/surface_data.h"
#include "tests/fuzz/byte_program.h"
#include "tests/fuzz/kestrune_model.h"

namespace fuzz_program::kestrune_run {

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
inline constexpr int kMostSteps = 400;
inline constexpr int kDeepestNesting = 4;
inline constexpr int kMostFrames = 60;
inline constexpr int kMostPasses = 200;
inline constexpr int kMostRuns = 12;
inline constexpr int kMostComparisons = 10;
inline constexpr size_t kMostLiveSurfaces = 3;
inline constexpr size_t kMostSurfacesMade = 6;
inline constexpr size_t kMostSprites = 16;

// Control bounds a program may place a surface at: the usual ones, a
// 128-pixel cell exactly, one pixel, empty, inverted and partly outside the
// window.
inline constexpr HostRect kBounds[] = {
    {0, 0, 192, 256}, {8, 16, 200, 272}, {0, 0, 60, 100},          {3, 5, 131, 133},
    {0, 0, 1, 1},     {10, 10, 10, 10},  {40, 50, 20, 10},         {-20, -30, 100, 200},
    {0, 0, 300, 130}, {2, 2, 66, 500},   {-5000, 100, -4900, 300}, {0, 0, 0, 0},
};

// SurfaceWidth and SurfaceHeight as a program may write them.  Every tile a
// scroll brings in is rendered through the program's handler, so a side of
// a few thousand pixels makes one program take a minute under the
// sanitizers; 700 is as far as they go.
inline constexpr int32_t kSides[] = {0,   -3,  1,   2,   63,  64,        65,
                                     127, 128, 129, 256, 700, INT32_MIN, 192};

inline constexpr const char *kSpriteIntProperties[] = {"X",     "Y",       "Priority",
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

inline constexpr const char *kSurfaceIntNames[] = {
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
    // The extended programs' steps (kExtendedMarker).
    OpenSurface,
    SetHandler,
    LongRun,
    RefuseAllocation,
    PlaceControl,
    Count
};

// Programs whose first byte is this marker may take every step; others keep
// to the first kFirstProgramSteps, so that inputs kept before the later
// steps existed still run as they did.
inline constexpr uint8_t kExtendedMarker = 0xB2;
inline constexpr uint32_t kFirstProgramSteps = 25;

// A long run: this many frames of Run, each of which changes the backdrop,
// the depth, the control's size or a sprite's picture, while the plug-in's
// GDI objects stay as many as a few rebuilds need.
inline constexpr int kLongRunFrames[] = {200, 1000, 3000};
inline constexpr int kMostLongRuns = 1;
inline constexpr int kLongRunObjectSlack = 24;

// The plug-in raises PaintTile at most this many handlers deep, counted over
// all surfaces; tiles rendered deeper get their backdrop only, so no window
// is judged until the buffers are rebuilt from shallower code.  A tile whose
// handler scrolled the tiles under it is rendered again, it and the tile now
// at its old place, as if from inside that handler: one deeper than it.
inline constexpr int kDeepestPaintTile = 4;

inline constexpr const char *kOpNames[] = {
    "NewSurface",
    "CloseSurface",
    "PaintSurface",
    "NewSprite",
    "NewProgramSprite",
    "CloseSprite",
    "ReleaseSprite",
    "SetSpriteInt",
    "SetSpriteImage",
    "Attach",
    "SetSurfaceInt",
    "SetBackdrop",
    "Scroll",
    "PaintTile",
    "Update",
    "Run",
    "Stop",
    "KeyTest",
    "Input",
    "Post",
    "HandlerWork",
    "Read",
    "InjectRefusal",
    "ReleasePicture",
    "AdvanceClock",
    "OpenSurface",
    "SetHandler",
    "LongRun",
    "RefuseAllocation",
    "PlaceControl",
};
static_assert(std::size(kOpNames) == static_cast<size_t>(Op::Count), "a step without a name");

inline int32_t MapDepth(int32_t value) {
    if (value <= 0) return 0;
    if (value <= 8) return 8;
    if (value <= 16) return 16;
    return 32;
}

// The plug-in's data of a live control, read through the host's offset.
inline kestrune::SurfaceData *DataOf(Host &host, const SurfaceModel &surface) {
    const ControlDefinition *control = host.FindControl("SpriteSurface");
    return reinterpret_cast<kestrune::SurfaceData *>(static_cast<char *>(surface.control) +
                                                     control->dataOffset);
}

inline int32_t Wrap32(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

class KestruneRun {
  public:
    KestruneRun(Host &host, std::span<const uint8_t> bytes, std::ostream *trace, bool designTime)
        : host_(host),
          program_(bytes),
          trace_(trace),
          extended_(!bytes.empty() && bytes[0] == kExtendedMarker),
          designTime_(designTime) {}

    std::string Run() {
        Begin();
        while (!program_.Exhausted() && steps_.taken < kMostSteps) Step();
        Finish();
        if (trace_ != nullptr) {
            *trace_ << steps_.taken << " steps, " << frames_ << " frames, " << passes_
                    << " passes, " << comparisons_ << " windows compared\n";
        }
        return problems_.str();
    }

  private:
    // ---- Program start and end -----------------------------------------------------------------
    void Begin();
    // Pictures with white, near-white and coloured parts, of sizes from one
    // pixel to long thin strips.
    void MakePictures();
    void Finish();
    void DrainMessages();
    void CheckWindowsUntouched();
    void CheckBalanced();
    void Problem(const std::string &what);

    // ---- Choosing objects ----------------------------------------------------------------------
    // Live: not yet released by the plug-in.  A surface that the program
    // closed stays callable while a call of it is on the stack.
    static bool IsLive(const SurfaceModel &surface);
    std::vector<SurfaceModel *> LiveSurfaces();
    size_t OpenSurfaceCount();
    SurfaceModel *AnySurface();
    SpriteModel *AnySprite();
    // One of the program's pictures, or none.
    void *AnyPictureOrNone();
    // One of the program's pictures as a backdrop, or none; pictures of a
    // pixel or two across among them.
    void *AnyBackdropOrNone();

    // ---- Calls into a surface ------------------------------------------------------------------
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
    Value Call(SurfaceModel &surface, std::string_view method, std::vector<Value> args = {});
    bool Set(SurfaceModel &surface, std::string_view property, Value value);
    int32_t GetInt(SurfaceModel &surface, std::string_view property);
    void CloseSurface(SurfaceModel &surface);
    // The close handler's work has been done: the surface is gone.
    void Released(SurfaceModel &surface);

    // ---- Steps ---------------------------------------------------------------------------------
    void Step();
    // Steps run by program code inside the plug-in (a handler or a
    // dispatched message), as deep as handlers may nest.
    void NestedSteps(int count);
    void Perform(Op op);

    // ---- Surfaces ------------------------------------------------------------------------------
    void NewSurface();
    void InstallHandlers(SurfaceModel &surface);
    void SetSurfaceInt();
    // A width or height below 1 is ignored; others move the control's edge.
    void SetSide(SurfaceModel &surface, const char *name, int32_t side);
    // Sets Depth and, unless program code ran meanwhile, reads it back.
    void SetDepth(SurfaceModel &surface, int32_t depth);
    void CheckDepth(SurfaceModel &surface, int32_t written);
    void RepaintTile();
    // The host lays the window out anew: the control gets one of the usual
    // bounds, an empty one included, and may be painted.
    void PlaceControl();
    // The host runs the open handler of a surface made without it: a scene
    // built before the control opens.
    void OpenSurface();
    // A handler installed or removed while the program runs.
    void SetHandler();
    void InstallHandler(SurfaceModel &surface, const char *event, bool install);

    // ---- Frames --------------------------------------------------------------------------------
    void Update();
    void RunLoop();
    // A message that the loops keep dispatching while any of them runs,
    // counting passes; past the limit it stops every surface, so that a loop
    // whose frames are never due still ends.
    void KeepWatchdogPosted();
    void StopEverySurface();
    void OnNextFrame(SurfaceModel &surface);
    // Thousands of frames whose handler changes what the buffers are made
    // from; the plug-in's GDI objects must not pile up meanwhile.
    void LongRun();
    void LongRunFrame(SurfaceModel &surface);
    void CheckObjectsFlat(const std::string &when);
    void OnCollision(SurfaceModel &surface, EventArgs args);
    // The collision step follows NextFrame with no program code between: when
    // the Collision handler runs none either, the events are known now.
    void ExpectCollisionsOfThisFrame(SurfaceModel &surface);
    void CheckCollisionsOfLastFrame(SurfaceModel &surface, const std::string &when);
    // Paints the surface's tile content; program code here may scroll or
    // rebuild the very buffers being painted, which a full redraw cannot
    // follow, so the renderer's rules end for every surface once it runs.
    void OnPaintTile(SurfaceModel &surface, EventArgs args);
    // After a composition that no program code has followed, the window must
    // show the full redraw.
    void CompareIfComposed(SurfaceModel &surface, const std::string &when);
    // The last composition of the surface ran now: the window must show
    // the full redraw if no program code follows before the next check.
    void MarkComposed(SurfaceModel &surface);
    // A frame starts: the settling of a change of bounds counts down.
    void FrameStarts(SurfaceModel &surface);
    // The program changed what the buffers are built from, so they were
    // rebuilt whole if they existed.
    struct RebuildStart {
        bool hadTiles;  // a rebuild replaces existing buffers only
        bool tooDeep;   // raised too deep for PaintTile itself
        int deepSteps;  // steps taken too deep for PaintTile so far
    };
    RebuildStart StartRebuild(SurfaceModel &surface);
    void NoteRebuild(SurfaceModel &surface, RebuildStart start);
    bool HasTileBuffer(SurfaceModel &surface);
    // Steps too deep for PaintTile render tiles without the handler's work.
    void MarkEverySurfaceStale();
    // How deep the plug-in counts the code that runs now: the PaintTile
    // handlers on the stack, and one more for each tile that is rendered
    // again because its handler scrolled it.
    int PaintTileDepth() const { return paintTileDepth_ + movedTileRenders_; }
    // Where the tile lies in the surface's tile buffer, and in which buffer.
    struct TilePlace {
        const void *tiles = nullptr;
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const TilePlace &) const = default;
    };
    std::optional<TilePlace> PlaceOfTile(SurfaceModel &surface, int32_t tx, int32_t ty);
    bool IsRunning(SurfaceModel &surface);

    // ---- Sprites -------------------------------------------------------------------------------
    SpriteModel *Track(void *instance, SurfaceModel *surface, void *image);
    void NewSprite();
    std::optional<int32_t> HighestPriorityOn(const SurfaceModel &surface);
    void NewProgramSprite();
    // The program's own sprites only: one it let go lives on in its
    // surface's list, out of the program's reach.
    SpriteModel *AnyHeldSprite();
    void CloseSprite();
    // The sprite leaves its surface's detector, as a detach or group 0 does.
    void Untrack(const SpriteModel &sprite);
    // Joins the detector of the surface it is on, unless it is there already
    // or its group keeps it out.
    void TrackIfGrouped(const SpriteModel &sprite);
    void ReleaseSprite();
    void SetSpriteInt();
    void SetSpriteImage();
    void Attach();
    void KeyTest();

    // ---- Program code elsewhere ----------------------------------------------------------------
    // A message that runs program steps when a loop dispatches it.
    void Post();
    void HandlerWork();
    // Rarer than the other steps: from the first refusal on, no window is
    // held against the reference any more.
    void InjectRefusal();
    // One of the plug-in's own allocations refused, once or from then on;
    // like a refused bitmap, it ends the judging of windows.
    void RefuseAllocation();
    void ReleasePicture();

    // ---- Checks --------------------------------------------------------------------------------
    void Read();
    void CheckScreenPosition(SpriteModel &sprite);
    // Every sprite the program knows is where the model says: on the list of
    // its surface and no other, showing its picture.
    void CheckSpriteStates(const std::string &when);
    const SpriteModel *Find(void *instance) const;
    // The model takes each sprite's surface and picture from the plug-in.
    void FollowPluginSprites();
    // Leaving the renderer's rules is for good: what the window showed then
    // may stay on it.
    void KeepOracleRules();

    // ---- State
    // -----------------------------------------------------------------------------------
    Host &host_;
    ByteProgram program_;
    std::ostream *trace_;
    ProgramModel model_;
    std::ostringstream problems_;

    StepCount steps_;
    int frames_ = 0;
    int passes_ = 0;
    int runs_ = 0;
    int collisions_ = 0;
    int paintTileRuns_ = 0;
    int comparisons_ = 0;
    int runningLoops_ = 0;
    bool watchdogPosted_ = false;
    bool draining_ = false;
    bool refused_ = false;
    bool referenceRules_ = true;
    const bool extended_;
    const bool designTime_;
    int longRuns_ = 0;
    int paintTileDepth_ = 0;  // PaintTile handlers on the stack, of any surface
    // Tiles rendered again, since the current step began, because their
    // handler scrolled them.  The plug-in's count goes back down once each
    // is rendered; the model's only once the step ends, so a few tiles of
    // that step count deeper here than in the plug-in and are not judged.
    int movedTileRenders_ = 0;
    int deepSteps_ = 0;  // steps taken that deep, where PaintTile is no longer raised
    int longRunObjectsAtStart_ = -1;
    bool longRunning_ = false;
    // Once the plug-in was refused memory, an Attach, a NewSprite or a new
    // picture may have been given up: the model follows the plug-in's
    // sprites instead of predicting them.
    bool allocationsRefused_ = false;
    size_t faultsAtStart_ = 0;  // the ledger's faults before the program
};

}  // namespace fuzz_program::kestrune_run
