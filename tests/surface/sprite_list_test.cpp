// Sprites on a surface: NewSprite's placement in the priority order, Attach
// between surfaces, the list order after priority changes, the shared image
// cache and how the surface's arrays grow and shrink.
#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <vector>

#include "tests/surface/surface_fixture.h"

namespace surface_test {
namespace {

using surface_test::PrintTo;

using kestrune::ImageCacheEntry;

// Adds views of the plug-in's own state to the surface fixture, for facts that properties and
// pixels do not show.
class SpriteList : public SurfaceTest {
  protected:
    // The index must be below imageCache.count. The array holds untyped pointers, hence the cast.
    ImageCacheEntry *CacheEntry(void *surface, uint32_t index) {
        return static_cast<ImageCacheEntry *>(Data(surface)->imageCache[index]);
    }
    // Counts only the references the plug-in holds, which the ledger keeps apart from the
    // program's, so a list or cache that keeps or drops one too many shows up here.
    int PluginRefs(void *object) { return host->ledger().Find(object)->pluginRefs; }
};

struct NewPriorityCase {
    const char *name;
    std::vector<int32_t> existing;  // priorities given to earlier sprites
    int32_t expected;
};

// The expected value is the highest existing priority plus one, or 0 on an empty surface.
// AllNegative shows that the search must not start from 0: -9 and -4 give -3, not 1. At INT32_MAX
// adding one would overflow, so the new sprite gets the same priority as the top one.
const NewPriorityCase newPriorityCases[] = {
    {"EmptySurfaceGivesZero", {}, 0},
    {"HighestSevenGivesEight", {3, 7, 5}, 8},
    {"AllNegative", {-9, -4}, -3},
    {"TopOfTheRangeStaysOnTop", {0, INT32_MAX}, INT32_MAX},
};

class NewSpritePriority : public SpriteList,
                          public ::testing::WithParamInterface<NewPriorityCase> {};

TEST_P(NewSpritePriority, ComesAboveEverySpriteAlreadyThere) {
    void *surface = MakeSurface();
    for (int32_t priority : GetParam().existing) {
        void *earlier = NewSprite(surface, nullptr, 0, 0);
        // The priority is replaced after each creation. For {3, 7, 5} the sprites first receive 0,
        // 4 and 8, then are set to 3, 7 and 5, so the tested sprite finds 7 as the highest and
        // gets 8.
        host->Set(earlier, "Priority", priority);
    }
    void *sprite = NewSprite(surface, nullptr, 0, 0);
    EXPECT_EQ(host->GetInt(sprite, "Priority"), GetParam().expected);
    // The list runs from lowest to highest, so the last one is on top. In the INT32_MAX case the
    // priorities are equal, and only this check shows that the newcomer went above the earlier
    // sprite.
    EXPECT_EQ(SpriteOrder(surface).back(), sprite) << "drawn over all others";
}

INSTANTIATE_TEST_SUITE_P(Surfaces, NewSpritePriority, ::testing::ValuesIn(newPriorityCases),
                         CaseName());

TEST_F(SpriteList, NewSpriteTakesWorldCoordinates) {
    void *surface = MakeSurface();
    host->Set(surface, "ScrollX", int32_t{100});
    void *sprite = NewSprite(surface, nullptr, 10, 20);
    EXPECT_EQ(host->GetInt(sprite, "X"), 10);
    // X stays in world coordinates and ScreenX is X less the scroll: 10 - 100 = -90.
    EXPECT_EQ(host->GetInt(sprite, "ScreenX"), -90);
}

TEST_F(SpriteList, NewSpriteWithoutPictureIsAttachedAndDrawsNothing) {
    void *surface = MakeSurface();
    host->Call(surface, "Update");
    // Sampled after an Update, so it is the surface's painted background. The point (20, 20) lies
    // inside the area from 10 to 41 that the 32 by 32 picture covers later.
    emulator::Rgb before = host->WindowSurface(window).Pixel(20, 20);
    void *sprite = NewSprite(surface, nullptr, 10, 10);
    ASSERT_NE(sprite, nullptr);
    // A sprite points to the surface's data, not to the control object the host hands out.
    EXPECT_EQ(SpriteOf(sprite)->surface, Data(surface));
    EXPECT_EQ(SpriteOf(sprite)->bitmap, nullptr);
    EXPECT_EQ(host->GetObject(sprite, "Image"), nullptr);
    host->Call(surface, "Update");
    EXPECT_EQ(host->WindowSurface(window).Pixel(20, 20), before);
    // Giving the sprite its picture afterwards must be enough: it is already on the surface, so
    // the next Update draws it without another Attach.
    host->Set(sprite, "Image", SolidPicture(32, 32, kRed));
    host->Call(surface, "Update");
    EXPECT_EQ(host->WindowSurface(window).Pixel(20, 20), kRed);
}

TEST_F(SpriteList, NewSpriteGivesTheProgramOneReference) {
    void *surface = MakeSurface();
    void *sprite = NewSprite(surface, SolidPicture(8, 8, kRed), 0, 0);
    const emulator::LedgerEntry *entry = host->ledger().Find(sprite);
    EXPECT_EQ(entry->programRefs, 1);
    EXPECT_EQ(entry->pluginRefs, 1) << "the surface's list";
}

TEST_F(SpriteList, AttachMovesASpriteBetweenSurfaces) {
    void *a = MakeSurface({0, 0, 100, 100});
    // The second and fourth numbers are the left and right edges, so b starts at window x 120,
    // beside a.
    void *b = MakeSurface({0, 120, 100, 220});
    host->Call(a, "Update");
    void *sprite = NewSprite(a, SolidPicture(16, 16, kRed), 5, 6);
    // A value NewSprite would not have given on an empty surface, so the check after Attach can
    // tell a kept priority from a new one.
    host->Set(sprite, "Priority", int32_t{4});
    host->Call(a, "Update");
    EXPECT_EQ(host->WindowSurface(window).Pixel(10, 10), kRed);

    host->Call(b, "Attach", {sprite});
    EXPECT_TRUE(SpriteOrder(a).empty());
    // Leaving a must also release its cache entry, since the sprite was the only one there showing
    // the picture. Surface b then makes an entry of its own.
    EXPECT_EQ(Data(a)->imageCache.count, 0u);
    EXPECT_EQ(SpriteOrder(b), std::vector<void *>{sprite});
    EXPECT_EQ(Data(b)->imageCache.count, 1u);
    EXPECT_EQ(SpriteOf(sprite)->surface, Data(b));
    EXPECT_EQ(PluginRefs(sprite), 1) << "only b's list holds it";
    EXPECT_EQ(host->GetInt(sprite, "Priority"), 4);
    EXPECT_EQ(host->GetInt(sprite, "X"), 5);

    // Gone from a's window area with a's next frame, shown in b's.
    host->Call(a, "Update");
    host->Call(b, "Update");
    EXPECT_NE(host->WindowSurface(window).Pixel(10, 10), kRed);
    // X is still 5, now counted from b's left edge, so the 16 pixel wide sprite covers window x
    // 125 to 140 and (130, 10) falls inside it.
    EXPECT_EQ(host->WindowSurface(window).Pixel(130, 10), kRed);
}

TEST_F(SpriteList, AttachToTheSameSurfaceChangesNothing) {
    void *surface = MakeSurface();
    void *picture = SolidPicture(16, 16, kRed);
    void *sprite = NewSprite(surface, picture, 0, 0);
    host->Call(surface, "Attach", {sprite});
    EXPECT_EQ(SpriteOrder(surface).size(), 1u);
    EXPECT_EQ(PluginRefs(sprite), 1);
    ASSERT_EQ(Data(surface)->imageCache.count, 1u);
    // Attaching again without noticing that the sprite is already there would raise this to 2, and
    // the entry would then outlive the sprite.
    EXPECT_EQ(CacheEntry(surface, 0)->refCount, 1);
}

TEST_F(SpriteList, AttachOfNoneIsIgnored) {
    void *surface = MakeSurface();
    // The cast makes the argument a null object pointer, the form in which an object parameter
    // carries no object.
    host->Call(surface, "Attach", {Value{static_cast<void *>(nullptr)}});
    EXPECT_TRUE(SpriteOrder(surface).empty());
}

// Attach is declared with a Sprite parameter, but the host passes whatever
// object the program holds: anything that is not a Sprite of this copy of the
// plug-in is left alone, as Nil is.
enum class Stranger { TheSurfaceItself, AnotherSurface, APicture, TheWindow };

struct StrangerCase {
    const char *name;
    Stranger what;
};

const StrangerCase strangerCases[] = {
    {"TheSurfaceItself", Stranger::TheSurfaceItself},
    {"AnotherSurface", Stranger::AnotherSurface},
    {"APicture", Stranger::APicture},
    {"TheWindow", Stranger::TheWindow},
};

class AttachOfAStranger : public SpriteList, public ::testing::WithParamInterface<StrangerCase> {};

TEST_P(AttachOfAStranger, IsIgnored) {
    void *surface = MakeSurface();
    // Made in every case, though only AnotherSurface passes it to Attach.
    void *other = MakeSurface({200, 0, 10, 10});
    void *stranger = nullptr;
    switch (GetParam().what) {
        case Stranger::TheSurfaceItself:
            stranger = surface;
            break;
        case Stranger::AnotherSurface:
            stranger = other;
            break;
        case Stranger::APicture:
            stranger = SolidPicture(10, 10, kRed);
            break;
        case Stranger::TheWindow:
            stranger = window;
            break;
    }
    host->Call(surface, "Attach", {stranger});
    EXPECT_TRUE(SpriteOrder(surface).empty());
    host->Call(surface, "Update");
    // An Update after the ignored Attach shows that nothing foreign is in the list, as drawing
    // would have to read it as sprite data.
    EXPECT_EQ(host->WindowSurface(window).Pixel(100, 100), kBlack) << "the surface draws as before";
    // A real sprite added afterwards must be the only entry and must be drawn, which shows that
    // the refused object left neither a slot nor a changed count behind.
    void *sprite = NewSprite(surface, SolidPicture(8, 8, kGreen), 4, 4);
    host->Call(surface, "Update");
    EXPECT_EQ(SpriteOrder(surface), std::vector<void *>{sprite});
    EXPECT_EQ(host->WindowSurface(window).Pixel(6, 6), kGreen);
}

INSTANTIATE_TEST_SUITE_P(Objects, AttachOfAStranger, ::testing::ValuesIn(strangerCases),
                         CaseName());

// With two copies of Kestrune loaded, each copy's surfaces take only that
// copy's sprites: the other copy's data lies where this copy cannot read it.
TEST_F(SpriteList, AttachOfAnotherCopysSpriteIsIgnored) {
    MakeSurface();
    ASSERT_TRUE(host->Load(testing_support::KestrunePath()));
    const ControlDefinition *second = nullptr;
    // Keeps the last control found. Registrations are listed in order, so after the second load
    // that is the new copy's record, while a lookup by name still finds the first.
    for (const emulator::Registration &registration : host->Registrations()) {
        if (registration.kind == emulator::Registration::Kind::Control) {
            second = static_cast<const ControlDefinition *>(registration.record);
        }
    }
    ASSERT_NE(second, host->FindControl("SpriteSurface")) << "a second copy's own records";
    // Created from the record, because the name would lead to the first copy's control.
    void *theirs = host->NewControl(second, window, HostRect{0, 0, 64, 64});
    ASSERT_NE(theirs, nullptr);
    // This surface does not come from MakeSurface, so it is added to the fixture's list by hand.
    surfaces.push_back(theirs);
    host->OpenControl(theirs);
    void *sprite = ProgramSprite();  // of the first copy, which owns the name
    host->Set(sprite, "Image", SolidPicture(16, 16, kRed));
    host->Call(theirs, "Attach", {sprite});
    host->Call(theirs, "Update");
    EXPECT_EQ(SpriteOf(sprite)->surface, nullptr);
    EXPECT_EQ(host->WindowSurface(window).Pixel(5, 5), kBlack);
    // The sprite was never on a surface, so even one plug-in reference would mean that the second
    // copy had kept it.
    EXPECT_EQ(PluginRefs(sprite), 0);
}

TEST_F(SpriteList, AttachOfAProgramSpriteTakesItsPicture) {
    void *surface = MakeSurface();
    void *sprite = ProgramSprite();
    // The picture is set while the sprite has no surface. Attach must then supply the bitmap, and
    // Update must draw it at x 30 to 45.
    host->Set(sprite, "Image", SolidPicture(16, 16, kBlue));
    host->Set(sprite, "X", int32_t{30});
    host->Call(surface, "Attach", {sprite});
    EXPECT_NE(SpriteOf(sprite)->bitmap, nullptr);
    host->Call(surface, "Update");
    EXPECT_EQ(host->WindowSurface(window).Pixel(35, 5), kBlue);
}

struct ReorderCase {
    const char *name;
    std::vector<int32_t> initial;  // three sprites, already in ascending order
    // An index into initial, and so into the sprites in the order they were made.
    int moved;                     // which of them gets a new priority
    int32_t priority;
    std::vector<int> order;  // the three, by initial index, in list order
};

// A sprite moves only as far as ascending order requires, so it stops at the first equal it meets.
// Raising the first of {1, 2, 3} to 3 passes the 2 and stops under the old 3, giving {1, 0, 2}.
// Lowering the last to 1 passes the 2 and stops over the old 1, giving {0, 2, 1}. If the list is
// still ascending, nothing moves.
const ReorderCase reorderCases[] = {
    {"FirstToFiveGoesLast", {1, 2, 3}, 0, 5, {1, 2, 0}},
    {"LastToZeroGoesFirst", {1, 2, 3}, 2, 0, {2, 0, 1}},
    {"FirstToAnEqualStaysFirst", {1, 2, 2}, 0, 2, {0, 1, 2}},
    {"LastToAnEqualStaysLast", {1, 2, 3}, 2, 2, {0, 1, 2}},
    {"FirstUpLandsUnderEquals", {1, 2, 3}, 0, 3, {1, 0, 2}},
    {"LastDownLandsOverEquals", {1, 2, 3}, 2, 1, {0, 2, 1}},
};

class PriorityReorder : public SpriteList, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(PriorityReorder, ListFollowsThePriorities) {
    void *surface = MakeSurface();
    std::vector<void *> sprites;
    // NewSprite gives these the priorities 0, 1 and 2, so the list starts in creation order. For
    // {1, 2, 3} the steps below then set 2 to 3, 1 to 2 and 0 to 1.
    for (size_t i = 0; i < GetParam().initial.size(); ++i) {
        sprites.push_back(NewSprite(surface, nullptr, 0, 0));
    }
    // From the last down, so that no step reorders the list.
    for (size_t i = sprites.size(); i > 0; --i) {
        host->Set(sprites[i - 1], "Priority", GetParam().initial[i - 1]);
    }
    // The expected orders are written as initial indexes, so they mean something only if list
    // order and creation order agree before the tested change.
    ASSERT_EQ(SpriteOrder(surface), sprites);
    host->Set(sprites[GetParam().moved], "Priority", GetParam().priority);
    std::vector<void *> expected;
    for (int index : GetParam().order) expected.push_back(sprites[index]);
    EXPECT_EQ(SpriteOrder(surface), expected) << Describe(PriorityOrder(surface));
}

INSTANTIATE_TEST_SUITE_P(Changes, PriorityReorder, ::testing::ValuesIn(reorderCases), CaseName());

// Priority decides what is drawn on top, seen in the window.
TEST_F(SpriteList, HigherPriorityIsDrawnOnTop) {
    void *surface = MakeSurface();
    void *red = NewSprite(surface, SolidPicture(32, 32, kRed), 0, 0);
    // Made second, so its priority is 1 against red's 0 and it covers red completely.
    NewSprite(surface, SolidPicture(32, 32, kBlue), 0, 0);
    host->Call(surface, "Update");
    EXPECT_EQ(host->WindowSurface(window).Pixel(10, 10), kBlue);
    host->Set(red, "Priority", int32_t{5});
    host->Set(red, "X", int32_t{1});  // a priority change shows once it is redrawn
    host->Call(surface, "Update");
    EXPECT_EQ(host->WindowSurface(window).Pixel(10, 10), kRed);
}

TEST_F(SpriteList, SpritesShowingOnePictureShareOneCacheEntry) {
    void *surface = MakeSurface();
    void *picture = SolidPicture(16, 16, kRed);
    void *first = NewSprite(surface, picture, 0, 0);
    void *second = NewSprite(surface, picture, 40, 0);
    ASSERT_EQ(Data(surface)->imageCache.count, 1u);
    EXPECT_EQ(CacheEntry(surface, 0)->refCount, 2);
    // The bitmap belongs to the cache entry, so sprites sharing an entry point to the same one.
    EXPECT_EQ(SpriteOf(first)->bitmap, SpriteOf(second)->bitmap);
    EXPECT_EQ(PluginRefs(picture), 3) << "each sprite's Image and the one entry";

    host->Call(first, "Close");
    ASSERT_EQ(Data(surface)->imageCache.count, 1u);
    EXPECT_EQ(CacheEntry(surface, 0)->refCount, 1);
    // What remains is the second sprite's Image and the entry, which must live on while its
    // refCount is above zero.
    EXPECT_EQ(PluginRefs(picture), 2);

    host->Call(second, "Close");
    EXPECT_EQ(Data(surface)->imageCache.count, 0u);
    EXPECT_EQ(PluginRefs(picture), 0) << "the last detach gives the picture back";
}

TEST_F(SpriteList, SharedPictureStaysDrawnWhenOneSpriteCloses) {
    void *surface = MakeSurface();
    void *picture = SolidPicture(16, 16, kRed);
    void *first = NewSprite(surface, picture, 0, 0);
    NewSprite(surface, picture, 40, 0);
    host->Call(surface, "Update");
    host->Call(first, "Close");
    host->Call(surface, "Update");
    // Both halves matter: the closed sprite's area must be repainted, and the bitmap it shared
    // must survive for the sprite at x 40.
    EXPECT_NE(host->WindowSurface(window).Pixel(5, 5), kRed);
    EXPECT_EQ(host->WindowSurface(window).Pixel(45, 5), kRed);
}

// --- Growth and shrink of the surface's arrays ---------------------------------

struct CapacityCase {
    const char *name;
    int made;
    int left;
    uint32_t capacity;
};

// Growth adds 64 slots when the array is full. Shrinking waits until more than two steps are
// spare: with 192 slots, 64 sprites leave 128 spare and nothing changes, while 63 leave 129 and
// the capacity drops to 64. The gap keeps a count that hovers around a boundary from reallocating
// each time.
const CapacityCase spriteCapacityCases[] = {
    {"SixtyFourFitTheFirstStep", 64, 64, 64}, {"SixtyFiveGrowTo128", 65, 65, 128},
    {"SixtyThreeLeftKeep128", 65, 63, 128},   {"OneTwentyNineGrowTo192", 129, 129, 192},
    {"SixtyFourLeftOf192Kept", 129, 64, 192}, {"SixtyThreeLeftOf192ShrinkTo64", 129, 63, 64},
};

// A test of one of the surface's growable lists: it makes the case's
// sprites, then closes the latest ones until the case's number is left.
class CapacityTest : public SpriteList, public ::testing::WithParamInterface<CapacityCase> {
  protected:
    // Calls make with 0, 1, 2 and so on, and needs back the sprite it made, as that is what gets
    // closed. For 129 made and 63 left it closes indexes 128 down to 63. If the two numbers are
    // equal, nothing is closed and the case tests growth alone.
    void MakeThenClose(const std::function<void *(int i)> &make) {
        std::vector<void *> sprites;
        for (int i = 0; i < GetParam().made; ++i) sprites.push_back(make(i));
        for (int i = GetParam().made; i > GetParam().left; --i) {
            host->Call(sprites[i - 1], "Close");
        }
    }
};

class SpriteCapacity : public CapacityTest {};

TEST_P(SpriteCapacity, GrowsAndShrinksBySixtyFour) {
    void *surface = MakeSurface();
    // No picture is used, so only the sprite list grows and the image cache stays out of the test.
    MakeThenClose([&](int i) { return NewSprite(surface, nullptr, i, 0); });
    EXPECT_EQ(Data(surface)->sprites.count, static_cast<uint32_t>(GetParam().left));
    EXPECT_EQ(Data(surface)->sprites.capacity, GetParam().capacity);
}

INSTANTIATE_TEST_SUITE_P(Counts, SpriteCapacity, ::testing::ValuesIn(spriteCapacityCases),
                         CaseName());

// The same rule as for sprites with a step of 16: of 48 slots, 16 used leave 32 spare and are
// kept, 15 leave 33 and bring the capacity down to 16.
const CapacityCase cacheCapacityCases[] = {
    {"SixteenFitTheFirstStep", 16, 16, 16},    {"SeventeenGrowTo32", 17, 17, 32},
    {"ThirtyThreeGrowTo48", 33, 33, 48},       {"SixteenLeftOf48Kept", 33, 16, 48},
    {"FifteenLeftOf48ShrinkTo16", 33, 15, 16},
};

class CacheCapacity : public CapacityTest {};

TEST_P(CacheCapacity, GrowsAndShrinksBySixteen) {
    void *surface = MakeSurface();
    // A new picture for each sprite gives each one its own cache entry. One shared picture would
    // keep the count at 1 however many sprites were made.
    MakeThenClose([&](int) { return NewSprite(surface, SolidPicture(4, 4, kRed), 0, 0); });
    EXPECT_EQ(Data(surface)->imageCache.count, static_cast<uint32_t>(GetParam().left));
    EXPECT_EQ(Data(surface)->imageCache.capacity, GetParam().capacity);
}

INSTANTIATE_TEST_SUITE_P(Counts, CacheCapacity, ::testing::ValuesIn(cacheCapacityCases),
                         CaseName());

// The detector's list has growth step 0: it doubles after its first 16 slots
// and shrinks once more than twice its count is spare.
const CapacityCase trackedCapacityCases[] = {
    {"SixteenFitTheFirstSlots", 16, 16, 16},     {"SeventeenGrowTo32", 17, 17, 32},
    {"ThirtyThreeDoubleTo64", 33, 33, 64},       {"TwentyTwoLeftOf64Kept", 64, 22, 64},
    {"TwentyOneLeftOf64ShrinkTo32", 64, 21, 32}, {"SixteenSlotsNeverShrink", 16, 1, 16},
    {"EmptiedSixteenStay", 16, 0, 16},
};

class TrackedCapacity : public CapacityTest {};

TEST_P(TrackedCapacity, GrowsByItsCapacityAndShrinksBySixteen) {
    // The surface needs a Collision handler before it opens, which plain MakeSurface is not asked
    // for here. The ASSERT below confirms that a detector exists before it is read.
    void *surface = MakeCollidingSurface();
    MakeThenClose([&](int) {
        void *sprite = NewSprite(surface, nullptr, 0, 0);
        // The Group is set inside the callback, so each sprite is complete before the next is
        // made, and tracked.count can be compared with the number left.
        host->Set(sprite, "Group", int32_t{1});
        return sprite;
    });
    const kestrune::CollisionDetector *detector = Data(surface)->collision;
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(detector->tracked.count, static_cast<uint32_t>(GetParam().left));
    EXPECT_EQ(detector->tracked.capacity, GetParam().capacity);
}

INSTANTIATE_TEST_SUITE_P(Counts, TrackedCapacity, ::testing::ValuesIn(trackedCapacityCases),
                         CaseName());

// Making, drawing and closing sprites costs in proportion to their number:
// a sprite of 32,000 takes no more than four times what a sprite of 2,000
// takes (about the same, on a quiet machine), where a walk of the whole list
// for every close made it about twelve, and closing drawn sprites first to
// last on a wide surface (each close uncovering the ones above it) made it
// grow with the square of their number.
struct ManySpritesCase {
    const char *name;
    HostRect bounds;
};

const ManySpritesCase manySpritesCases[] = {
    {"SmallSurface", {0, 0, 192, 256}},
    {"WideSurface", {0, 0, 640, 480}},
};

class ManySprites : public SpriteList, public ::testing::WithParamInterface<ManySpritesCase> {};

TEST_P(ManySprites, MakingAndClosingThemGrowsWithTheirNumber) {
    const HostRect bounds = GetParam().bounds;
    void *surface = MakeSurface(bounds, bounds.right, bounds.bottom);
    // One picture for all sprites keeps the cache at a single entry, so the time measured is that
    // of the sprite list and the drawing.
    void *picture = SolidPicture(4, 4, {255, 0, 0});
    auto perSprite = [&](int count) {
        std::vector<void *> sprites;
        // Reserved before the clock starts, so that the vector's own growth is not timed.
        sprites.reserve(count);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            // The multipliers spread the sprites over the surface, and the remainder keeps each 4
            // pixel picture inside it: with a right edge of 256, X is at most 251 and the picture
            // ends at 255.
            sprites.push_back(NewSprite(surface, picture, (i * 7) % (bounds.right - 4),
                                        (i * 13) % (bounds.bottom - 4)));
        }
        // The sprites must have been drawn before they are closed, because closing a drawn one
        // also leaves an area to repaint. The second Update brings that repainting into the
        // measured time.
        host->Call(surface, "Update");
        for (void *sprite : sprites) host->Call(sprite, "Close");  // in the order made
        host->Call(surface, "Update");
        return (std::chrono::steady_clock::now() - start) / count;
    };
    auto fastest = [&](int count) {
        // The shortest of three runs is the one least disturbed by other work on the machine. Each
        // run closes what it made, so the next starts with an empty surface.
        return std::min({perSprite(count), perSprite(count), perSprite(count)});
    };
    const auto few = fastest(2000);
    const auto many = fastest(32000);
    // A ratio instead of a time limit makes the test independent of the machine's speed: if a
    // sprite of 2,000 takes 500 ns, one of 32,000 must stay below 2,000 ns.
    EXPECT_LT(many, 4 * few) << "per sprite: " << few.count() << " ns of 2,000, " << many.count()
                             << " ns of 32,000";
    EXPECT_EQ(Data(surface)->sprites.count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ManySprites, ::testing::ValuesIn(manySpritesCases), CaseName());

}  // namespace
}  // namespace surface_test
