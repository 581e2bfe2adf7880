// Collisions as the program's Collision handler sees them: which pairs the
// groups allow, pixel-exact overlap through the transparency masks in the
// host's 16-bit coordinates, the order of the pairs, and what the handler may
// do to the sprites while the check walks them.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/surface/surface_fixture.h"

namespace surface_test {
namespace {

using surface_test::PrintTo;

class Collisions : public SurfaceTest {
  protected:
    void *Sprite(void *surface, int32_t group, int32_t x = 0, int32_t y = 0) {
        void *sprite = NewSprite(surface, SolidPicture(20, 20, kRed), x, y);
        host->Set(sprite, "Group", group);
        return sprite;
    }
    void Check(void *surface) { host->Call(surface, "Update"); }

    // A colliding surface with three overlapping sprites p, q and r that
    // joined in that order, in groups 1, 2 and 3: every pair collides.
    // A handler takes the sprites it names by init-capture, as clang 14
    // lets no lambda capture a structured binding.
    struct ThreeSprites {
        void *surface, *p, *q, *r;
    };
    ThreeSprites MakeThreeSprites() {
        void *surface = MakeCollidingSurface();
        void *p = Sprite(surface, 1);
        void *q = Sprite(surface, 2);
        void *r = Sprite(surface, 3);
        return {surface, p, q, r};
    }
};

struct GroupCase {
    const char *name;
    int32_t groupA;
    int32_t groupB;
    bool collide;
};

const GroupCase groupCases[] = {
    {"DifferentGroups", 1, 2, true},
    {"SameGroup", 3, 3, false},
    {"BothMinusOne", -1, -1, true},
    {"MinusOneAndOne", -1, 1, true},
    {"OneAndMinusOne", 1, -1, true},
    {"FirstInGroupZero", 0, 1, false},
    {"SecondInGroupZero", 1, 0, false},
    {"BothInGroupZero", 0, 0, false},
    {"SameGroupZeroOrAbove", 0x7fffffff, 0x7fffffff, false},
};

class CollisionGroups : public Collisions, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(CollisionGroups, DecideWhetherOverlappingSpritesCollide) {
    void *surface = MakeCollidingSurface();
    void *a = Sprite(surface, GetParam().groupA, 0, 0);
    void *b = Sprite(surface, GetParam().groupB, 10, 10);
    Check(surface);
    std::vector<Pair> expected;
    if (GetParam().collide) expected.push_back({b, a});
    EXPECT_EQ(collisions, expected);
    Check(surface);
    EXPECT_EQ(collisions.size(), expected.size() * 2) << "once per check";
}

INSTANTIATE_TEST_SUITE_P(Groups, CollisionGroups, ::testing::ValuesIn(groupCases), CaseName());

enum class Look { Solid, WhiteBorder5, AllWhite };

struct OverlapCase {
    const char *name;
    int32_t ax, ay;
    Look aLook;
    int32_t bx, by;
    Look bLook;
    bool collide;
};

// Both pictures are 20 x 20; a framed one is opaque from 5 to 14 only.
const OverlapCase overlapCases[] = {
    {"OnePixelCorner", 0, 0, Look::Solid, 19, 19, Look::Solid, true},
    {"SharesRightEdge", 0, 0, Look::Solid, 20, 0, Look::Solid, false},
    {"SharesBottomEdge", 0, 0, Look::Solid, 0, 20, Look::Solid, false},
    {"SharesLeftEdge", 20, 0, Look::Solid, 0, 0, Look::Solid, false},
    {"Apart", 0, 0, Look::Solid, 50, 50, Look::Solid, false},
    {"Covering", 0, 0, Look::Solid, 0, 0, Look::Solid, true},
    {"OnlyOverAWhiteBorder", 0, 0, Look::WhiteBorder5, 16, 0, Look::Solid, false},
    {"ReachesIntoTheOpaqueMiddle", 0, 0, Look::WhiteBorder5, 14, 0, Look::Solid, true},
    {"BothBordersOnly", 0, 0, Look::WhiteBorder5, 12, 12, Look::WhiteBorder5, false},
    {"BordersMeetInTheMiddle", 0, 0, Look::WhiteBorder5, 8, 8, Look::WhiteBorder5, true},
    {"AllWhiteOverSolid", 0, 0, Look::AllWhite, 0, 0, Look::Solid, false},
    {"SolidOverAllWhite", 0, 0, Look::Solid, 0, 0, Look::AllWhite, false},
    {"XWrapsTo10", 65546, 0, Look::Solid, 0, 0, Look::Solid, true},
    {"XWrapsTo50", 65586, 0, Look::Solid, 0, 0, Look::Solid, false},
    {"YWrapsBelowZero", 0, 65535, Look::Solid, 0, 0, Look::Solid, true},
    {"NegativeCoordinates", -30, -30, Look::Solid, -15, -15, Look::Solid, true},
    // Positions wrap, and each sprite is placed from the other by the
    // wrapped difference: sprites that overlap on screen where an edge
    // passes 32,767 collide, on either side of it.
    {"ReachingPast32767", 32740, 0, Look::Solid, 32750, 5, Look::Solid, true},
    {"ReachingPast32767Down", 0, 32760, Look::Solid, 10, 32755, Look::Solid, true},
    {"ApartPast32767", 32740, 0, Look::Solid, 32765, 0, Look::Solid, false},
    {"WrappedAndReachingPast32767", 98280, 0, Look::Solid, 32750, 0, Look::Solid, true},
    {"BordersPast32767", 32740, 0, Look::WhiteBorder5, 32752, 0, Look::WhiteBorder5, false},
    {"EitherSideOf32768", 32760, 0, Look::Solid, 32770, 0, Look::Solid, true},
    {"EitherSideOfMinus32768", 0, -32775, Look::Solid, 0, -32765, Look::Solid, true},
    {"ApartAcross32768", 32760, 0, Look::Solid, 32780, 0, Look::Solid, false},
};

class CollisionOverlap : public Collisions, public ::testing::WithParamInterface<OverlapCase> {
  protected:
    void *Picture(Look look, Rgb colour) {
        switch (look) {
            case Look::Solid:
                return SolidPicture(20, 20, colour);
            case Look::WhiteBorder5:
                return FramedPicture(20, 20, colour, 5);
            case Look::AllWhite:
                return SolidPicture(20, 20, kWhite);
        }
        return nullptr;
    }
};

TEST_P(CollisionOverlap, NeedsOpaquePixelsOfBothInCommon) {
    const OverlapCase &c = GetParam();
    void *surface = MakeCollidingSurface();
    void *a = NewSprite(surface, Picture(c.aLook, kRed), c.ax, c.ay);
    void *b = NewSprite(surface, Picture(c.bLook, kBlue), c.bx, c.by);
    host->Set(a, "Group", int32_t{1});
    host->Set(b, "Group", int32_t{2});
    Check(surface);
    EXPECT_EQ(collisions.size(), c.collide ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Overlaps, CollisionOverlap, ::testing::ValuesIn(overlapCases), CaseName());

// Pure white is judged on the colour bytes alone: at depth 32 a white pixel
// whose fourth byte is set is as transparent for collisions as for drawing.
struct UnusedByteCase {
    const char *name;
    int32_t bx;  // b's x; a stands at 0, both framed by 5 white pixels
    bool collide;
};

const UnusedByteCase unusedByteCases[] = {
    {"BordersOnly", 12, false},
    {"MiddlesMeet", 8, true},
};

class CollisionUnusedByte : public Collisions,
                            public ::testing::WithParamInterface<UnusedByteCase> {};

TEST_P(CollisionUnusedByte, WhiteStaysTransparent) {
    void *surface = MakeCollidingSurface();
    host->Set(surface, "Depth", int32_t{32});
    auto framed = [&](Rgb colour) {
        void *picture = FramedPicture(20, 20, colour, 5);
        emulator::PixelSurface &pixels = host->PictureSurface(picture);
        for (int y = 0; y < pixels.height(); ++y) {
            for (uint32_t &pixel : std::span(pixels.Row(y), pixels.width())) {
                if ((pixel & 0xFFFFFF) == 0xFFFFFF) pixel = 0xFFFFFFFF;
            }
        }
        return picture;
    };
    void *a = NewSprite(surface, framed(kRed), 0, 0);
    void *b = NewSprite(surface, framed(kBlue), GetParam().bx, GetParam().bx);
    host->Set(a, "Group", int32_t{1});
    host->Set(b, "Group", int32_t{2});
    Check(surface);
    EXPECT_EQ(collisions.size(), GetParam().collide ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Overlaps, CollisionUnusedByte, ::testing::ValuesIn(unusedByteCases),
                         CaseName());

// At Depth 0 the platform gives no pixel storage, so a sprite bitmap has no
// mask either and every pixel of it reads as opaque, white ones too; such a
// bitmap is kept after the depth changes, while a picture first shown then
// has its white holes again.
TEST_F(Collisions, PicturesConvertedAtDepthZeroAreOpaqueEverywhere) {
    void *surface = MakeCollidingSurface();
    host->Set(surface, "Depth", int32_t{0});
    void *a = NewSprite(surface, SolidPicture(20, 20, kWhite), 0, 0);
    void *b = NewSprite(surface, SolidPicture(20, 20, kWhite), 10, 10);
    host->Set(a, "Group", int32_t{1});
    host->Set(b, "Group", int32_t{2});
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{b, a}}));
    host->Set(surface, "Depth", int32_t{8});
    void *c = NewSprite(surface, SolidPicture(20, 20, kWhite), 5, 5);
    host->Set(c, "Group", int32_t{3});
    collisions.clear();
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{b, a}}));
}

