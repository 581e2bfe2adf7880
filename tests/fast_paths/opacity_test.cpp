// The mask read a word at a time against the mask read through a device
// context per pixel: the opacity rows answer as IsOpaque does for every
// pixel of pictures at every depth (white and the colours that round to it
// or not), and SpritesCollide answers the same by both paths for a table of
// named placements and for seeded random pairs, wrap-around at 32,767 and
// bitmaps without a mask included.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "emulator/platform_control.h"
#include "sprite/blitter.h"
#include "sprite/collision.h"
#include "sprite/sprite_data.h"
#include "tests/fast_paths/linked_engine.h"
#include "tests/support/case_name.h"

namespace fast_paths_test {
namespace {

using BitmapPtr = std::unique_ptr<kestrune::OffscreenBitmap>;

// The parameter is the bitmap depth. Bitmaps are locals of the test bodies, so they are gone
// before TearDown releases the pictures they were made from.
class Opacity : public ::testing::TestWithParam<int> {
  protected:
    void TearDown() override {
        for (void *picture : pictures) EngineHost().Release(picture);
    }

    // The caller owns the bitmap; the picture stays with the fixture until TearDown. One generator
    // serves the size, the picture and the next round, so an added draw changes the rounds that
    // follow.
    BitmapPtr Masked(std::mt19937 &random, int width, int height, double whiteShare, int depth) {
        void *picture = RandomPicture(random, width, height, whiteShare);
        pictures.push_back(picture);
        return BitmapPtr(blitter.MakeBitmapFromPicture(picture, static_cast<int16_t>(depth), true));
    }

    kestrune::Blitter blitter;
    std::vector<void *> pictures;
};

TEST_P(Opacity, RowsAnswerAsTheMaskDoes) {
    const int depth = GetParam();
    std::mt19937 random(9000 + depth);
    for (int round = 0; round < 30; ++round) {
        // Widths from 1 to 150 and heights from 1 to 20 make rows end at many different places
        // within a word, including rows of a single pixel.
        const int width = 1 + static_cast<int>(random() % 150);
        const int height = 1 + static_cast<int>(random() % 20);
        BitmapPtr bitmap = Masked(random, width, height, 0.5, depth);
        // The loop below reads words from these rows, so a bitmap without them must stop the test
        // here.
        ASSERT_FALSE(bitmap->opacity.empty());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The lowest bit of the word answers for pixel x itself. Asking at each x also
                // makes the read start at each offset in the row, not just at word boundaries.
                const bool rows = (bitmap->opacity.WordAt(x, y) & 1) != 0;
                ASSERT_EQ(rows, bitmap->IsOpaque(static_cast<int16_t>(x), static_cast<int16_t>(y)))
                    << "depth " << depth << ", " << width << " x " << height << " at (" << x << ", "
                    << y << ")";
            }
        }
    }
}

// Only a masked 32-bit bitmap is packed, for the 24-bit buffer it is drawn
// onto: each pixel's three bytes as stored, transparent ones blackened, and
// a keep byte of 0xFF per transparent byte, 0 per opaque one.
TEST_P(Opacity, PackedPixelsAreTheStoredBytesAndTheMaskAsBytes) {
    const int depth = GetParam();
    std::mt19937 random(9200 + depth);
    for (int round = 0; round < 10; ++round) {
        const int width = 1 + static_cast<int>(random() % 70);
        const int height = 1 + static_cast<int>(random() % 20);
        BitmapPtr bitmap = Masked(random, width, height, 0.5, depth);
        // At the other depths the round only checks that nothing was packed; the byte comparison
        // below assumes four stored bytes per pixel.
        if (depth != 32) {
            EXPECT_TRUE(bitmap->packed.empty()) << "depth " << depth;
            continue;
        }
        ASSERT_FALSE(bitmap->packed.empty());
        for (int y = 0; y < height; ++y) {
            const uint8_t *pixel = bitmap->bits + static_cast<ptrdiff_t>(y) * bitmap->rowBytes;
            for (int x = 0; x < width; ++x, pixel += 4) {
                const bool opaque =
                    bitmap->IsOpaque(static_cast<int16_t>(x), static_cast<int16_t>(y));
                for (int c = 0; c < 3; ++c) {
                    // Stored pixels are 4 bytes apart and packed ones 3. For x = 5 and c = 2,
                    // packed byte 17 is compared with stored byte 22 of the row; the fourth stored
                    // byte is not compared.
                    const size_t at = 3 * static_cast<size_t>(x) + static_cast<size_t>(c);
                    ASSERT_EQ(bitmap->packed.ColourRow(y)[at], pixel[c])
                        << "(" << x << ", " << y << ")";
                    ASSERT_EQ(bitmap->packed.KeepRow(y)[at], opaque ? 0x00 : 0xFF)
                        << "(" << x << ", " << y << ")";
                    // The colour comparison above would also pass if both sides kept a transparent
                    // pixel's colour, so the stored byte is held to zero separately.
                    if (!opaque) {
                        ASSERT_EQ(pixel[c], 0) << "transparent pixels are blackened";
                    }
                }
            }
        }
    }
}

