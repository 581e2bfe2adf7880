// Sprite surfaces driven as a host program drives them: surfaces, sprites,
// PaintTile handlers, Update and Scroll by name, and the window's pixels
// held against the reference renderer.  Where the pixels cannot tell (the
// tile origin, the size of a buffer) the engine's data is read through the
// offset that the host wrote into the control record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "tests/composition/reference_renderer.h"
#include "tests/support/case_name.h"
#include "tests/support/colours.h"
#include "tests/support/plugin_host.h"

namespace composition_test {

using emulator::EventArgs;
using emulator::Value;
using kestrune::SpriteData;
using kestrune::SurfaceData;

using namespace testing_support::colours;
// A colour that no scene draws and every depth keeps as it is, painted into
// the window to see which parts a frame copies.
inline constexpr Rgb kMarker{255, 0, 255};

// The control of the default size at the window's corner.
inline constexpr HostRect kDefaultBounds{0, 0, 192, 256};

using testing_support::CaseName;

struct TileEvent {
    int32_t tx, ty;
    bool operator==(const TileEvent &) const = default;
};

std::string Describe(const std::vector<TileEvent> &events);

// Tile content that tells tiles apart: each tile a colour of its own over
// part of it, so that the backdrop shows around it.
std::vector<TileRect> TileMarkings(int32_t tx, int32_t ty);

class CompositionTest : public testing_support::KestruneTest {
  protected:
    // Placed, PaintTile handled with `content`, and opened.
    void *MakeTiledSurface(const TileContent &content, HostRect bounds = kDefaultBounds);

    // NewSprite by name, expected to give a sprite; the program's reference
    // is given back at the end.
    void *NewSprite(void *surface, void *picture, int32_t x, int32_t y);

    // A PaintTile handler that paints `content`, records every event in
    // `tileEvents`, and then runs `after` (when given) as the program's
    // handler would.
    void HandlePaintTile(void *surface, const TileContent &content,
                         std::function<void()> after = {});

    void Update(void *surface) { host->Call(surface, "Update"); }
    void Scroll(void *surface, int32_t dx, int32_t dy) { host->Call(surface, "Scroll", {dx, dy}); }
    void RepaintTile(void *surface, int32_t tx, int32_t ty) {
        host->Call(surface, "PaintTile", {tx, ty});
    }
    void Move(void *sprite, int32_t x, int32_t y) {
        host->Set(sprite, "X", x);
        host->Set(sprite, "Y", y);
    }

    // The control's part of the window.
    std::unique_ptr<emulator::PixelSurface> ViewPixels(void *surface);
    Rgb ViewPixel(void *surface, int x, int y);
    void PaintWindow(Rgb colour = kMarker);

    // What the reference renderer draws for the surface as the program set
    // it up: its properties and those of `sprites`, read by name.
    ReferenceScene SceneOf(void *surface, const std::vector<void *> &sprites,
                           TileContent tiles) const;
    // "" when the control's part of the window shows the scene; otherwise
    // where it differs, with both images written as PNG under `step`.
    std::string CompareWithScene(void *surface, const ReferenceScene &scene,
                                 const std::string &step);
    // The same against the scene of `sprites` over TileMarkings.
    std::string MatchesScene(void *surface, const std::vector<void *> &sprites,
                             const std::string &step) {
        return CompareWithScene(surface, SceneOf(surface, sprites, TileMarkings), step);
    }

    // Gives the surface a 48 x 48 blue backdrop with a yellow top-left
    // quarter, so that a scroll or an erase shows where the backdrop lands.
    void SetTwoColouredBackdrop(void *surface) {
        void *backdrop = SolidPicture(48, 48, kBlue);
        host->PictureSurface(backdrop).FillRect(0, 0, 24, 24, kYellow);
        host->Set(surface, "Backdrop", backdrop);
    }

    std::vector<TileEvent> tileEvents;
};

}  // namespace composition_test