TEST_F(Collisions, PairsComeLaterSpriteFirst) {
    const auto [surface, p, q, r] = MakeThreeSprites();
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{r, q}, {r, p}, {q, p}}));
}

TEST_F(Collisions, OrderIsTheOrderOfJoiningNotOfPriority) {
    void *surface = MakeCollidingSurface();
    void *p = Sprite(surface, 1);
    void *q = Sprite(surface, 2);
    host->Set(p, "Priority", int32_t{10});
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{q, p}}));
}

TEST_F(Collisions, ClosingS1InTheHandlerEndsItsTurn) {
    const auto [surface, p, q, r] = MakeThreeSprites();
    RecordCollisions(surface, [&, r = r](const Pair &pair) {
        if (pair.s1 == r) host->Call(r, "Close");
    });
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{r, q}, {q, p}}));
    EXPECT_EQ(Tracked(surface), (std::vector<void *>{p, q}));
}

TEST_F(Collisions, ClosingS2InTheHandlerSkipsItForTheRestOfTheCheck) {
    const auto [surface, p, q, r] = MakeThreeSprites();
    RecordCollisions(surface, [&, q = q](const Pair &pair) {
        if (pair.s2 == q) host->Call(q, "Close");
    });
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{r, q}, {r, p}}));
}

// A handler may replace or remove itself while it runs: it finishes its
// call with its own state intact (the captured strings live on the heap,
// where a handler destroyed mid-call would be read after its end), and the
// later pairs of the check go to its successor, or to nobody.
struct SuccessionCase {
    const char *name;
    bool replaced;
    std::vector<std::string> seen;
};

