// The platform refusing device contexts, bitmaps and pixel storage: the
// exact debugger line of each refused context, the operation going on
// without effect, a mask that is either whole or absent, and the pieces of
// a tiled fill counted by the lines their refused contexts write.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <tuple>

#include "emulator/platform_control.h"
#include "tests/bitmap/bitmap_fixture.h"

namespace bitmap_test {
namespace {

using bitmap_test::PrintTo;

using emulator::platform_control::InjectFailure;
using emulator::platform_control::RefusableCall;

constexpr Rgb kColours[] = {kBlack, kRed, kGreen, kBlue, kYellow, kMagenta};

int Occurrences(std::string_view text, std::string_view line) {
    int count = 0;
    for (size_t at = text.find(line); at != std::string_view::npos;
         at = text.find(line, at + line.size())) {
        ++count;
    }
    return count;
}

// --- One refused device context per operation -------------------------------

// What the operations work on, made before any refusal is injected (the
// host's own pictures and windows open device contexts as well).
struct Scene {
    kestrune::Blitter *blitter;
    kestrune::OffscreenBitmap *source;  // a pattern without mask
    kestrune::OffscreenBitmap *sprite;  // white with an opaque centre, masked
    kestrune::OffscreenBitmap *target;  // red
    kestrune::OffscreenBitmap *tiles;   // its depth's shared tile picture exists
    kestrune::ControlCanvas *canvas;
    void *picture;
    BitmapPtr *made;  // what a making operation made
};

struct DiagnosticCase {
    const char *name;
    int refusedContext;  // the nth CreateCompatibleDC of the operation
    const char *output;  // the debugger output, exactly
    std::function<void(const Scene &)> run;
    bool targetUnchanged;  // the red bitmap and the window still as they were
    int paintTileEvents = 0;
};

const DiagnosticCase diagnosticCases[] = {
    {"CopySourceContext", 1, "srcDC is nil",
     [](const Scene &s) { s.blitter->MaskedBlit(s.source, 0, 0, 32, 32, s.target, 0, 0); }, true},
    {"CopyDestinationContext", 2, "destDC is nil",
     [](const Scene &s) { s.blitter->MaskedBlit(s.source, 0, 0, 32, 32, s.target, 0, 0); }, true},
    // The OR of the second transfer still runs; only the line is the point.
    {"MaskTransferSourceContext", 1, "srcDC is nil",
     [](const Scene &s) { s.blitter->MaskedBlit(s.sprite, 0, 0, 32, 32, s.target, 0, 0); }, false},
    // A masked copy opens one source context, for the mask and then the
    // pixels, and one destination context for both transfers.
    {"PixelTransferDestinationContext", 2, "destDC is nil",
     [](const Scene &s) { s.blitter->MaskedBlit(s.sprite, 0, 0, 32, 32, s.target, 0, 0); }, false},
    {"MaskedCopyOpensTwoContexts", 3, "",
     [](const Scene &s) { s.blitter->MaskedBlit(s.sprite, 0, 0, 32, 32, s.target, 0, 0); }, false},
    {"TiledPieceSourceContext", 1, "srcDC is nil",
     [](const Scene &s) { s.blitter->TiledBlit(s.source, 0, 0, 32, 32, s.target, 0, 0); }, true},
    {"PictureDrawingContext", 1, "destDC is nil",
     [](const Scene &s) { s.made->reset(s.blitter->MakeBitmapFromPicture(s.picture, 16, false)); },
     true},
    {"ScrollContext", 1, "srcDC is nil", [](const Scene &s) { s.target->ScrollInPlace(5, 5); },
     true},
    {"IsOpaqueContext", 1, "srcDC is nil",
     [](const Scene &s) { EXPECT_TRUE(s.sprite->IsOpaque(0, 0)) << "unreadable counts as opaque"; },
     true},
    {"CanvasSourceContext", 1, "srcDC is nil",
     [](const Scene &s) { s.blitter->BlitToCanvas(s.source, 0, 0, 32, 32, s.canvas, 0, 0); }, true},
    {"TileCopyContext", 1, "selfDC is nil\n",
     [](const Scene &s) { s.tiles->RenderTile(GreenTileHandler(), nullptr, 0, 0, 0, 0); }, true, 1},
    {"TileDrawBackContext", 2, "selfDC is nil\n",
     [](const Scene &s) { s.tiles->RenderTile(GreenTileHandler(), nullptr, 0, 0, 0, 0); }, true, 1},
};

class RefusedContext : public BitmapTest, public testing::WithParamInterface<DiagnosticCase> {};

TEST_P(RefusedContext, WritesItsLineAndGoesOn) {
    const DiagnosticCase &row = GetParam();
    Image pattern = PatternImage(32, 32, kColours, 41);
    Image framed = NewImage(32, 32, kWhite);
    framed->FillRect(8, 8, 16, 16, kBlue);
    BitmapPtr source = FromImage(*pattern, 16, false);
    BitmapPtr sprite = FromImage(*framed, 16, true);
    BitmapPtr target = Solid(48, 40, 16, kRed);
    BitmapPtr tiles = Solid(64, 64, 16, kRed);
    void *picture = PictureOf(*pattern);
    void *window = NewWindow(80, 60, kWhite);
    CanvasPtr canvas(blitter.MakeCanvas(NewControl(window, HostRect{5, 5, 45, 45})));
    greenTileCalls = 0;
    // The tile bitmap's depth gets its shared picture now, not inside the
    // operation, whose device contexts are then the only ones counted.
    {
        BitmapPtr warm = Blank(64, 64, 16);
        warm->RenderTile(GreenTileHandler(), nullptr, 0, 0, 0, 0);
    }
    BitmapPtr made;
    host.ClearDebugOutput();
    const int callsBefore = greenTileCalls;

    InjectFailure(RefusableCall::CreateCompatibleDC, row.refusedContext, false);
    row.run(Scene{&blitter, source.get(), sprite.get(), target.get(), tiles.get(), canvas.get(),
                  picture, &made});
    emulator::platform_control::ClearFailures();

    EXPECT_EQ(host.DebugOutput(), row.output);
    if (row.targetUnchanged) {
        EXPECT_TRUE(SameImage(*ReadPixels(*target), *NewImage(48, 40, kRed), row.name));
        EXPECT_TRUE(SameImage(*ReadPixels(*tiles), *NewImage(64, 64, kRed),
                              std::string(row.name) + ": tile bitmap"));
        EXPECT_TRUE(SameImage(host.WindowSurface(window), *NewImage(80, 60, kWhite),
                              std::string(row.name) + ": window"));
    }
    if (made) {
        EXPECT_TRUE(SameImage(*ReadPixels(*made), *NewImage(32, 32, kBlack),
                              std::string(row.name) + ": picture never drawn"));
    }
    EXPECT_EQ(greenTileCalls - callsBefore, row.paintTileEvents)
        << "the program's event is raised all the same";
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedContext, testing::ValuesIn(diagnosticCases), CaseName());

// --- Making a masked bitmap under refusals ------------------------------------

// What a masked picture of a white frame around blue turns into.
enum class Outcome {
    Keyed,          // mask of the frame, frame black in the pixels
    DrawnUnmasked,  // the picture as drawn, no mask: an opaque sprite
    NeverDrawn,     // black pixels, a mask without transparency
    NoStorage,      // no pixels and no mask
};

struct MakingRefusal {
    const char *name;
    RefusableCall call;
    int nth;
    const char *output;
    Outcome outcome;
};

const MakingRefusal makingRefusals[] = {
    {"DrawingContext", RefusableCall::CreateCompatibleDC, 1, "destDC is nil", Outcome::NeverDrawn},
    {"NotWhiteSourceContext", RefusableCall::CreateCompatibleDC, 2, "srcDC is nil",
     Outcome::DrawnUnmasked},
    {"NotWhiteDestinationContext", RefusableCall::CreateCompatibleDC, 3, "destDC is nil",
     Outcome::DrawnUnmasked},
    {"MaskSourceContext", RefusableCall::CreateCompatibleDC, 4, "srcDC is nil",
     Outcome::DrawnUnmasked},
    {"MaskDestinationContext", RefusableCall::CreateCompatibleDC, 5, "destDC is nil",
     Outcome::DrawnUnmasked},
    {"BlackeningSourceContext", RefusableCall::CreateCompatibleDC, 6, "srcDC is nil",
     Outcome::DrawnUnmasked},
    {"BlackeningDestinationContext", RefusableCall::CreateCompatibleDC, 7, "destDC is nil",
     Outcome::DrawnUnmasked},
    {"NoContextRefused", RefusableCall::CreateCompatibleDC, 8, "", Outcome::Keyed},
    {"TemporaryBitmap", RefusableCall::CreateBitmap, 1, "", Outcome::DrawnUnmasked},
    {"MaskBitmap", RefusableCall::CreateBitmap, 2, "", Outcome::DrawnUnmasked},
    {"PixelStorage", RefusableCall::CreateDIBSection, 1, "", Outcome::NoStorage},
};

class MaskUnderRefusal : public BitmapTest, public testing::WithParamInterface<MakingRefusal> {};

// A half-made mask would show: one without blackened pixels ORs white into
// the destination, blackening without a mask turns the sprite black.
TEST_P(MaskUnderRefusal, WholeOrAbsent) {
    const MakingRefusal &row = GetParam();
    Image framed = NewImage(32, 24, kWhite);
    framed->FillRect(6, 4, 20, 16, kBlue);
    void *picture = PictureOf(*framed);
    BitmapPtr target = Solid(32, 24, 16, kRed);
    host.ClearDebugOutput();

    InjectFailure(row.call, row.nth, false);
    BitmapPtr sprite = FromPicture(picture, 16, true);
    emulator::platform_control::ClearFailures();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(host.DebugOutput(), row.output);
    EXPECT_EQ(sprite->hasMask != 0, sprite->mask != nullptr);

    blitter.MaskedBlit(sprite.get(), 0, 0, 32, 24, target.get(), 0, 0);
    Image expected = NewImage(32, 24, kRed);
    switch (row.outcome) {
        case Outcome::Keyed:
            expected->FillRect(6, 4, 20, 16, kBlue);
            break;
        case Outcome::DrawnUnmasked:
            expected->CopyFrom(*framed, 0, 0);
            break;
        case Outcome::NeverDrawn:
            expected->Fill(kBlack);
            break;
        case Outcome::NoStorage:
            break;
    }
    EXPECT_TRUE(
        SameImage(*ReadPixels(*target), *expected, std::string("masked under ") + row.name));
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskUnderRefusal, testing::ValuesIn(makingRefusals), CaseName());

// --- The pieces of a tiled fill ---------------------------------------------------

// With every device context refused, each transfer writes "srcDC is nil"
// once: the lines count the transfers, one per piece (two when masked).
struct PieceCase {
    const char *name;
    int sx, sy, w, h, dx, dy;
    bool masked;
    int pieces;
};

const PieceCase pieceCases[] = {
    {"SixPieces", 0, 0, 150, 70, 0, 0, false, 6},
    {"SixPiecesMasked", 0, 0, 150, 70, 0, 0, true, 6},
    {"NegativeSourceX", -10, 0, 150, 70, 0, 0, false, 8},
    {"OneWholeSource", 0, 0, 64, 64, 0, 0, false, 1},
    {"OneRowOfPieces", 32, 0, 128, 64, 0, 0, false, 3},
    {"HangsOverTopLeft", 0, 0, 150, 70, -40, -30, false, 6},
    {"WhollyOutside", 0, 0, 150, 70, 200, 0, false, 0},
};

class TiledPieceCount : public BitmapTest, public testing::WithParamInterface<PieceCase> {};

TEST_P(TiledPieceCount, OneTransferPerPiece) {
    const PieceCase &row = GetParam();
    BitmapPtr source = FromImage(*PatternImage(64, 64, kColours, 43), 16, row.masked);
    BitmapPtr target = Solid(160, 80, 16, kRed);
    host.ClearDebugOutput();
    InjectFailure(RefusableCall::CreateCompatibleDC, 1, true);
    blitter.TiledBlit(source.get(), static_cast<int16_t>(row.sx), static_cast<int16_t>(row.sy),
                      static_cast<int16_t>(row.w), static_cast<int16_t>(row.h), target.get(),
                      static_cast<int16_t>(row.dx), static_cast<int16_t>(row.dy));
    emulator::platform_control::ClearFailures();
    const std::string output = host.DebugOutput();
    const int transfers = row.pieces * (row.masked ? 2 : 1);
    EXPECT_EQ(Occurrences(output, "srcDC is nil"), transfers);
    EXPECT_EQ(Occurrences(output, "destDC is nil"), transfers);
}

INSTANTIATE_TEST_SUITE_P(Cases, TiledPieceCount, testing::ValuesIn(pieceCases), CaseName());

// A fill of thousands of pieces from a source without a mask makes its first
// repetition and then doubles what is filled: a few dozen transfers, not one
// per piece (2,625 for a 2 x 2 source over 150 x 70).
TEST_F(BitmapTest, ManyPiecesAreCopiedFromTheFirstRepetition) {
    BitmapPtr source = FromImage(*PatternImage(2, 2, kColours, 43), 16, false);
    BitmapPtr target = Solid(160, 80, 16, kRed);
    host.ClearDebugOutput();
    InjectFailure(RefusableCall::CreateCompatibleDC, 1, true);
    blitter.TiledBlit(source.get(), 0, 0, 150, 70, target.get(), 0, 0);
    emulator::platform_control::ClearFailures();
    const std::string output = host.DebugOutput();
    EXPECT_GE(Occurrences(output, "srcDC is nil"), 1);
    EXPECT_LE(Occurrences(output, "srcDC is nil"), 24);
}

}  // namespace
}  // namespace bitmap_test
