// Kestrune as a host first meets it: the entry sequence, the Sprite class
// record, and a Sprite that is not on any surface.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "sprite/sprite_data.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_host.h"
#include "tests/support/sprite_record.h"

namespace {

using emulator::Host;
using emulator::HostOptions;
using testing_support::KestrunePath;
using testing_support::LoadPlugin;

TEST(KestruneEntry, AnnouncesVersionSixAndRegistersSpriteBeforeTheSurface) {
    auto host = LoadPlugin(KestrunePath());
    EXPECT_EQ(host->AnnouncedVersion(), 6);
    ASSERT_EQ(host->Registrations().size(), 2u);
    EXPECT_EQ(host->Registrations()[0].name, "Sprite");
    EXPECT_EQ(host->Registrations()[0].kind, emulator::Registration::Kind::Class);
    EXPECT_EQ(host->Registrations()[1].name, "SpriteSurface");
    EXPECT_EQ(host->Registrations()[1].kind, emulator::Registration::Kind::Control);
}

TEST(KestruneEntry, RegistersEvenWithoutRegisterPluginVersion) {
    auto host = LoadPlugin(KestrunePath(), HostOptions{.unresolved = {"RegisterPluginVersion"}});
    EXPECT_EQ(host->AnnouncedVersion(), -1);
    EXPECT_NE(host->FindClass("Sprite"), nullptr);
    EXPECT_NE(host->FindControl("SpriteSurface"), nullptr);
}

TEST(SpriteRecord, HoldsEveryFieldAsRegistered) {
    auto host = LoadPlugin(KestrunePath());
    const ClassDefinition *record = host->FindClass("Sprite");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->version, 6);
    EXPECT_STREQ(record->name, "Sprite");
    EXPECT_EQ(record->reserved1, 0);
    EXPECT_EQ(record->dataSize, static_cast<int32_t>(sizeof(kestrune::SpriteData)));
    EXPECT_NE(record->dataOffset, 0) << "the host writes its offset";
    EXPECT_NE(record->constructor, nullptr);
    EXPECT_NE(record->destructor, nullptr) << "it does what Close does";
    for (int32_t reserved : record->reserved2) EXPECT_EQ(reserved, 0);

    const auto &expected = testing_support::kSpriteProperties;
    ASSERT_EQ(record->propertyCount, 7);
    for (int32_t i = 0; i < record->propertyCount; ++i) {
        const PropertyDefinition &p = record->properties[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(p.name, expected[i].name);
        EXPECT_STREQ(p.type, expected[i].type);
        EXPECT_EQ(p.category, nullptr);
        EXPECT_EQ(p.flags, 0);
        EXPECT_EQ(p.getter == TORV_DIRECT, expected[i].directGetter);
        EXPECT_NE(p.getter, nullptr);
        EXPECT_EQ(p.setter == TORV_DIRECT, expected[i].directSetter);
        EXPECT_NE(p.setter, nullptr);
        EXPECT_EQ(p.param, expected[i].param);
        EXPECT_EQ(p.reserved, 0);
        EXPECT_EQ(p.enumCount, 0);
        EXPECT_EQ(p.enumValues, nullptr);
    }
    ASSERT_EQ(record->methodCount, 1);
    EXPECT_STREQ(record->methods[0].declaration, "Close");
    EXPECT_NE(record->methods[0].function, nullptr);
    EXPECT_EQ(record->methods[0].reserved, nullptr);
}

// The plug-in must find its data where the host put it, whatever that is.
class UnattachedSprite : public ::testing::TestWithParam<int32_t> {
  protected:
    void SetUp() override {
        host = LoadPlugin(KestrunePath(), HostOptions{.dataOffsetBase = GetParam()});
        sprite = host->NewInstance("Sprite");
        ASSERT_NE(sprite, nullptr);
    }
    void TearDown() override {
        host->Release(sprite);
        EXPECT_EQ(host->LedgerReport(), "");
    }
    int32_t Stored(size_t offset) {
        int32_t value;
        std::memcpy(&value,
                    static_cast<char *>(sprite) + host->FindClass("Sprite")->dataOffset + offset,
                    sizeof value);
        return value;
    }

