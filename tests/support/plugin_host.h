// A host with a plug-in loaded, for tests that drive the plug-ins as a host
// program does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emulator/host_emulator.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"

namespace testing_support {

inline const char *KestrunePath() {
    return TORV_KESTRUNE_PLUGIN;
}
inline const char *MorvanePath() {
    return TORV_MORVANE_PLUGIN;
}
// Morvane's test build, whose blocks a test can see (block_probe.h).
inline const char *MorvaneBlockProbePath() {
    return TORV_MORVANE_BLOCK_PROBE_PLUGIN;
}

// Loads the plug-in into a new host; fails the test when it cannot.
std::unique_ptr<emulator::Host> LoadPlugin(const std::string &path,
                                           emulator::HostOptions options = {});

// A fixture whose host has Kestrune loaded; every test ends by checking that
// the ledger is balanced (the shared tile picture may stay).
class KestruneTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    virtual emulator::HostOptions Options() { return {}; }

    // A window with one surface of the given bounds, opened.
    void *MakeSurface(HostRect bounds = {0, 0, 192, 256}, int windowWidth = 320,
                      int windowHeight = 240);
    // A surface placed in the test's window but not opened yet, so that the
    // program's handlers and properties can be set first (open asks for the
    // Collision handler once); closed when the test ends.
    void *PlaceSurface(HostRect bounds = {0, 0, 192, 256}, int windowWidth = 320,
                       int windowHeight = 240);
    // NewSprite by name; none when the surface gives none.  The program's
    // reference is given back when the test ends.
    void *NewSprite(void *surface, void *picture, int32_t x, int32_t y);
    // A picture filled with one colour.
    void *SolidPicture(int width, int height, emulator::Rgb colour);
    // A picture of one colour with a pure white border `border` pixels wide:
    // transparent there once it is a sprite.
    void *FramedPicture(int width, int height, emulator::Rgb colour, int border);

    // The engine's data of a surface or a sprite, where the host put it: for
    // what the pixels cannot tell.
    kestrune::SurfaceData *Data(void *surface) const;
    kestrune::SpriteData *SpriteOf(void *sprite) const;
    void CloseSurfaces();

    std::unique_ptr<emulator::Host> host;
    void *window = nullptr;
    std::vector<void *> surfaces;
    std::vector<void *> programObjects;  // released at the end of the test
};

std::string DescribeLedger(const emulator::Host &host);

}  // namespace testing_support