const SuccessionCase successionCases[] = {
    {"Replaced", true, {std::string(40, 'f'), std::string(40, 's'), std::string(40, 's')}},
    {"Removed", false, {std::string(40, 'f')}},
};

class HandlerSuccession : public Collisions,
                          public ::testing::WithParamInterface<SuccessionCase> {};

TEST_P(HandlerSuccession, HandlerChangedInsideItselfFinishesItsCall) {
    void *surface = MakeThreeSprites().surface;
    std::vector<std::string> seen;
    host->SetHandler(surface, "Collision", [&, label = std::string(40, 'f')](void *, EventArgs) {
        emulator::EventHandler successor;
        if (GetParam().replaced) {
            successor = [&seen, label = std::string(40, 's')](void *, EventArgs) {
                seen.push_back(label);
                return intptr_t{0};
            };
        }
        host->SetHandler(surface, "Collision", std::move(successor));
        seen.push_back(label);
        return intptr_t{0};
    });
    Check(surface);
    EXPECT_EQ(seen, GetParam().seen);
    EXPECT_EQ(host->EventRaises(surface, "Collision"), 3) << "raised for every pair";
}

INSTANTIATE_TEST_SUITE_P(Handlers, HandlerSuccession, ::testing::ValuesIn(successionCases),
                         CaseName());

