/*
 * Creates an emulator host with a plug-in loaded and gives tests helpers that act on it as a
 * program would. The helpers note what they make in two lists, surfaces to close and references to
 * release, and tear-down works through both before checking the ledger. SetUp must run first,
 * since the helpers go through the host it makes.
 */
#include "tests/support/plugin_host.h"

namespace testing_support {

std::unique_ptr<emulator::Host> LoadPlugin(const std::string &path, emulator::HostOptions options) {
    auto host = std::make_unique<emulator::Host>(std::move(options));
    std::string error;
    EXPECT_TRUE(host->Load(path, &error)) << error;
    return host;
}

void KestruneTest::SetUp() {
    host = LoadPlugin(KestrunePath(), Options());
}

void *KestruneTest::PlaceSurface(HostRect bounds, int windowWidth, int windowHeight) {
    // The first call creates the window, so the window sizes passed by later calls have no effect.
    if (window == nullptr) {
        window = host->NewWindow(windowWidth, windowHeight, {255, 255, 255});
        programObjects.push_back(window);
    }
    void *surface = host->NewControl("SpriteSurface", window, bounds);
    EXPECT_NE(surface, nullptr);
    surfaces.push_back(surface);
    return surface;
}

void *KestruneTest::MakeSurface(HostRect bounds, int windowWidth, int windowHeight) {
    void *surface = PlaceSurface(bounds, windowWidth, windowHeight);
    host->OpenControl(surface);
    return surface;
}

void *KestruneTest::NewSprite(void *surface, void *picture, int32_t x, int32_t y) {
    emulator::Value result = host->Call(surface, "NewSprite", {picture, x, y});
    // A result of another type counts as no sprite; std::get alone would throw on it.
    void *sprite = std::holds_alternative<void *>(result) ? std::get<void *>(result) : nullptr;
    if (sprite != nullptr) programObjects.push_back(sprite);
    return sprite;
}

void *KestruneTest::FramedPicture(int width, int height, emulator::Rgb colour, int border) {
    void *picture = SolidPicture(width, height, {255, 255, 255});
    // A width of 20 with a border of 5 fills 10 columns from 5, leaving 0 to 4 and 15 to 19 white.
    host->PictureSurface(picture).FillRect(border, border, width - 2 * border, height - 2 * border,
                                           colour);
    return picture;
}

kestrune::SurfaceData *KestruneTest::Data(void *surface) const {
    const ControlDefinition *record = host->FindControl("SpriteSurface");
    return reinterpret_cast<kestrune::SurfaceData *>(static_cast<char *>(surface) +
                                                     record->dataOffset);
}

kestrune::SpriteData *KestruneTest::SpriteOf(void *sprite) const {
    const ClassDefinition *record = host->FindClass("Sprite");
    return reinterpret_cast<kestrune::SpriteData *>(static_cast<char *>(sprite) +
                                                    record->dataOffset);
}

void *KestruneTest::SolidPicture(int width, int height, emulator::Rgb colour) {
    void *picture = host->NewPicture(width, height);
    host->PictureSurface(picture).Fill(colour);
    programObjects.push_back(picture);
    return picture;
}

void KestruneTest::CloseSurfaces() {
    for (void *surface : surfaces) host->CloseControl(surface);
    // Emptied so that tear-down does not close these again after a test has called this itself.
    surfaces.clear();
}

void KestruneTest::TearDown() {
    CloseSurfaces();
    // One release per entry: an object listed twice, once for each reference held, is released
    // twice.
    for (void *object : programObjects) host->Release(object);
    programObjects.clear();
    // Read after the references are given back and while the host still exists.
    EXPECT_EQ(host->LedgerReport({.sharedTilePicture = true}), "");
    host.reset();
}

std::string DescribeLedger(const emulator::Host &host) {
    return host.LedgerReport();
}

}  // namespace testing_support
