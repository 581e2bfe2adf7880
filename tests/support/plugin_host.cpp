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

void *KestruneTest::MakeSurface(HostRect bounds, int windowWidth, int windowHeight) {
    if (window == nullptr) {
        window = host->NewWindow(windowWidth, windowHeight, {255, 255, 255});
        programObjects.push_back(window);
    }
    void *surface = host->NewControl("SpriteSurface", window, bounds);
    EXPECT_NE(surface, nullptr);
    host->OpenControl(surface);
    surfaces.push_back(surface);
    return surface;
}

void *KestruneTest::SolidPicture(int width, int height, emulator::Rgb colour) {
    void *picture = host->NewPicture(width, height);
    host->PictureSurface(picture).Fill(colour);
    programObjects.push_back(picture);
    return picture;
}

void KestruneTest::CloseSurfaces() {
    for (void *surface : surfaces) host->CloseControl(surface);
    surfaces.clear();
}

void KestruneTest::TearDown() {
    CloseSurfaces();
    for (void *object : programObjects) host->Release(object);
    programObjects.clear();
    EXPECT_EQ(host->LedgerReport({.sharedTilePicture = true}), "");
    host.reset();
}

std::string DescribeLedger(const emulator::Host &host) {
    return host.LedgerReport();
}

}  // namespace testing_support
