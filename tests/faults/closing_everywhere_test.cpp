// The control closed from every place where program code runs inside the
// plug-in (NextFrame, Collision, PaintTile, a message the loop dispatches),
// during every operation that runs it, and then called again from the same
// handler as if nothing had happened.  The operation must end without
// touching what the close released (the suite runs under AddressSanitizer
// too), nothing may be raised or drawn after the close, and every
// reference and GDI object must come back.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "emulator/platform_control.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_host.h"

namespace faults_test {
namespace {

using emulator::EventArgs;
using emulator::Host;
using emulator::ObjectKind;
using emulator::Rgb;
using emulator::Value;

// The place that does the closing: one of three event handlers, or a message posted to the
// program.
enum class Where { NextFrame, Collision, PaintTile, Message };

// The operation under way when the close happens; Enter starts it.
enum class During { Run, Update, Scroll, PaintTileMethod, FirstPaint, DepthChange, BackdropChange };

struct CloseCase {
    const char *name;
    Where where;
    During during;
};

// Named, not dumped as bytes, when GoogleTest prints a case.
using testing_support::PrintTo;

const CloseCase kCases[] = {
    {"NextFrameDuringRun", Where::NextFrame, During::Run},
    {"NextFrameDuringUpdate", Where::NextFrame, During::Update},
    {"CollisionDuringRun", Where::Collision, During::Run},
    {"CollisionDuringUpdate", Where::Collision, During::Update},
    {"MessageDuringRun", Where::Message, During::Run},
    {"PaintTileDuringRun", Where::PaintTile, During::Run},
    {"PaintTileDuringUpdate", Where::PaintTile, During::Update},
    {"PaintTileDuringScroll", Where::PaintTile, During::Scroll},
    {"PaintTileDuringPaintTileMethod", Where::PaintTile, During::PaintTileMethod},
    {"PaintTileDuringFirstPaint", Where::PaintTile, During::FirstPaint},
    {"PaintTileDuringDepthChange", Where::PaintTile, During::DepthChange},
    {"PaintTileDuringBackdropChange", Where::PaintTile, During::BackdropChange},
};

using testing_support::CaseName;

constexpr Rgb kWindowColour{255, 0, 255};

// SetUp builds an open surface with two sprites, Enter starts one operation, and a handler or
// message closes the control in the middle of it. The flags armed and closed tie these together:
// nothing closes before Enter, and every event after the close is counted.
class ClosingEverywhere : public testing::TestWithParam<CloseCase> {
  protected:
    void SetUp() override {
        host = testing_support::LoadPlugin(testing_support::KestrunePath());
        window = host->NewWindow(300, 220, kWindowColour);
        surface = host->NewControl("SpriteSurface", window, {10, 20, 202, 276});
        ASSERT_NE(surface, nullptr);
        // The first two pictures go to the sprites; the third is kept for the backdrop and for the
        // sprite asked for after the close.
        for (Rgb colour : {Rgb{200, 30, 30}, Rgb{20, 40, 220}, Rgb{30, 200, 60}}) {
            void *picture = host->NewPicture(30, 30);
            host->PictureSurface(picture).Fill(colour);
            pictures.push_back(picture);
        }
        // Installed before the control opens, so events raised from then on find their handlers;
        // armed is still false, so none of them closes it yet.
        InstallHandlers();
        host->OpenControl(surface);
        for (int i = 0; i < 2; ++i) {
            Value made =
                host->Call(surface, "NewSprite",
                           {pictures[static_cast<size_t>(i)], int32_t{10 + 8 * i}, int32_t{10}});
            ASSERT_TRUE(std::holds_alternative<void *>(made));
            sprites.push_back(std::get<void *>(made));
            host->Set(sprites.back(), "Group", int32_t{i + 1});
        }
        // Buffers built beforehand, except where building them is what
        // raises the PaintTile that closes.
        if (!BuildsTheBuffers()) host->Call(surface, "Update");
    }

    // True for the first paint, and for a PaintTile close during Run or Update, where an earlier
    // Update would use up the event the case waits for. PaintTileDuringScroll gives false: it gets
    // its Update first, and the scroll itself has to raise the event.
    bool BuildsTheBuffers() const {
        const During during = GetParam().during;
        return during == During::FirstPaint ||
               (GetParam().where == Where::PaintTile &&
                (during == During::Run || during == During::Update));
    }

    void TearDown() override {
        // Let go before the bitmaps are counted, so that the fixture's own copy of the window
        // cannot enter the count.
        windowAtClose.reset();
        for (void *sprite : sprites) host->Release(sprite);
        for (void *picture : pictures) host->Release(picture);
        host->Release(window);
        EXPECT_EQ(host->LedgerReport({.sharedTilePicture = true}), "");
        EXPECT_EQ(host->ledger().LiveCount(ObjectKind::Instance), 0);
        EXPECT_EQ(host->ledger().LiveCount(ObjectKind::Control), 0);
        // Left: the shared tile picture alone, one bitmap and one context.
        const int pictureObjects = host->ledger().LiveCount(ObjectKind::Picture);
        // Compared with the number of live pictures rather than with 1, so the check also holds
        // when the shared tile picture was never made.
        EXPECT_EQ(emulator::platform_control::LiveBitmaps(), pictureObjects);
        EXPECT_EQ(emulator::platform_control::LiveDeviceContexts(), pictureObjects);
        host.reset();
    }

