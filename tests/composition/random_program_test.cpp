// Programs of many frames, made at random from fixed seeds: sprites made,
// moved in and out of view, given new pictures and closed; the view
// scrolled; tiles repainted.  After every frame the window must show, pixel
// for pixel, what the reference renderer draws from scratch.
//
// The programs stay clear of what the rules let differ from a full redraw:
// every sprite has a priority of its own (NewSprite gives each one above
// all others) and keeps it, and the view only moves through Scroll.
#include <map>
#include <random>
#include <utility>

#include "tests/composition/composition_fixture.h"

namespace composition_test {
namespace {

// One row is one whole program. The name also goes into the names of the difference images, and
// googletest needs it to be unique among the rows.
struct ProgramCase {
    const char *name;
    int depth;
    uint32_t seed;
    int frames;
    bool inFrameLoop;  // steps inside Run's NextFrame; otherwise before each Update
    bool backdrop;     // a backdrop under partial tiles; otherwise tiles painted whole
    bool crowded;      // more and larger sprites kept near the view, so that they pile up
};

// Colours chosen to sit near the edges of the depths' conversions: near
// white (transparent at 8 and 16 bits, not at 32), halfway between palette
// levels, and 5-bit steps.
const Rgb kPalette[] = {
    {255, 0, 0},     {0, 200, 40},    {30, 130, 200}, {250, 250, 250}, {252, 255, 249},
    {25, 26, 77},    {128, 128, 128}, {7, 8, 9},      {204, 153, 102}, {248, 248, 248},
    {247, 255, 255}, {90, 0, 160},    {255, 255, 0},  {1, 254, 127},   {60, 60, 60},
};

// The fixture keeps a model of the program beside the engine: the live sprites, and how often each
// tile was repainted. The engine is driven by name, and SceneOf then builds the expected picture
// from the same model, so each action has to change both.
class RandomProgramTest : public CompositionTest, public testing::WithParamInterface<ProgramCase> {
  protected:
    void SetUp() override {
        CompositionTest::SetUp();
        random.seed(GetParam().seed);
    }

    // Both ends are included, and low must not exceed high. Each call advances the one shared
    // generator, so an added or removed draw changes everything the program does after it. A seed
    // repeats its program within one build, but another standard library or compiler may give a
    // different one.
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    Rgb AnyColour() { return kPalette[Between(0, static_cast<int>(std::size(kPalette)) - 1)]; }

    // Both limits must be at least 3. The rectangles may start two pixels outside the picture or
    // run past its far edges.
    void *RandomPicture(int maxWidth, int maxHeight) {
        const int width = Between(3, maxWidth), height = Between(3, maxHeight);
        void *picture = SolidPicture(width, height, Chance(30) ? kWhite : AnyColour());
        emulator::PixelSurface &pixels = host->PictureSurface(picture);
        for (int rects = Between(1, 4); rects > 0; --rects) {
            pixels.FillRect(Between(-2, width - 1), Between(-2, height - 1), Between(1, width),
                            Between(1, height), Chance(25) ? kWhite : AnyColour());
        }
        return picture;
    }

    // The content is a pure function of the tile and its generation, because the handler and the
    // reference renderer both ask for it and must get the same answer. It uses a generator of its
    // own: drawing from `random` would make the program depend on how many tiles the engine chose
    // to paint. Tile (1, 0) starts from seed 7919, and from 7950 after one repaint. A tile not
    // seen before enters the map with generation 0.
    std::vector<TileRect> TileContentOf(int32_t tx, int32_t ty) {
        const int generation = generations[{tx, ty}];
        std::mt19937 tileRandom(static_cast<uint32_t>(tx * 7919 + ty * 104729 + generation * 31));
        auto pick = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(tileRandom);
        };
        std::vector<TileRect> rects;
        // With no backdrop the first rectangle covers the whole tile, so nothing that lay there
        // before can show. The 14 is the last index of kPalette and has to follow its size.
        if (!GetParam().backdrop) rects.push_back({0, 0, 64, 64, kPalette[pick(0, 14)]});
        // These may reach past the tile's edge, for example from 60 with a width of 40 to 100.
        for (int n = pick(0, 2); n > 0; --n) {
            rects.push_back(
                {pick(0, 60), pick(0, 60), pick(1, 40), pick(1, 40), kPalette[pick(0, 14)]});
        }
        return rects;
    }

    // The generation is looked up when a tile is asked for, not when this is made, so the one
    // handler set at the start also paints later generations.
    TileContent Content() {
        return [this](int32_t tx, int32_t ty) { return TileContentOf(tx, ty); };
    }

