/*
 * Drives two plug-ins through fixed sequences of host calls and notes what comes back.
 * RunSurfaceProgram makes the window, pictures and control, has HandleSurfaceEvents tie the events
 * to counters in its observations, and lets Run raise them until a handler or a posted message
 * calls Stop. RunViewerProgram does the like for a history, a page request and a viewer, without a
 * loop. Both skip the steps of an instance or control that could not be made. ExpectNothingLeft
 * checks the same host once the surface program has returned.
 */
#include "tests/faults/scripted_programs.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>
#include <vector>

#include "emulator/platform_control.h"
#include "tests/fuzz/diagnostic_lines.h"

namespace faults_test {

namespace {

using emulator::EventArgs;
using emulator::Host;
using emulator::Value;

// Drawing shows only as a pixel that differs from this colour, so no picture or tile fill here may
// use it.
constexpr Rgb kWindowColour{255, 0, 255};

void *MadeObject(const Value &value) {
    return std::holds_alternative<void *>(value) ? std::get<void *>(value) : nullptr;
}

bool WindowUnchanged(const emulator::PixelSurface &window) {
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            if (!(window.Pixel(x, y) == kWindowColour)) return false;
        }
    }
    return true;
}

void *SolidPicture(Host &host, int width, int height, Rgb colour) {
    void *picture = host.NewPicture(width, height);
    if (picture != nullptr) host.PictureSurface(picture).Fill(colour);
    return picture;
}

// The handlers keep references to host and seen, so both must outlive the last event raised on
// this surface.
void HandleSurfaceEvents(Host &host, void *surface, SurfaceObservations &seen) {
    host.SetHandler(surface, "NextFrame", [&host, surface, &seen](void *, EventArgs) {
        // The third frame calls Stop from inside the handler, while Run is still on the stack; any
        // later frame would call it again.
        if (++seen.nextFrames >= 3) host.Call(surface, "Stop");
        return intptr_t{0};
    });
    host.SetHandler(surface, "Collision", [&seen](void *, EventArgs) {
        ++seen.collisions;
        return intptr_t{0};
    });
    host.SetHandler(surface, "PaintTile", [&host, &seen](void *, EventArgs args) {
        ++seen.paintTiles;
        void *graphics = reinterpret_cast<void *>(args[0]);
        // Raises without a live graphics are counted too; only the fill needs one, so the ledger
        // is asked before the raw argument is used.
        if (host.ledger().IsLive(graphics)) {
            host.GraphicsSurface(graphics).FillRect(8, 8, 20, 20, {30, 200, 60});
        }
        return intptr_t{0};
    });
}

// Three sprites, two of them overlapping in different groups, and one the
// program makes itself and attaches.
std::vector<void *> AddSprites(Host &host, void *surface, const std::vector<void *> &pictures,
                               SurfaceObservations &seen) {
    std::vector<void *> sprites;
    // The 30 x 30 picture at (10, 10) reaches 39 both ways and the 24 x 40 one at (20, 16) starts
    // inside it, so those two overlap; the third, at (150, 90), touches neither.
    const int32_t places[][2] = {{10, 10}, {20, 16}, {150, 90}};
    for (int i = 0; i < 3; ++i) {
        void *sprite = MadeObject(
            host.Call(surface, "NewSprite",
                      {pictures[static_cast<size_t>(i) % 2], places[i][0], places[i][1]}));
        // Group follows the place in the table, not the number made: when the first sprite is
        // refused, the second still gets group 2.
        if (sprite == nullptr) continue;
        ++seen.spritesMade;
        host.Set(sprite, "Group", int32_t{i + 1});
        sprites.push_back(sprite);
    }
    // This sprite is left out of spritesMade, which counts NewSprite alone, but joins the list so
    // that the caller closes and releases it too.
    if (void *own = host.NewInstance("Sprite")) {
        host.Set(own, "Image", pictures[1]);
        host.Call(surface, "Attach", {own});
        sprites.push_back(own);
    }
    return sprites;
}

}  // namespace

SurfaceObservations RunSurfaceProgram(Host &host, const std::function<void()> &afterSetup) {
    SurfaceObservations seen;
    void *window = host.NewWindow(300, 220, kWindowColour);
    void *surface = host.NewControl("SpriteSurface", window, {10, 20, 202, 276});
    const std::vector<void *> pictures = {SolidPicture(host, 30, 30, {200, 30, 30}),
                                          SolidPicture(host, 24, 40, {20, 40, 220}),
                                          SolidPicture(host, 64, 64, {90, 0, 160})};
    std::vector<void *> sprites;
    if (surface != nullptr) {
        seen.surfaceMade = true;
        HandleSurfaceEvents(host, surface, seen);
        // The default argument is an empty function, and calling one would throw
        // std::bad_function_call.
        if (afterSetup) afterSetup();
        host.OpenControl(surface);
        host.Set(surface, "Depth", int32_t{16});
        host.Set(surface, "Backdrop", pictures[2]);
        host.PaintControl(surface);
        sprites = AddSprites(host, surface, pictures, seen);
        host.Call(surface, "Update");
        host.Call(surface, "Scroll", {int32_t{70}, int32_t{-70}});
        host.Call(surface, "PaintTile", {int32_t{1}, int32_t{1}});
        host.Call(surface, "KeyTest", {int32_t{0}});
        host.Set(surface, "SurfaceWidth", int32_t{200});
        host.Set(surface, "SurfaceLeft", int32_t{12});
        host.Set(surface, "FrameSpeed", int32_t{1});
        host.UseManualClock(1000, 9);
        // A dispatched message ends the loop too, should NextFrame never come.
        // The loop may never dispatch it; the flag outlives the program.
        auto stoppedByMessage = std::make_shared<bool>(false);
        auto programDone = std::make_shared<bool>(false);
        host.PostToProgram([&host, surface, &seen, stoppedByMessage, programDone] {
            // programDone is tested first because a message dispatched after the program has
            // returned must not touch seen, which may be gone by then. Once a frame has been
            // raised, the NextFrame handler does the stopping and the message leaves runEnded
            // true.
            if (*programDone || seen.nextFrames != 0) return;
            *stoppedByMessage = true;
            host.Call(surface, "Stop");
        });
        host.Call(surface, "Run");
        seen.runEnded = !*stoppedByMessage;
        *programDone = true;
        host.Set(surface, "Depth", int32_t{32});
        host.Call(surface, "Update");
        host.PaintControl(surface);
        // This sprite is closed while the surface is still open and again in the loop below, so a
        // second Close must do no harm.
        if (!sprites.empty()) host.Call(sprites.front(), "Close");
        host.CloseControl(surface);
    }
    seen.windowDrawn = window != nullptr && !WindowUnchanged(host.WindowSurface(window));
    seen.debugOutput = host.DebugOutput();
    // A sprite keeps its picture's reference until it is closed.
    for (void *sprite : sprites) {
        host.Call(sprite, "Close");
        host.Release(sprite);
    }
    for (void *picture : pictures) host.Release(picture);
    host.Release(window);
    return seen;
}