    void InstallHandlers() {
        host->SetHandler(surface, "NextFrame", [this](void *, EventArgs) {
            // Comes before the close in each handler, so the event that does the closing is not
            // counted, but any event after it is.
            RaisedAfterClose();
            if (armed && GetParam().where == Where::NextFrame) CloseAndCallAgain();
            // Ends Run at the third frame if nothing has closed the control by then, so a case
            // whose handler never runs fails in the test body instead of looping on.
            if (++frames >= 3 && !closed) host->Call(surface, "Stop");
            return intptr_t{0};
        });
        host->SetHandler(surface, "Collision", [this](void *, EventArgs) {
            RaisedAfterClose();
            if (armed && GetParam().where == Where::Collision) CloseAndCallAgain();
            return intptr_t{0};
        });
        host->SetHandler(surface, "PaintTile", [this](void *, EventArgs args) {
            RaisedAfterClose();
            // Draws the tile before closing, while the graphics object is still in use by the
            // operation, and only if the ledger knows it as live.
            if (host->ledger().IsLive(reinterpret_cast<void *>(args[0]))) {
                host->GraphicsSurface(reinterpret_cast<void *>(args[0]))
                    .FillRect(4, 4, 30, 30, {90, 0, 160});
            }
            if (armed && GetParam().where == Where::PaintTile) CloseAndCallAgain();
            return intptr_t{0};
        });
    }

    void RaisedAfterClose() {
        if (closed) ++raisedAfterClose;
    }

    // Closes the control, then goes on using it as a program that does not
    // know would: every method, the setters that rebuild, a paint.
    void CloseAndCallAgain() {
        // Lets the close happen once. The calls below may bring a handler back in here; it then
        // returns at once instead of nesting, and RaisedAfterClose has already noted the event.
        if (closed) return;
        // Set before CloseControl, so an event raised by the closing itself counts as one too
        // many.
        closed = true;
        host->Retain(surface);  // so that it can be called once the window lets it go
        host->CloseControl(surface);
        // Copied after the close and before the calls below, so drawing by those calls or by the
        // interrupted operation as it ends shows as a difference. The size must match the window
        // made in SetUp.
        windowAtClose = std::make_unique<emulator::PixelSurface>(300, 220);
        windowAtClose->CopyFrom(host->WindowSurface(window), 0, 0);
        host->Call(surface, "Update");
        host->Call(surface, "Run");
        host->Call(surface, "Scroll", {int32_t{64}, int32_t{64}});
        host->Call(surface, "PaintTile", {int32_t{0}, int32_t{0}});
        Value made = host->Call(surface, "NewSprite", {pictures[2], int32_t{0}, int32_t{0}});
        // Reads an answer of another type as null too, so only a real object fails the check.
        EXPECT_EQ(std::get_if<void *>(&made) != nullptr ? std::get<void *>(made) : nullptr, nullptr)
            << "a closed surface made a sprite";
        // Must have no effect; the test body compares ScreenX with X afterwards to find out.
        host->Call(surface, "Attach", {sprites[0]});
        host->Call(surface, "KeyTest", {int32_t{0}});
        host->Set(surface, "Depth", int32_t{16});
        host->Set(surface, "Backdrop", pictures[2]);
        host->PaintControl(surface);
        host->Call(surface, "Stop");
    }

    void Enter() {
        // Set only now, so that the Update in SetUp could raise the same events without closing
        // anything.
        armed = true;
        switch (GetParam().during) {
            case During::Run:
                if (GetParam().where == Where::Message) {
                    // Posted before Run because Run does not return until its loop ends; the loop
                    // then dispatches the message.
                    host->PostToProgram([this] { CloseAndCallAgain(); });
                }
                host->UseManualClock(0, 20);
                host->Call(surface, "Run");
                return;
            case During::Update:
                host->Call(surface, "Update");
                return;
            case During::Scroll:
                host->Call(surface, "Scroll", {int32_t{130}, int32_t{0}});
                return;
            case During::PaintTileMethod:
                host->Call(surface, "PaintTile", {int32_t{1}, int32_t{1}});
                return;
            case During::FirstPaint:
                host->PaintControl(surface);
                return;
            case During::DepthChange:
                host->Set(surface, "Depth", int32_t{32});
                return;
            case During::BackdropChange:
                host->Set(surface, "Backdrop", pictures[2]);
                return;
        }
    }

    std::unique_ptr<Host> host;
    void *window = nullptr;
    void *surface = nullptr;
    std::vector<void *> pictures;
    std::vector<void *> sprites;
    bool armed = false;
    bool closed = false;
    int frames = 0;
    int raisedAfterClose = 0;
    std::unique_ptr<emulator::PixelSurface> windowAtClose;
};

TEST_P(ClosingEverywhere, OperationEndsAndNothingFollowsTheClose) {
    Enter();
    // Has to stop the test here: without a close there is no windowAtClose to compare, and the
    // checks below would prove nothing.
    ASSERT_TRUE(closed) << "the handler never ran";
    EXPECT_EQ(raisedAfterClose, 0) << "events raised on a closed control";
    EXPECT_TRUE(windowAtClose->SamePixels(host->WindowSurface(window)))
        << "the window was drawn after the close";
    // The program still holds its sprites after the close, so they can be asked whether they let
    // go of picture and surface.
    for (void *sprite : sprites) {
        EXPECT_EQ(host->GetObject(sprite, "Image"), nullptr) << "a sprite kept its picture";
        EXPECT_EQ(host->GetInt(sprite, "ScreenX"), host->GetInt(sprite, "X"))
            << "a sprite is still attached";
    }
    // Gives back the reference taken in CloseAndCallAgain, which TearDown does not release.
    host->Release(surface);
}

INSTANTIATE_TEST_SUITE_P(Places, ClosingEverywhere, testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace faults_test