TEST_P(Opacity, NoRowsWithoutAMask) {
    const int depth = GetParam();
    std::mt19937 random(9100 + depth);
    void *picture = RandomPicture(random, 20, 10, 0.5);
    // Both bitmaps below are made from this one picture, so the mask request and the injected
    // refusal are what differ between them.
    pictures.push_back(picture);
    BitmapPtr plain(blitter.MakeBitmapFromPicture(picture, static_cast<int16_t>(depth), false));
    EXPECT_TRUE(plain->opacity.empty());
    // A refused mask leaves the bitmap as drawn and without rows as well.
    emulator::platform_control::InjectFailure(
        emulator::platform_control::RefusableCall::CreateBitmap, 2, false);
    BitmapPtr refused(blitter.MakeBitmapFromPicture(picture, static_cast<int16_t>(depth), true));
    // Cleared before the checks, so that the injected failure cannot reach a later test in the
    // same process.
    emulator::platform_control::ClearFailures();
    EXPECT_EQ(refused->mask, nullptr);
    EXPECT_TRUE(refused->opacity.empty());
    EXPECT_TRUE(plain->packed.empty());
    EXPECT_TRUE(refused->packed.empty());
}

INSTANTIATE_TEST_SUITE_P(Depths, Opacity, ::testing::Values(8, 16, 24, 32),
                         [](const auto &tested) { return "Depth" + std::to_string(tested.param); });

// --- SpritesCollide by both paths ---------------------------------------------

// What stands where in a named placement: b against a, and which pictures.
enum class Picture { Disc, AllWhite, AllOpaque, Unmasked };

// Positions are 32 bits wide so that a row can name places beyond the 16-bit range. The name
// becomes part of the gtest name, so it must be unique and hold no spaces or punctuation.
struct PlacementCase {
    const char *name;
    int32_t ax, ay;
    int32_t bx, by;
    Picture a, b;
};

using testing_support::PrintTo;

// No row states an expected answer: the plain path supplies it. EdgeToEdge puts b at 100 + 32 =
// 132, just past a's last column, 131. CornersOnlyWhite overlaps by 6 x 6 pixels, yet none is
// coloured in both discs. Cut to 16 bits, 65546 + 5 is 15, five to the right of a at 10, and
// -32770 is 32766, six to the right of 32760. In RightEdgeWrapsPast32767 a's right edge is 32750 +
// 32 = 32782.
const PlacementCase kPlacements[] = {
    {"Overlapping", 100, 100, 112, 109, Picture::Disc, Picture::Disc},
    {"EdgeToEdge", 100, 100, 132, 100, Picture::Disc, Picture::Disc},
    {"CornersOnlyWhite", 100, 100, 126, 126, Picture::Disc, Picture::Disc},
    {"OverAllWhite", 100, 100, 100, 100, Picture::Disc, Picture::AllWhite},
    {"UnmaskedOverDiscCorner", 100, 100, 129, 129, Picture::Unmasked, Picture::Disc},
    {"UnmaskedPair", 0, 0, 31, 31, Picture::Unmasked, Picture::Unmasked},
    {"OnePixelOverlap", 0, 0, 31, 31, Picture::AllOpaque, Picture::AllOpaque},
    {"NegativePositions", -20, -20, -5, -30, Picture::Disc, Picture::Disc},
    {"WrappedXAsTen", 10, 0, 65546 + 5, 0, Picture::Disc, Picture::Disc},
    {"AcrossTheWrap", 32760, 0, -32770, 4, Picture::Disc, Picture::AllOpaque},
    {"RightEdgeWrapsPast32767", 32750, 50, 32760, 55, Picture::AllOpaque, Picture::Disc},
    {"FarApart", 0, 0, 5000, 5000, Picture::Disc, Picture::Disc},
};

// Every row of the pixel test.
const std::vector<PathsCase> kMaskTests = CasesOf({kestrune::Step::MasksMeet}, false);