    void MakeProgramSurface() {
        // The same size as kDefaultBounds but 8 down and 16 across from the window's corner, so
        // that mixing up window and control coordinates would show.
        surface = PlaceSurface({8, 16, 200, 272});
        HandlePaintTile(surface, Content());
        host->OpenControl(surface);
        host->Set(surface, "Depth", int32_t{GetParam().depth});
        if (GetParam().backdrop) host->Set(surface, "Backdrop", RandomPicture(90, 90));
        const bool crowded = GetParam().crowded;
        // The sprites share these eight pictures, so several may show the same one at once.
        for (int i = 0; i < 8; ++i) {
            pictures.push_back(crowded ? RandomPicture(90, 70) : RandomPicture(70, 50));
        }
        for (int i = 0; i < (crowded ? 12 : 5); ++i) MakeSprite();
    }

    void *AnyPictureOrNone() {
        if (Chance(8)) return nullptr;
        return pictures[Between(0, static_cast<int>(pictures.size()) - 1)];
    }

    int32_t ScrollX() { return host->GetInt(surface, "ScrollX"); }
    int32_t ScrollY() { return host->GetInt(surface, "ScrollY"); }

    // Where sprites go: around the view, or, crowded, mostly inside it.
    int32_t SomeX() {
        // Positions follow the scroll. At ScrollX 130 the view, 256 wide, covers 130 to 385, and
        // an uncrowded sprite starts anywhere from 50 to 430.
        return ScrollX() + (GetParam().crowded ? Between(-30, 220) : Between(-80, 300));
    }
    int32_t SomeY() {
        return ScrollY() + (GetParam().crowded ? Between(-20, 160) : Between(-60, 230));
    }

    void MakeSprite() {
        if (sprites.size() >= (GetParam().crowded ? 22u : 14u)) return;
        // Called on the host directly because the fixture's NewSprite gives the reference back by
        // itself at the end, while here CloseSprite or TearDown does.
        Value made = host->Call(surface, "NewSprite", {AnyPictureOrNone(), SomeX(), SomeY()});
        if (!std::holds_alternative<void *>(made)) return;
        sprites.push_back(std::get<void *>(made));
    }

    // Null when no sprite is live, which callers must check; Between may not be asked for the
    // empty range 0 to -1.
    void *AnySprite() {
        if (sprites.empty()) return nullptr;
        return sprites[Between(0, static_cast<int>(sprites.size()) - 1)];
    }

    void MoveSprite() {
        void *sprite = AnySprite();
        if (sprite == nullptr) return;
        // Seven moves in ten are small steps, which leave old and new places overlapping. Of the
        // rest, a crowded program sends four in five back near the view; the others may land far
        // outside it.
        if (Chance(70)) {
            Move(sprite, host->GetInt(sprite, "X") + Between(-12, 12),
                 host->GetInt(sprite, "Y") + Between(-12, 12));
        } else if (GetParam().crowded && Chance(80)) {
            Move(sprite, SomeX(), SomeY());
        } else {
            Move(sprite, ScrollX() + Between(-400, 650), ScrollY() + Between(-300, 500));
        }
    }

    void NewPicture() {
        if (void *sprite = AnySprite()) host->Set(sprite, "Image", AnyPictureOrNone());
    }

    void CloseSprite() {
        if (sprites.empty()) return;
        const size_t index = static_cast<size_t>(Between(0, static_cast<int>(sprites.size()) - 1));
        // The entry must leave the list along with the reference, since SceneOf reads every sprite
        // in it and TearDown releases each one. Erasing keeps the others in order of creation.
        host->Call(sprites[index], "Close");
        host->Release(sprites[index]);
        sprites.erase(sprites.begin() + static_cast<std::ptrdiff_t>(index));
    }

    int32_t ScrollStep() {
        // The steps lie on and to either side of the tile size of 64. A step of 300 is larger than
        // the view in both directions, so nothing of the old view stays.
        static const int32_t kSteps[] = {0,  1,   -1, 7,   -7,  20,   -20, 63,  -63,
                                         64, -64, 65, -65, 130, -130, 300, -300};
        return kSteps[Between(0, static_cast<int>(std::size(kSteps)) - 1)];
    }

    void ScrollView() { Scroll(surface, ScrollStep(), ScrollStep()); }

