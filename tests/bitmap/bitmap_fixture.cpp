/*
 * Makes the pictures, windows, controls and bitmaps the bitmap suites work on, turns bitmaps back
 * into 32-bit images, and checks after each test that nothing is left behind. A test image travels
 * from NewImage or PatternImage through PictureOf and FromPicture into an engine bitmap, and
 * ReadPixels or ReadMask brings the result back for SameImage. SetUp records how many faults,
 * plug-in pictures and GDI objects exist; TearDown releases what the helpers listed in controls
 * and programObjects and compares against those baselines. PrepareHost has to run on a host before
 * tests ask it for controls.
 */
#include "tests/bitmap/bitmap_fixture.h"

#include <sstream>

#include "emulator/host_impl.h"
#include "emulator/platform_control.h"
#include "host/host_callbacks.h"
#include "platform/win32.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/image_compare.h"

#if !defined(_WIN32)
#include "platform/stand_in_control.h"
#endif

namespace bitmap_test {

namespace {

// A control class without behaviour: the canvas needs only a control's
// bounds and its window's graphics.
ControlDefinition testControlRecord = [] {
    // Fields not set here keep their defaults. The record is static because PrepareHost registers
    // its address, which stays valid for the whole run.
    ControlDefinition record{};
    record.name = kTestControlName;
    record.dataSize = 8;
    return record;
}();

void PaintGreen(void *, void *graphics, int32_t, int32_t) {
    ++greenTileCalls;
    ActiveHost().GraphicsSurface(graphics).Fill(kGreen);
}

}  // namespace

// SetUp does not reset this, so a test that counts calls sets it to 0 first.
int greenTileCalls = 0;

void *GreenTileHandler() {
    return reinterpret_cast<void *>(&PaintGreen);
}

std::string DepthName(const testing::TestParamInfo<int> &info) {
    return "Depth" + std::to_string(info.param);
}

Image NewImage(int width, int height, Rgb fill) {
    return std::make_unique<emulator::PixelSurface>(width, height, fill);
}

// The same size, colours and seed give the same image again; `colours` must not be empty, since
// its size is the divisor below.
Image PatternImage(int width, int height, std::span<const Rgb> colours, uint32_t seed) {
    Image image = NewImage(width, height, kBlack);
    uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The lowest bit of state merely alternates from step to step, so the index comes from
            // the upper 16 bits, which repeat far later.
            image->SetPixel(x, y, colours[(state >> 16) % colours.size()]);
        }
    }
    return image;
}

Image Crop(const emulator::PixelSurface &image, int x, int y, int width, int height) {
    Image part = NewImage(width, height, kBlack);
    // Placing the image at (-x, -y) brings its pixel (x, y) to (0, 0): with x = 10, column 10
    // becomes column 0.
    part->CopyFrom(image, -x, -y);
    return part;
}

Image ReadBack(HBITMAP handle, int width, int height) {
    Image image = NewImage(width, height, kBlack);
    testing_support::SelectedDc dc(handle);
    // GDI refuses a bitmap that is already selected into another device context, so an all-black
    // result can mean a failed selection as well as black pixels.
    if (dc.selected()) BitBlt(image->dc(), 0, 0, width, height, dc.get(), 0, 0, SRCCOPY);
    return image;
}

Image ReadPixels(const kestrune::OffscreenBitmap &bitmap) {
    return ReadBack(bitmap.pixels, bitmap.width, bitmap.height);
}

Image ReadMask(const kestrune::OffscreenBitmap &bitmap) {
    return ReadBack(bitmap.mask, bitmap.width, bitmap.height);
}

