/*
 * Writes made-up frame sequences through GifWriter to a temporary file, reads the file back and
 * compares size, loop flag, delays and pixels with what went in. Small builders make the pictures
 * as 0xRRGGBB pixels, row by row, and a table of cases strings them into sequences. A writer is
 * opened, given its frames in order and closed before anything reads the file. Each reader that
 * GifReaders() lists is run on the same file, so a fault that one of them forgives can still show
 * in another.
 */
#include "player/gif_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/player/case_name.h"
#include "tests/player/frame_compare.h"
#include "tests/player/gif_frames.h"

namespace player {
namespace {

// The builders index rows by kWidth, and AddFrame gets a bare pointer with no length, so a frame
// must hold exactly as many pixels as the size given to Open.
constexpr int kWidth = 40, kHeight = 30;

using Frame = std::vector<uint32_t>;

// 100 colours, none of them the fixed palette's.
Frame Gradient() {
    Frame frame(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Tiles of 4 by 3 pixels share a colour, 10 across and 10 down. Red runs from 3 to 9 *
            // 25 + 3 = 228 and green from 7 to 232, so neither spills into the next channel.
            frame[y * kWidth + x] =
                static_cast<uint32_t>(x / 4 * 25 + 3) << 16 | (y / 3 * 25 + 7) << 8 | 0x61;
        }
    }
    return frame;
}

// The scroller's grass, and its shadow: a fixed 216-colour cube shows both
// as (51, 153, 51).
Frame Grass() {
    Frame frame(kWidth * kHeight, 0x348030);
    // The two greens are one level apart, 0x80 against 0x7f, in every third pixel of the top row.
    for (int x = 0; x < kWidth; x += 3) frame[x] = 0x347f30;
    return frame;
}

// Takes the frame by value, so the caller's picture stays as it was. The block is cut off at the
// right and bottom edges only; left and top must not be negative.
Frame WithBlock(Frame frame, int left, int top, int size, uint32_t colour) {
    for (int y = top; y < top + size && y < kHeight; ++y) {
        for (int x = left; x < left + size && x < kWidth; ++x) frame[y * kWidth + x] = colour;
    }
    return frame;
}

// Pixels that repeat no pair of palette indices for long: nearly a code a
// pixel, so that the codes widen within one small frame.
Frame Noise(uint32_t seed, int width = kWidth, int height = kHeight) {
    Frame frame(static_cast<size_t>(width) * height);
    for (uint32_t &pixel : frame) {
        // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same picture on
        // every platform. The low bits of such a generator repeat after short periods, hence the
        // shift that keeps the upper 24.
        seed = seed * 1664525u + 1013904223u;
        pixel = seed >> 8;
    }
    return frame;
}

// Does no clipping, unlike WithBlock: x and y must lie inside the frame.
Frame WithPixel(Frame frame, int x, int y, uint32_t colour) {
    frame[y * kWidth + x] = colour;
    return frame;
}

void ExpectShownAsIs(const Frame &read, const Frame &written) {
    EXPECT_EQ(player_testing::ShownDifference(read, written), "");
}

struct GifCase {
    const char *name;
    // A function and not the pictures themselves, so that frames are built only when their case
    // runs.
    std::function<std::vector<Frame>()> frames;
};

class GifWriterFrames : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifWriterFrames, ReadBackAsTheFrames) {
    const GifCase &c = GetParam();
    std::vector<Frame> frames = c.frames();
    std::string path = (std::filesystem::path(::testing::TempDir()) /
                        (std::string("gif_writer_") + c.name + ".gif"))
                           .string();
    GifWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, kWidth, kHeight, &error)) << error;
    for (size_t i = 0; i < frames.size(); ++i) {
        // The delays count up from 3, so one that is lost, swapped or added to its neighbour is
        // noticed when they are read back.
        ASSERT_TRUE(writer.AddFrame(frames[i].data(), 3 + static_cast<int>(i), &error)) << error;
    }
    ASSERT_TRUE(writer.Close(&error)) << error;

    for (const player_testing::NamedGifReader &reader : player_testing::GifReaders()) {
        SCOPED_TRACE(reader.name);
        std::optional<player_testing::DecodedGif> gif = reader.read(path, &error);
        ASSERT_TRUE(gif) << error;
        EXPECT_EQ(gif->width, kWidth);
        EXPECT_EQ(gif->height, kHeight);
        EXPECT_TRUE(gif->loopsForever);
        // Fatal, because the loop below indexes the read delays and frames by the written count.
        ASSERT_EQ(gif->frames.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(gif->delays[i], 3 + static_cast<int>(i)) << "frame " << i;
            SCOPED_TRACE("frame " + std::to_string(i));
            ExpectShownAsIs(gif->frames[i], frames[i]);
        }
    }
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, GifWriterFrames,
    ::testing::Values(
        GifCase{"one_frame", [] { return std::vector<Frame>{Gradient()}; }},
        GifCase{"grass_keeps_its_colours",
                [] {
                    return std::vector<Frame>{Grass(), WithBlock(Grass(), 4, 4, 6, 0x3a2a1a)};
                }},
        GifCase{"still_frames_keep_their_time",
                [] {
                    // Nothing changes between these, yet three frames with delays 3, 4 and 5 have
                    // to come back.
                    return std::vector<Frame>{Gradient(), Gradient(), Gradient()};
                }},
        GifCase{"block_moves_and_leaves_the_backdrop",
                [] {
                    // The first move overlaps itself: columns 6 to 9 of rows 4 to 9 are covered
                    // both times, and the rest of the old block must show the gradient again. The
                    // last move shares no pixel with the one before.
                    return std::vector<Frame>{WithBlock(Gradient(), 2, 2, 8, 0xFF0000),
                                              WithBlock(Gradient(), 6, 4, 8, 0xFF0000),
                                              WithBlock(Gradient(), 30, 20, 8, 0x0000FF)};
                }},
        GifCase{"only_the_last_pixel_changes",
                [] {
                    // The whole change is one pixel at (39, 29), the far end of both ranges.
                    return std::vector<Frame>{Gradient(),
                                              WithPixel(Gradient(), kWidth - 1, kHeight - 1, 0)};
                }},
        GifCase{"only_the_first_pixel_changes",
                [] {
                    return std::vector<Frame>{Gradient(), WithPixel(Gradient(), 0, 0, 0xFFFFFF)};
                }},
        GifCase{"change_back_to_an_earlier_frame",
                [] {
                    // A block of 40 from the corner is clipped to 40 by 30, so the middle frame is
                    // black all over and the third has to bring back every pixel.
                    return std::vector<Frame>{Gradient(), WithBlock(Gradient(), 0, 0, 40, 0),
                                              Gradient()};
                }},
        GifCase{"noise_widens_the_codes",
                [] {
                    return std::vector<Frame>{Noise(1), Noise(2)};
                }},
        GifCase{"noise_settles_on_one_colour",
                [] {
                    return std::vector<Frame>{Noise(3), Frame(kWidth * kHeight, 0x336699)};
                }}),
    player_testing::CaseName());