    void RepaintSomeTile() {
        // The division rounds towards zero, so a scroll of -10 gives 0 although the view starts in
        // tile -1; the random offset reaches far enough to both sides to cover that.
        const int32_t tx = ScrollX() / 64 + Between(-2, 6);
        const int32_t ty = ScrollY() / 64 + Between(-2, 5);
        // Raised before the repaint, because the handler reads it while RepaintTile runs. The
        // other way round the tile would be painted with its old content while the scene expected
        // the new.
        ++generations[{tx, ty}];
        RepaintTile(surface, tx, ty);
    }

    void Step() {
        // With no action, or a roll above 92, nothing changes, and the frame must still match.
        for (int actions = Between(0, 3); actions > 0; --actions) {
            const int roll = Between(1, 100);
            if (roll <= 18) {
                MakeSprite();
            } else if (roll <= 50) {
                MoveSprite();
            } else if (roll <= 62) {
                NewPicture();
            } else if (roll <= 70) {
                CloseSprite();
            } else if (roll <= 84) {
                ScrollView();
            } else if (roll <= 92) {
                RepaintSomeTile();
            }
        }
    }

    // False once the window differs; the failure names the frame.
    bool FrameMatches(int frame) {
        const std::string step = std::string(GetParam().name) + "_frame_" + std::to_string(frame);
        const std::string difference =
            CompareWithScene(surface, SceneOf(surface, sprites, Content()), step);
        if (difference.empty()) return true;
        // ADD_FAILURE does not end the test, so the caller has to stop on the false result.
        ADD_FAILURE() << difference;
        return false;
    }

    void RunWithUpdate() {
        for (int frame = 1; frame <= GetParam().frames; ++frame) {
            Step();
            Update(surface);
            if (!FrameMatches(frame)) return;
        }
    }

    void RunInFrameLoop() {
        int frame = 0;
        bool matching = true;
        // The handler runs before its frame is composed, so each call checks the frame before it
        // and then makes the next changes. With 150 frames, call 151 checks frame 150 and stops
        // without a step, which leaves the scene unchanged for the check after Run. A difference
        // stops the loop early, and the count below then fails as well.
        host->SetHandler(surface, "NextFrame", [&](void *, EventArgs) {
            ++frame;
            if (frame > 1 && matching) matching = FrameMatches(frame - 1);
            if (!matching || frame > GetParam().frames) {
                host->Call(surface, "Stop");
                return intptr_t{0};
            }
            Step();
            return intptr_t{0};
        });
        host->Call(surface, "Run");
        if (matching) FrameMatches(frame);
        EXPECT_EQ(frame, GetParam().frames + 1);
    }

    void TearDown() override {
        // The sprites still open are given back before the base fixture finishes, as its ledger
        // check expects every reference to return.
        for (void *sprite : sprites) host->Release(sprite);
        sprites.clear();
        CompositionTest::TearDown();
    }

    std::mt19937 random;
    void *surface = nullptr;
    std::vector<void *> pictures;
    std::vector<void *> sprites;  // live, in order of creation
    // Repaints asked for so far, by tile; a missing entry counts as 0.
    std::map<std::pair<int32_t, int32_t>, int> generations;
};

const ProgramCase kPrograms[] = {
    {"Depth8Update", 8, 11, 150, false, true, false},
    {"Depth16Update", 16, 12, 150, false, true, false},
    {"Depth32Update", 32, 13, 150, false, true, false},
    {"Depth8Run", 8, 21, 150, true, true, false},
    {"Depth16Run", 16, 22, 150, true, true, false},
    {"Depth32Run", 32, 23, 150, true, true, false},
    {"Depth8UpdateOtherSeed", 8, 31, 150, false, true, false},
    {"Depth32RunOtherSeed", 32, 41, 150, true, true, false},
    {"Depth16WholeTilesUpdate", 16, 51, 120, false, false, false},
    {"Depth8WholeTilesRun", 8, 61, 120, true, false, false},
    {"Depth8CrowdedUpdate", 8, 71, 150, false, true, true},
    {"Depth16CrowdedRun", 16, 72, 150, true, true, true},
    {"Depth32CrowdedRun", 32, 73, 150, true, true, true},
};

TEST_P(RandomProgramTest, WindowMatchesAFullRedrawAfterEveryFrame) {
    // The setup draws from the same generator as the steps, so a change to it alters every program
    // that follows.
    MakeProgramSurface();
    if (GetParam().inFrameLoop) {
        RunInFrameLoop();
    } else {
        RunWithUpdate();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, RandomProgramTest, testing::ValuesIn(kPrograms), CaseName());

}  // namespace
}  // namespace composition_test