// The check keeps the sprites alive itself: a handler that closes a sprite
// the program no longer holds must leave nothing for the walk to trip on.
TEST_F(Collisions, SpriteClosedInTheHandlerWithoutProgramReferenceIsHeldToTheEnd) {
    void *surface = MakeCollidingSurface();
    void *p = Sprite(surface, 1);
    Value made =
        host->Call(surface, "NewSprite", {SolidPicture(20, 20, kRed), int32_t{0}, int32_t{0}});
    void *r = std::get<void *>(made);
    host->Set(r, "Group", int32_t{2});
    host->Release(r);  // only the surface's list holds it now
    RecordCollisions(surface, [&](const Pair &pair) { host->Call(pair.s1, "Close"); });
    Check(surface);
    ASSERT_EQ(collisions.size(), 1u);
    EXPECT_EQ(collisions[0].s2, p);
    EXPECT_FALSE(host->ledger().IsLive(r)) << "gone once the check let it go";
}

TEST_F(Collisions, SpriteAttachedInTheHandlerIsTestedFromTheNextCheck) {
    void *surface = MakeCollidingSurface();
    void *p = Sprite(surface, 1);
    void *q = Sprite(surface, 2);
    void *late = nullptr;
    RecordCollisions(surface, [&](const Pair &) {
        if (late == nullptr) late = Sprite(surface, 3);
    });
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{q, p}}));
    collisions.clear();
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{late, q}, {late, p}, {q, p}}));
}

TEST_F(Collisions, GroupZeroLeavesAndNonZeroJoinsAtTheEnd) {
    const auto [surface, p, q, r] = MakeThreeSprites();
    ASSERT_EQ(Tracked(surface), (std::vector<void *>{p, q, r}));
    EXPECT_EQ(host->ledger().Find(p)->pluginRefs, 2) << "the list's and the detector's";

    host->Set(p, "Group", int32_t{0});
    EXPECT_EQ(Tracked(surface), (std::vector<void *>{q, r}));
    EXPECT_EQ(host->ledger().Find(p)->pluginRefs, 1);
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{r, q}}));

    host->Set(p, "Group", int32_t{4});
    EXPECT_EQ(Tracked(surface), (std::vector<void *>{q, r, p}));
    host->Set(p, "Group", int32_t{5});
    EXPECT_EQ(Tracked(surface), (std::vector<void *>{q, r, p})) << "tracked once";
    collisions.clear();
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{p, r}, {p, q}, {r, q}}));
}

TEST_F(Collisions, GroupChangedInTheHandlerIsReadAtTheSpritesNextTurn) {
    const auto [surface, p, q, r] = MakeThreeSprites();
    RecordCollisions(surface, [&, q = q, r = r](const Pair &pair) {
        // r's own group was read for its turn; q's is read again at q's.
        if (pair == Pair{r, q}) {
            host->Set(r, "Group", int32_t{1});
            host->Set(q, "Group", int32_t{1});
        }
    });
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{r, q}, {r, p}}));
}

TEST_F(Collisions, PictureTakenAwayInTheHandlerEndsTheTurn) {
    const auto [surface, p, q, r] = MakeThreeSprites();
    RecordCollisions(surface, [&, r = r](const Pair &pair) {
        if (pair.s1 == r) host->Set(r, "Image", Value{static_cast<void *>(nullptr)});
    });
    Check(surface);
    EXPECT_EQ(collisions, (std::vector<Pair>{{r, q}, {q, p}}));
}

// Closing the control from the handler ends the walk: no Collision is raised
// for a control that is gone, though pairs were left.
TEST_F(Collisions, ClosingTheControlInTheHandlerEndsTheCheck) {
    void *surface = MakeThreeSprites().surface;
    host->SetHandler(surface, "Collision", [&](void *, EventArgs) {
        host->CloseControl(surface);
        return intptr_t{0};
    });
    host->Retain(surface);
    host->Call(surface, "Update");
    EXPECT_EQ(host->EventRaises(surface, "Collision"), 1);
    EXPECT_EQ(Data(surface)->closed, 1);
    host->Release(surface);
}

