// What the bitmap suites share: the host that the engine's callbacks are
// bound to, a fixture that checks references and GDI objects after every
// test, pictures and bitmaps made for a test, and pixels read back as 32-bit
// colours to compare with images built by the tests' own simple models.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "emulator/host_emulator.h"
#include "emulator/pixel_surface.h"
#include "sprite/blitter.h"
#include "sprite/control_canvas.h"
#include "sprite/offscreen_bitmap.h"
#include "tests/support/case_name.h"
#include "tests/support/colours.h"

namespace bitmap_test {

using emulator::Rgb;
using Image = std::unique_ptr<emulator::PixelSurface>;
using BitmapPtr = std::unique_ptr<kestrune::OffscreenBitmap>;
using CanvasPtr = std::unique_ptr<kestrune::ControlCanvas>;

using namespace testing_support::colours;

// The depths a surface gives its bitmaps (32 only to pictures; blank
// bitmaps asked for 32 are 24).
inline constexpr int kDepths[] = {8, 16, 24, 32};

using testing_support::CaseName;

// Prints a case by its name; a suite's unnamed namespace brings it in with a
// using-declaration.
using testing_support::PrintTo;

std::string DepthName(const testing::TestParamInfo<int> &info);

// Names a case of depth x row after both, "Depth8_Inside".
template <typename Row>
std::string DepthCaseName(const testing::TestParamInfo<std::tuple<int, Row>> &info) {
    return "Depth" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

// --- Images ---------------------------------------------------------------
Image NewImage(int width, int height, Rgb fill);
// Every pixel one of `colours`, drawn by a fixed pseudo-random sequence, so
// that a pixel put one place off shows up.
Image PatternImage(int width, int height, std::span<const Rgb> colours, uint32_t seed);
// A copy of `image`; the part of the rectangle outside it reads black.
Image Crop(const emulator::PixelSurface &image, int x, int y, int width, int height);
// Pixels of a bitmap handle as 32-bit colours (a one-bit bitmap: 1 white,
// 0 black); all black where there is no handle.
Image ReadBack(HBITMAP handle, int width, int height);
Image ReadPixels(const kestrune::OffscreenBitmap &bitmap);
Image ReadMask(const kestrune::OffscreenBitmap &bitmap);

// Success, or the step, the first differing pixel and the PNG files of
// both images written under the build folder.
testing::AssertionResult SameImage(const emulator::PixelSurface &actual,
                                   const emulator::PixelSurface &expected, const std::string &step);

// --- The host -------------------------------------------------------------
// The active host; the engine's host:: wrappers resolve through it.
emulator::Host &ActiveHost();
// Binds the engine's callbacks to the emulator and registers the test
// control; once per host.
void PrepareHost(emulator::Host &host);
inline constexpr char kTestControlName[] = "TestControl";

// A PaintTile handler as the engine calls it, painting its tile green, and
// the calls it has had since a test last set the count to 0.
void *GreenTileHandler();
extern int greenTileCalls;

// Live pictures that the plug-in side made itself (newPicture), the shared
// tile picture among them.
struct PluginPicture {
    void *picture;
    std::string name;  // the ledger's, with a serial number that no remade picture repeats
    int depth;
};
std::vector<PluginPicture> PluginPictures();

// Bitmaps and device contexts alive in the platform; none on Windows,
// where the test's own GDI calls go to the system uncounted.
struct GdiCounts {
    int bitmaps = 0;
    int deviceContexts = 0;
    bool operator==(const GdiCounts &) const = default;
};
inline void PrintTo(const GdiCounts &counts, std::ostream *out) {
    *out << counts.bitmaps << " bitmaps and " << counts.deviceContexts << " device contexts";
}
std::optional<GdiCounts> LiveGdiObjects();

// --- The fixture ------------------------------------------------------------
// Ends every test by checking that the plug-in side gave back every
// reference it took (the shared tile picture may stay), that the test caused
// no new ledger fault, and that every bitmap and device context it made is
// gone again, but for the GDI objects of a newly made shared tile picture.
class BitmapTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Program pictures, released at the end of the test.
    void *PictureOf(const emulator::PixelSurface &image);
    void *SolidPicture(int width, int height, Rgb colour);
    // A window of the program, released at the end of the test.
    void *NewWindow(int width, int height, Rgb background);
    // A test control in the window, closed at the end of the test.
    void *NewControl(void *window, HostRect bounds);

    BitmapPtr FromPicture(void *picture, int depth, bool withMask);
    BitmapPtr FromImage(const emulator::PixelSurface &image, int depth, bool withMask);
    BitmapPtr Blank(int width, int height, int depth);
    // A bitmap without mask, filled with one colour.
    BitmapPtr Solid(int width, int height, int depth, Rgb colour);

    // Faults since SetUp and references the plug-in side still holds (but
    // for the shared tile picture); "" when all is well.
    std::string ReferencesLeftOver() const;
    // The same, and GDI objects alive beyond those at SetUp and those of a
    // newly made shared tile picture; only once the test's objects are gone.
    std::string LeftOver() const;

    emulator::Host &host = ActiveHost();
    kestrune::Blitter blitter;
    std::vector<void *> programObjects;
    std::vector<void *> controls;

  private:
    size_t faultsAtStart_ = 0;
    size_t pluginPicturesAtStart_ = 0;
    std::optional<GdiCounts> gdiAtStart_;
};

}  // namespace bitmap_test
