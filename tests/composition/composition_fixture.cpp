/*
 * Sets up surfaces and sprites in the host, logs the tiles a control asks for, and checks the
 * window against a reference rendering. The PaintTile handler appends each request to tileEvents
 * and fills the tile from a content function. For a check, SceneOf gathers the present properties
 * of the control and its sprites, and CompareWithScene renders them and compares the result with
 * the window's pixels. Neither runs a frame, so a test must do that first.
 */
#include "tests/composition/composition_fixture.h"

#include <sstream>
#include <utility>

#include "tests/support/image_compare.h"

namespace composition_test {

std::string Describe(const std::vector<TileEvent> &events) {
    std::ostringstream text;
    for (const TileEvent &event : events) text << "(" << event.tx << "," << event.ty << ") ";
    return text.str();
}

// The low three bits choose the shade, so colours repeat every 8 tiles and stay within a byte: 1
// and 9 both give 70, and -1 gives 7, hence 250.
std::vector<TileRect> TileMarkings(int32_t tx, int32_t ty) {
    const auto channel = [](int32_t value) { return static_cast<uint8_t>(40 + (value & 7) * 30); };
    return {TileRect{8, 8, 40, 40, Rgb{channel(tx), channel(ty), 90}}};
}

void *CompositionTest::MakeTiledSurface(const TileContent &content, HostRect bounds) {
    void *surface = PlaceSurface(bounds);
    // Set before the control opens, so that a PaintTile raised from then on is logged and filled.
    HandlePaintTile(surface, content);
    host->OpenControl(surface);
    return surface;
}

void *CompositionTest::NewSprite(void *surface, void *picture, int32_t x, int32_t y) {
    // The qualified name reaches the base version; without it this method would call itself
    // forever.
    void *sprite = KestruneTest::NewSprite(surface, picture, x, y);
    EXPECT_NE(sprite, nullptr);
    return sprite;
}

void CompositionTest::HandlePaintTile(void *surface, const TileContent &content,
                                      std::function<void()> after) {
    // The handler outlives this call, so it owns copies of `content` and `after`; the fixture is
    // held by pointer only.
    host->SetHandler(
        surface, "PaintTile", [this, content, after = std::move(after)](void *, EventArgs args) {
            const auto tx = static_cast<int32_t>(args[1]);
            const auto ty = static_cast<int32_t>(args[2]);
            // Logged before `after` runs, so that callback already finds this tile in the list.
            tileEvents.push_back({tx, ty});
            if (content) {
                emulator::PixelSurface &tile =
                    host->GraphicsSurface(reinterpret_cast<void *>(args[0]));
                for (const TileRect &rect : content(tx, ty)) {
                    tile.FillRect(rect.x, rect.y, rect.width, rect.height, rect.colour);
                }
            }
            if (after) after();
            return intptr_t{0};
        });
}

std::unique_ptr<emulator::PixelSurface> CompositionTest::ViewPixels(void *surface) {
    const HostRect bounds = host->ControlBounds(surface);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    auto view = std::make_unique<emulator::PixelSurface>(width, height);
    const emulator::PixelSurface &pixels = host->WindowSurface(window);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            view->SetPixel(x, y, pixels.Pixel(bounds.left + x, bounds.top + y));
        }
    }
    return view;
}

Rgb CompositionTest::ViewPixel(void *surface, int x, int y) {
    const HostRect bounds = host->ControlBounds(surface);
    return host->WindowSurface(window).Pixel(bounds.left + x, bounds.top + y);
}

// Writes straight into the window's pixels, past the control, so a colour still there later shows
// where no frame copied.
void CompositionTest::PaintWindow(Rgb colour) {
    host->WindowSurface(window).Fill(colour);
}

ReferenceScene CompositionTest::SceneOf(void *surface, const std::vector<void *> &sprites,
                                        TileContent tiles) const {
    ReferenceScene scene;
    const HostRect bounds = host->ControlBounds(surface);
    scene.depth = host->GetInt(surface, "Depth");
    scene.viewWidth = bounds.right - bounds.left;
    scene.viewHeight = bounds.bottom - bounds.top;
    scene.scrollX = host->GetInt(surface, "ScrollX");
    scene.scrollY = host->GetInt(surface, "ScrollY");
    if (void *backdrop = host->GetObject(surface, "Backdrop")) {
        scene.backdrop = &host->PictureSurface(backdrop);
    }
    scene.tiles = std::move(tiles);
    for (void *sprite : sprites) {
        void *picture = host->GetObject(sprite, "Image");
        // The scene points at the live pictures, which must outlast it; a sprite without one keeps
        // its place with a null.
        scene.sprites.push_back({picture != nullptr ? &host->PictureSurface(picture) : nullptr,
                                 host->GetInt(sprite, "X"), host->GetInt(sprite, "Y"),
                                 host->GetInt(sprite, "Priority")});
    }
    return scene;
}

std::string CompositionTest::CompareWithScene(void *surface, const ReferenceScene &scene,
                                              const std::string &step) {
    emulator::PixelSurface expected(scene.viewWidth, scene.viewHeight);
    RenderReference(scene, expected);
    return testing_support::CompareImages(*ViewPixels(surface), expected, step);
}

}  // namespace composition_test