TEST_F(Collisions, OneTrackedSpriteOrNoHandlerRaisesNothing) {
    void *surface = MakeCollidingSurface();
    Sprite(surface, 1);
    Sprite(surface, 0);
    Check(surface);
    EXPECT_TRUE(collisions.empty());
    Sprite(surface, 2);
    host->SetHandler(surface, "Collision", {});
    Check(surface);
    EXPECT_TRUE(collisions.empty());
    EXPECT_EQ(host->EventRaises(surface, "Collision"), 0);
}

TEST_F(Collisions, HandlerInstalledAfterOpenIsNeverRaised) {
    void *surface = MakeSurface();
    RecordCollisions(surface);
    Sprite(surface, 1);
    Sprite(surface, 2);
    Check(surface);
    EXPECT_EQ(Data(surface)->collision, nullptr);
    EXPECT_TRUE(collisions.empty());
}

TEST_F(Collisions, SpritesAttachedBeforeTheDetectorAreNotTracked) {
    void *surface = PlaceSurface();
    void *early = NewSprite(surface, nullptr, 0, 0);
    host->Set(early, "Group", int32_t{1});
    RecordCollisions(surface);
    host->OpenControl(surface);
    host->Set(early, "Image", SolidPicture(20, 20, kRed));
    Sprite(surface, 2);
    Check(surface);
    EXPECT_TRUE(collisions.empty());
    host->Set(early, "Group", int32_t{3});  // a group change tells the detector
    Check(surface);
    EXPECT_EQ(collisions.size(), 1u);
}

// A sprite belongs to one surface's detector at a time: moved to another
// surface, or put on one again after its first surface closed, it joins
// that surface's detector, once.
TEST_F(Collisions, SpriteOnASecondSurfaceJoinsThatSurfacesDetector) {
    void *first = MakeCollidingSurface();
    void *second = MakeCollidingSurface();
    void *moving = Sprite(first, 1);
    void *staying = Sprite(second, 2);
    host->Call(second, "Attach", {moving});
    EXPECT_TRUE(Tracked(first).empty());
    EXPECT_EQ(Tracked(second), (std::vector<void *>{staying, moving}));
    Check(second);
    EXPECT_EQ(collisions, (std::vector<Pair>{{moving, staying}}));

    void *third = MakeCollidingSurface();
    host->CloseControl(second);
    host->Set(moving, "Image", SolidPicture(20, 20, kRed));
    host->Set(staying, "Image", SolidPicture(20, 20, kRed));
    host->Call(third, "Attach", {staying});
    host->Call(third, "Attach", {moving});
    host->Set(moving, "Group", int32_t{5});
    EXPECT_EQ(Tracked(third), (std::vector<void *>{staying, moving}));
    collisions.clear();
    Check(third);
    EXPECT_EQ(collisions, (std::vector<Pair>{{moving, staying}}));
}

// Update from inside the handler runs a second check while the first is
// still walking: each must walk its own sprites and give back only the
// references it took.
TEST_F(Collisions, CheckStartedFromTheHandlerLeavesTheOuterWalkIntact) {
    void *surface = MakeCollidingSurface();
    void *p = Sprite(surface, 1);
    void *q = Sprite(surface, 2);
    std::vector<void *> extra;
    int depth = 0;
    RecordCollisions(surface, [&](const Pair &) {
        if (depth == 0) {
            ++depth;
            // Enough sprites that the inner check needs more storage than the
            // outer one holds.
            for (int i = 0; i < 40; ++i) extra.push_back(Sprite(surface, 3 + i));
            host->Call(surface, "Update");
            --depth;
        }
    });
    Check(surface);
    ASSERT_FALSE(collisions.empty());
    EXPECT_EQ(collisions.front(), (Pair{q, p}));
    const size_t inner = 42 * 41 / 2;
    EXPECT_EQ(collisions.size(), 1 + inner) << "the outer walk had one pair";
}

}  // namespace
}  // namespace surface_test