// 160 x 120 pixels of noise need about 18,000 codes: the string table fills
// and starts over several times within the one image.
TEST(GifWriter, ImageLargerThanOneStringTable) {
    constexpr int kBigWidth = 160, kBigHeight = 120;
    // GIF codes are at most 12 bits wide, so one table has room for 4,096 of them; 18,000 codes go
    // through more than four.
    Frame noise = Noise(7, kBigWidth, kBigHeight);
    std::string path =
        (std::filesystem::path(::testing::TempDir()) / "gif_writer_string_tables.gif").string();
    GifWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, kBigWidth, kBigHeight, &error)) << error;
    ASSERT_TRUE(writer.AddFrame(noise.data(), 5, &error)) << error;
    ASSERT_TRUE(writer.Close(&error)) << error;
    for (const player_testing::NamedGifReader &reader : player_testing::GifReaders()) {
        SCOPED_TRACE(reader.name);
        std::optional<player_testing::DecodedGif> gif = reader.read(path, &error);
        ASSERT_TRUE(gif) << error;
        ASSERT_EQ(gif->frames.size(), 1u);
        ExpectShownAsIs(gif->frames[0], noise);
    }
    std::filesystem::remove(path);
}

TEST(GifWriter, RefusesAFileItCannotMake) {
    GifWriter writer;
    std::string error;
    // The folder is missing, so Open itself must fail, and its message must name the path that was
    // asked for.
    EXPECT_FALSE(writer.Open("/nonexistent-folder/x.gif", kWidth, kHeight, &error));
    EXPECT_NE(error.find("/nonexistent-folder/x.gif"), std::string::npos) << error;
}

}  // namespace
}  // namespace player