void ExpectNothingLeft(const Host &host, const SurfaceObservations &seen) {
    namespace platform_control = emulator::platform_control;
    using emulator::ObjectKind;
    EXPECT_EQ(fuzz_program::UnknownDiagnostics(seen.debugOutput), "") << seen.debugOutput;
    EXPECT_EQ(host.LedgerReport({.sharedTilePicture = true}), "");
    EXPECT_EQ(host.ledger().LiveCount(ObjectKind::Instance), 0);
    EXPECT_EQ(host.ledger().LiveCount(ObjectKind::Control), 0);
    // What is left is the host's own: the shared tile picture, one bitmap
    // and one device context, unless a refusal kept it from getting them.
    const int pictures = host.ledger().LiveCount(ObjectKind::Picture);
    // With one picture live, at most one bitmap and one device context may remain; with none, both
    // counts must be 0. An exact match would fail a run in which the picture exists but its bitmap
    // was refused.
    EXPECT_LE(platform_control::LiveBitmaps(), pictures);
    EXPECT_LE(platform_control::LiveDeviceContexts(), pictures);
}

ViewerObservations RunViewerProgram(Host &host) {
    ViewerObservations seen;
    std::vector<HostString> strings;
    auto text = [&](const char *value) {
        strings.push_back(host.NewString(value));
        return strings.back();
    };
    if (void *history = host.NewInstance("HistoryZQT")) {
        seen.historyMade = true;
        host.Call(history, "AddToHistory", {text("http://a.example/"), text("A")});
        host.Call(history, "AddToHistory", {text("http://b.example/"), text("B")});
        Value visited = host.Call(history, "InHistory", {text("http://a.example/")});
        seen.visitedFound = std::holds_alternative<bool>(visited) && std::get<bool>(visited);
        // B was added last, so one step back should answer A's address. That string is not in the
        // list of strings and is released on its own.
        Value back = host.Call(history, "GoBack");
        if (auto *address = std::get_if<HostString>(&back); address && *address) {
            seen.walkedBack = Host::Text(*address) == "http://a.example/";
            host.ReleaseString(*address);
        }
        host.Call(history, "CanGoForward");
        host.Call(history, "GoHome");
        host.Call(history, "Close");
        host.Call(history, "GoForward");
        host.Release(history);
    }
    if (void *request = host.NewInstance("PageRequestZQT")) {
        seen.requestMade = true;
        void *file = host.NewFolderItem("/tmp/page.html");
        host.Set(request, "File", file);
        // The program drops its reference at once, so from here the request's own reference must
        // keep the file until Close.
        host.Release(file);
        host.Call(request, "Close");
        host.Release(request);
    }
    void *window = host.NewWindow(240, 240, kWindowColour);
    if (void *viewer = host.NewControl("HTMLViewerZQT", window, {20, 10, 220, 210})) {
        seen.viewerMade = true;
        host.SetHandler(viewer, "Open", [&seen](void *, EventArgs) {
            ++seen.opens;
            return intptr_t{0};
        });
        host.SetHandler(viewer, "Close", [&seen](void *, EventArgs) {
            ++seen.closes;
            return intptr_t{0};
        });
        host.OpenControl(viewer);
        host.PaintControl(viewer);
        seen.placeholderDrawn = !WindowUnchanged(host.WindowSurface(window));
        host.Call(viewer, "GoToURL", {text("http://a.example/"), true});
        host.Set(viewer, "ScollbarH", int32_t{7});
        host.CloseControl(viewer);
    }
    host.Release(window);
    Value available = host.CallGlobal("HTMLAvailableZQT");
    // Only a real false counts. An answer that holds no bool leaves the flag false, and testing
    // for that first keeps std::get from throwing.
    seen.globalsAnswered = std::holds_alternative<bool>(available) && !std::get<bool>(available);
    host.CallGlobal("HTMLUtilCreateFullURLZQT", {text("a"), text("b")});
    for (HostString s : strings) host.ReleaseString(s);
    return seen;
}

}  // namespace faults_test