testing::AssertionResult SameImage(const emulator::PixelSurface &actual,
                                   const emulator::PixelSurface &expected,
                                   const std::string &step) {
    std::string difference = testing_support::CompareImages(actual, expected, step);
    if (difference.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << difference;
}

emulator::Host &ActiveHost() {
    emulator::Host *host = emulator::Host::Active();
    if (host == nullptr) {
        ADD_FAILURE() << "no active host: the suite's environment or test makes one";
        // ADD_FAILURE only records the failure and a reference cannot be null, so the run stops
        // here. BitmapTest calls this while its members are initialised, so a host made in SetUp
        // would come too late.
        std::abort();
    }
    return *host;
}

void PrepareHost(emulator::Host &host) {
    host::SetResolver(&emulator::Host::Impl::Resolve);
    host.impl().RegisterControlRecord(&testControlRecord);
}

std::vector<PluginPicture> PluginPictures() {
    emulator::Host &host = ActiveHost();
    std::vector<PluginPicture> found;
    for (auto &[picture, entry] : host.impl().pictures) {
        const emulator::LedgerEntry *ledgerEntry = host.ledger().Find(picture);
        if (ledgerEntry != nullptr && ledgerEntry->madeByPlugin) {
            found.push_back({picture, ledgerEntry->name, entry.depth});
        }
    }
    return found;
}

std::optional<GdiCounts> LiveGdiObjects() {
#if defined(_WIN32)
    return std::nullopt;
#else
    return GdiCounts{StandInLiveBitmaps(), StandInLiveDeviceContexts()};
#endif
}

void BitmapTest::SetUp() {
    host.ClearDebugOutput();
    emulator::platform_control::ClearFailures();
    // Faults before this index belong to earlier work; ReferencesLeftOver reports from here on.
    faultsAtStart_ = host.ledger().Faults().size();
    pluginPicturesAtStart_ = PluginPictures().size();
    gdiAtStart_ = LiveGdiObjects();
}

// Failures set by the test are cleared first, so that they cannot disturb the cleanup. Controls
// close before the windows they sit in are released, and the check comes last. Bitmaps and
// canvases local to the test body are already destroyed by now.
void BitmapTest::TearDown() {
    emulator::platform_control::ClearFailures();
    for (void *control : controls) host.CloseControl(control);
    controls.clear();
    for (void *object : programObjects) host.Release(object);
    programObjects.clear();
    EXPECT_EQ(LeftOver(), "");
}

std::string BitmapTest::ReferencesLeftOver() const {
    std::ostringstream out;
    const std::vector<std::string> &faults = host.ledger().Faults();
    for (size_t i = faultsAtStart_; i < faults.size(); ++i) out << faults[i] << "\n";
    // The report begins with every fault so far; the rest is about what the
    // plug-in side still holds.
    std::istringstream report(host.LedgerReport({.sharedTilePicture = true}));
    std::string line;
    for (size_t i = 0; std::getline(report, line); ++i) {
        if (i >= faults.size()) out << line << "\n";
    }
    return out.str();
}

std::string BitmapTest::LeftOver() const {
    std::ostringstream out;
    out << ReferencesLeftOver();
    std::optional<GdiCounts> now = LiveGdiObjects();
    if (now && gdiAtStart_) {
        // Each host picture lives on one bitmap with its own device context.
        const int newPictures =
            static_cast<int>(PluginPictures().size()) - static_cast<int>(pluginPicturesAtStart_);
        // With 5 bitmaps and 2 device contexts at the start and one new plug-in picture, 6 and 3
        // are expected. The counts become int before subtracting because the difference can be
        // negative.
        const GdiCounts expected{gdiAtStart_->bitmaps + newPictures,
                                 gdiAtStart_->deviceContexts + newPictures};
        if (!(*now == expected)) {
            out << "GDI objects: " << now->bitmaps << " bitmaps and " << now->deviceContexts
                << " device contexts live, " << expected.bitmaps << " and "
                << expected.deviceContexts << " expected\n";
        }
    }
    return out.str();
}

// The pixels are copied, so `image` may be a temporary, as in SolidPicture. The fixture releases
// the picture, so a test must not release it too.
void *BitmapTest::PictureOf(const emulator::PixelSurface &image) {
    void *picture = host.NewPicture(image.width(), image.height());
    host.PictureSurface(picture).CopyFrom(image, 0, 0);
    programObjects.push_back(picture);
    return picture;
}

void *BitmapTest::SolidPicture(int width, int height, Rgb colour) {
    return PictureOf(*NewImage(width, height, colour));
}

void *BitmapTest::NewWindow(int width, int height, Rgb background) {
    void *window = host.NewWindow(width, height, background);
    programObjects.push_back(window);
    return window;
}

void *BitmapTest::NewControl(void *window, HostRect bounds) {
    void *control = host.NewControl(kTestControlName, window, bounds);
    // A null control is returned but not listed, so that TearDown closes only controls that exist.
    if (control != nullptr) controls.push_back(control);
    return control;
}

BitmapPtr BitmapTest::FromPicture(void *picture, int depth, bool withMask) {
    // The unique_ptr takes ownership of the bitmap; a null result becomes an empty pointer for the
    // test to assert on.
    return BitmapPtr(blitter.MakeBitmapFromPicture(picture, static_cast<int16_t>(depth), withMask));
}

BitmapPtr BitmapTest::FromImage(const emulator::PixelSurface &image, int depth, bool withMask) {
    return FromPicture(PictureOf(image), depth, withMask);
}

BitmapPtr BitmapTest::Blank(int width, int height, int depth) {
    return BitmapPtr(blitter.MakeBlankBitmap(
        static_cast<int16_t>(width), static_cast<int16_t>(height), static_cast<int16_t>(depth)));
}

BitmapPtr BitmapTest::Solid(int width, int height, int depth, Rgb colour) {
    return FromPicture(SolidPicture(width, height, colour), depth, false);
}

}  // namespace bitmap_test