    std::unique_ptr<Host> host;
    void *sprite = nullptr;
};

TEST_P(UnattachedSprite, StartsAtZeroWithoutAPicture) {
    for (const char *name : {"X", "Y", "Priority", "Group", "ScreenX", "ScreenY"}) {
        EXPECT_EQ(host->GetInt(sprite, name), 0) << name;
    }
    EXPECT_EQ(host->GetObject(sprite, "Image"), nullptr);
}

TEST_P(UnattachedSprite, DirectPropertiesLiveInTheInstanceData) {
    host->Set(sprite, "X", int32_t{-123456});
    host->Set(sprite, "Y", int32_t{7});
    EXPECT_EQ(Stored(offsetof(kestrune::SpriteData, x)), -123456);
    EXPECT_EQ(Stored(offsetof(kestrune::SpriteData, y)), 7);
    EXPECT_EQ(host->GetInt(sprite, "ScreenX"), -123456);
}

// A property found once and set through the reference lands where the
// name would have put it, direct or through the plug-in's setter; the
// reference is for its own class only, and one to nothing sets nothing.
TEST_P(UnattachedSprite, PropertyFoundOnceSetsLikeItsName) {
    const emulator::PropertyRef x = host->FindProperty("Sprite", "x");
    const emulator::PropertyRef screenY = host->FindProperty("Sprite", "ScreenY");
    EXPECT_TRUE(host->Set(sprite, x, int32_t{-99}));
    EXPECT_TRUE(host->Set(sprite, screenY, int32_t{12}));
    EXPECT_EQ(Stored(offsetof(kestrune::SpriteData, x)), -99);
    EXPECT_EQ(host->GetInt(sprite, "Y"), 12);

    EXPECT_FALSE(host->Set(sprite, host->FindProperty("Sprite", "NoSuchProperty"), int32_t{1}));
    EXPECT_FALSE(host->Set(sprite, host->FindProperty("NoSuchClass", "X"), int32_t{1}));
    void *window = host->NewWindow(8, 8);
    void *surface = host->NewControl("SpriteSurface", window, HostRect{0, 0, 8, 8});
    EXPECT_FALSE(host->Set(surface, x, int32_t{5}));
    EXPECT_EQ(Stored(offsetof(kestrune::SpriteData, x)), -99);
    host->Release(window);
}

TEST_P(UnattachedSprite, ScreenCoordinatesAreWorldCoordinates) {
    host->Set(sprite, "ScreenX", int32_t{40});
    host->Set(sprite, "ScreenY", int32_t{-3});
    EXPECT_EQ(host->GetInt(sprite, "X"), 40);
    EXPECT_EQ(host->GetInt(sprite, "Y"), -3);
    host->Set(sprite, "ScreenX", int32_t{INT32_MAX});
    EXPECT_EQ(host->GetInt(sprite, "X"), INT32_MAX);
}

TEST_P(UnattachedSprite, PriorityAndGroupOnlyStore) {
    host->Set(sprite, "Priority", int32_t{-9});
    host->Set(sprite, "Group", int32_t{INT32_MIN});
    EXPECT_EQ(host->GetInt(sprite, "Priority"), -9);
    EXPECT_EQ(host->GetInt(sprite, "Group"), INT32_MIN);
    EXPECT_EQ(host->LedgerReport(), "");
}

TEST_P(UnattachedSprite, ClosingTwiceWithoutAPictureChangesNothing) {
    host->Set(sprite, "X", int32_t{5});
    host->Set(sprite, "Priority", int32_t{3});
    host->Call(sprite, "Close");
    host->Call(sprite, "Close");
    EXPECT_EQ(host->GetInt(sprite, "X"), 5);
    EXPECT_EQ(host->GetInt(sprite, "Priority"), 3);
    EXPECT_EQ(host->LedgerReport(), "");
}

TEST_P(UnattachedSprite, HoldsItsPictureUntilClosedAndCanBeGivenOneAgain) {
    void *first = host->NewPicture(8, 8);
    void *second = host->NewPicture(8, 8);
    host->Set(sprite, "Image", first);
    EXPECT_EQ(host->GetObject(sprite, "Image"), first);
    EXPECT_EQ(host->ledger().Find(first)->pluginRefs, 1);
    host->Set(sprite, "Image", second);
    EXPECT_EQ(host->ledger().Find(first)->pluginRefs, 0);
    EXPECT_EQ(host->ledger().Find(second)->pluginRefs, 1);
    host->Set(sprite, "Image", second);  // the same picture again: still one reference
    EXPECT_EQ(host->ledger().Find(second)->pluginRefs, 1);
    host->Set(sprite, "X", int32_t{11});
    host->Call(sprite, "Close");
    EXPECT_EQ(host->GetObject(sprite, "Image"), nullptr);
    EXPECT_EQ(host->LedgerReport(), "");
    host->Set(sprite, "Image", first);
    EXPECT_EQ(host->GetInt(sprite, "X"), 11);
    host->Call(sprite, "Close");
    host->Release(first);
    host->Release(second);
}

TEST_P(UnattachedSprite, NonePictureIsAccepted) {
    host->Set(sprite, "Image", static_cast<void *>(nullptr));
    EXPECT_EQ(host->GetObject(sprite, "Image"), nullptr);
    host->Call(sprite, "Close");
}

INSTANTIATE_TEST_SUITE_P(DataOffsets, UnattachedSprite, ::testing::Values(24, 56, 1000),
                         [](const auto &tested) {
                             return "offset" + std::to_string(tested.param);
                         });

// A sprite the program lets go without closing it: the destructor gives its
// picture back, as Close would, and a closed sprite's destructor gives back
// nothing more.
struct DroppedCase {
    const char *name;
    bool withPicture;
    bool closedFirst;
};

const DroppedCase droppedCases[] = {
    {"WithoutAPicture", false, false},
    {"WithAPicture", true, false},
    {"ClosedBefore", true, true},
};

using testing_support::PrintTo;

class DroppedSprite : public ::testing::TestWithParam<DroppedCase> {};

TEST_P(DroppedSprite, GivesBackItsPicture) {
    auto host = LoadPlugin(KestrunePath());
    void *sprite = host->NewInstance("Sprite");
    ASSERT_NE(sprite, nullptr);
    void *picture = host->NewPicture(4, 4);
    if (GetParam().withPicture) host->Set(sprite, "Image", picture);
    if (GetParam().closedFirst) host->Call(sprite, "Close");
    host->Release(sprite);
    EXPECT_FALSE(host->ledger().IsLive(sprite));
    EXPECT_EQ(host->ledger().Find(picture)->pluginRefs, 0) << "the picture is given back";
    host->Release(picture);
    EXPECT_EQ(host->LedgerReport(), "");
}

INSTANTIATE_TEST_SUITE_P(Lifetime, DroppedSprite, ::testing::ValuesIn(droppedCases),
                         testing_support::CaseName());

// Without the reference callbacks the sprite still stores its picture.
TEST(SpriteLifetime, WorksWithoutLockAndUnlock) {
    auto host = LoadPlugin(KestrunePath(),
                           HostOptions{.unresolved = {"TORVLockObject", "TORVUnlockObject"}});
    void *sprite = host->NewInstance("Sprite");
    void *picture = host->NewPicture(4, 4);
    host->Set(sprite, "Image", picture);
    EXPECT_EQ(host->GetObject(sprite, "Image"), picture);
    EXPECT_EQ(host->ledger().Find(picture)->pluginRefs, 0);
    host->Call(sprite, "Close");
    EXPECT_EQ(host->GetObject(sprite, "Image"), nullptr);
    host->Release(picture);
    host->Release(sprite);
    EXPECT_EQ(host->LedgerReport(), "");
}

}  // namespace