// Holds four 32 x 32 bitmaps and compares SpritesCollide on the plain path with each row of the
// pixel test. The sprites are bare structures on the stack, so no control or window is needed.
class Collide : public ::testing::Test {
  protected:
    void SetUp() override {
        // If the look-up returned another row, the comparisons would test that one under this
        // case's name. A failure here keeps the test body from running.
        for (const PathsCase &paths : kMaskTests) ASSERT_TRUE(TableChooses(paths));
        emulator::Host &host = EngineHost();
        auto make = [&](auto paint, bool masked) {
            void *picture = host.NewPicture(32, 32);
            emulator::PixelSurface &pixels = host.PictureSurface(picture);
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) pixels.SetPixel(x, y, paint(x, y));
            }
            pictures.push_back(picture);
            return BitmapPtr(blitter.MakeBitmapFromPicture(picture, 32, masked));
        };
        auto disc = [](int x, int y) {
            // Doubled coordinates put the centre between pixels 15 and 16 without fractions; 961
            // is 31 squared. Pixel (0, 15) gives 961 + 1 and stays white, while (1, 15) gives 841
            // + 1 and is coloured, so the disc never touches the picture's border.
            const int dx = 2 * x - 31, dy = 2 * y - 31;
            return dx * dx + dy * dy <= 961 ? emulator::Rgb{200, 30, 30}
                                            : emulator::Rgb{255, 255, 255};
        };
        // The indexes must follow the order of the Picture enumerators, because BitmapOf casts one
        // to the other.
        bitmaps[0] = make(disc, true);
        bitmaps[1] = make([](int, int) { return emulator::Rgb{255, 255, 255}; }, true);
        bitmaps[2] = make([](int, int) { return emulator::Rgb{0, 0, 0}; }, true);
        bitmaps[3] = make(disc, false);
    }
    void TearDown() override {
        for (void *picture : pictures) EngineHost().Release(picture);
    }

    // The pointer is borrowed: the fixture keeps the bitmap.
    kestrune::OffscreenBitmap *BitmapOf(Picture picture) {
        return bitmaps[static_cast<int>(picture)].get();
    }

    // Both answers for sprites standing at (ax, ay) and (bx, by).
    void ExpectSameAnswer(int32_t ax, int32_t ay, kestrune::OffscreenBitmap *bitmapA, int32_t bx,
                          int32_t by, kestrune::OffscreenBitmap *bitmapB, const std::string &what) {
        kestrune::SpriteData a{};
        kestrune::SpriteData b{};
        // Position and bitmap are filled in; the other fields stay zero from the initialisers
        // above.
        a.x = ax, a.y = ay, a.bitmap = bitmapA;
        b.x = bx, b.y = by, b.bitmap = bitmapB;
        bool plain[2];
        {
            // This scope has to close before the loop opens its own, since a RunningPaths that
            // ends puts the engine back on the fast paths.
            RunningPaths using_(nullptr);
            plain[0] = kestrune::SpritesCollide(&a, &b);
            // Each order of the arguments has its own reference, so the test does not assume that
            // swapping the sprites keeps the answer.
            plain[1] = kestrune::SpritesCollide(&b, &a);
        }
        for (const PathsCase &paths : kMaskTests) {
            RunningPaths using_(&paths);
            EXPECT_EQ(kestrune::SpritesCollide(&a, &b), plain[0]) << paths.name << ", " << what;
            EXPECT_EQ(kestrune::SpritesCollide(&b, &a), plain[1])
                << paths.name << ", " << what << ", the other way round";
        }
    }

    kestrune::Blitter blitter;
    std::vector<void *> pictures;
    // Declared after the blitter, so the bitmaps are destroyed before it.
    BitmapPtr bitmaps[4];
};

// The parameter is added in a derived class so that the random test can use Collide without one.
class NamedPlacement : public Collide, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(NamedPlacement, AnswersAsThePixelByPixelTest) {
    const PlacementCase &row = GetParam();
    ExpectSameAnswer(row.ax, row.ay, BitmapOf(row.a), row.bx, row.by, BitmapOf(row.b), row.name);
}

INSTANTIATE_TEST_SUITE_P(Table, NamedPlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto &tested) { return std::string(tested.param.name); });

TEST_F(Collide, RandomPairsAnswerAsThePixelByPixelTest) {
    std::mt19937 random(4242);
    // Each origin serves 1,000 of the 4,000 rounds: plain ground, both ends of the 16-bit range,
    // and 65536, which is 0 once cut to 16 bits. Only x is shifted; y stays near zero.
    const int32_t origins[] = {0, 32760, -32768, 65536};
    for (int round = 0; round < 4000; ++round) {
        const int32_t origin = origins[round % 4];
        const int32_t ax = origin + static_cast<int32_t>(random() % 60) - 30;
        const int32_t ay = static_cast<int32_t>(random() % 60) - 30;
        // The offset runs from -40 to 39 and the pictures are 32 wide, so 63 of the 80 offsets
        // overlap on an axis. Near misses therefore occur along with overlaps.
        const int32_t bx = ax + static_cast<int32_t>(random() % 80) - 40;
        const int32_t by = ay + static_cast<int32_t>(random() % 80) - 40;
        kestrune::OffscreenBitmap *a = bitmaps[random() % 4].get();
        kestrune::OffscreenBitmap *b = bitmaps[random() % 4].get();
        ExpectSameAnswer(ax, ay, a, bx, by, b,
                         "round " + std::to_string(round) + ": (" + std::to_string(ax) + ", " +
                             std::to_string(ay) + ") and (" + std::to_string(bx) + ", " +
                             std::to_string(by) + ")");
        // Stops after the first round that fails, whose message carries the positions; later
        // rounds would only add to the output.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace fast_paths_test
