// What Kestrune registers, read back from the records the host keeps, against
// the control and class as the host language documents them.
#include <cstddef>

#include "tests/support/sprite_record.h"
#include "tests/surface/surface_fixture.h"

namespace surface_test {
namespace {

using surface_test::PrintTo;

using kestrune::SurfaceData;

// Converts an offsetof result to the int32_t that param holds, so field offsets and small plain
// numbers can stand in one column and compare without mixing signs.
int32_t SurfaceField(size_t offset) {
    return static_cast<int32_t>(offset);
}

class SurfaceRegistration : public SurfaceTest {
  protected:
    // Returns a reference to the record itself, not a copy, so the tests see what the host wrote
    // into it after registration, such as dataOffset and the event ids.
    const ControlDefinition &Record() {
        const ControlDefinition *record = host->FindControl("SpriteSurface");
        EXPECT_NE(record, nullptr);
        return *record;
    }
};

TEST_F(SurfaceRegistration, ControlRecordHoldsEveryField) {
    const ControlDefinition &record = Record();
    EXPECT_EQ(record.version, 6);
    EXPECT_STREQ(record.name, "SpriteSurface");
    // The size follows the struct, so a new field in SurfaceData needs no edit here.
    EXPECT_EQ(record.dataSize, static_cast<int32_t>(sizeof(SurfaceData)));
    EXPECT_EQ(record.flags, 0);
    EXPECT_EQ(record.toolbarPicture, 188);
    EXPECT_EQ(record.toolbarPicture2, 189);
    EXPECT_EQ(record.defaultWidth, 256);
    EXPECT_EQ(record.defaultHeight, 192);
    // The three counts are literals here and are compared with the table sizes in later tests, so
    // adding a property, method or event means changing both the number and the table.
    EXPECT_EQ(record.propertyCount, 11);
    EXPECT_EQ(record.methodCount, 9);
    EXPECT_EQ(record.eventCount, 3);
    EXPECT_NE(record.behaviour, nullptr);
    EXPECT_NE(record.dataOffset, 0) << "the host writes its offset";
    for (int32_t reserved : record.reserved) EXPECT_EQ(reserved, 0);
}

// One expected property. Accessors are described only as direct or not, because the row compares
// them with TORV_DIRECT and does not name the functions behind the others.
struct PropertyRow {
    const char *name;
    const char *category;  // or null
    const char *type;
    // Compared as a whole value, so an extra bit in the record fails the test.
    int32_t flags;
    bool directGetter;
    bool directSetter;
    // For rows with a direct getter this is the byte offset of the field in SurfaceData. For the
    // four bounds properties it is a number that tells them apart: left 0, top 1, width 2, height
    // 3.
    int32_t param;
};

// Rows are matched to the record by index, so their order is part of the expectation, and the next
// test relies on the bounds properties being at 5 to 8. ClickToClose has the same offset as
// ClickToStop, so both names read and write one field.
const PropertyRow surfaceProperties[] = {
    {"FrameSpeed", "Behavior", "Integer", 0, true, true,
     SurfaceField(offsetof(SurfaceData, frameSpeed))},
    {"ClickToStop", "Behavior", "Boolean", 0, true, true,
     SurfaceField(offsetof(SurfaceData, clickToStop))},
    {"ClickToClose", "Behavior", "Boolean", 2, true, true,
     SurfaceField(offsetof(SurfaceData, clickToStop))},
    {"Backdrop", "Appearance", "Picture", 0, true, false,
     SurfaceField(offsetof(SurfaceData, backdrop))},
    {"Depth", "Appearance", "Integer", 0, true, false, SurfaceField(offsetof(SurfaceData, depth))},
    {"SurfaceWidth", "Appearance", "Integer", 0, false, false, 2},
    {"SurfaceHeight", "Appearance", "Integer", 0, false, false, 3},
    {"SurfaceLeft", "Appearance", "Integer", 0, false, false, 0},
    {"SurfaceTop", "Appearance", "Integer", 0, false, false, 1},
    {"ScrollY", nullptr, "Integer", 2, true, true, SurfaceField(offsetof(SurfaceData, scrollY))},
    {"ScrollX", nullptr, "Integer", 2, true, true, SurfaceField(offsetof(SurfaceData, scrollX))},
};

TEST_F(SurfaceRegistration, PropertiesInOrderWithTypesFlagsAndParams) {
    const ControlDefinition &record = Record();
    // An ASSERT, because the loop below uses the record's count to index the table: a twelfth
    // property would otherwise read past its eleven rows.
    ASSERT_EQ(record.propertyCount, static_cast<int32_t>(std::size(surfaceProperties)));
    for (int32_t i = 0; i < record.propertyCount; ++i) {
        const PropertyDefinition &p = record.properties[i];
        const PropertyRow &expected = surfaceProperties[i];
        SCOPED_TRACE(expected.name);
        EXPECT_STREQ(p.name, expected.name);
        // EXPECT_STREQ treats two null pointers as equal and null as different from an empty
        // string, so the ScrollX and ScrollY rows demand a null category.
        EXPECT_STREQ(p.category, expected.category);
        EXPECT_STREQ(p.type, expected.type);
        EXPECT_EQ(p.flags, expected.flags);
        // Comparing two truth values checks both directions: a row with false fails if the
        // accessor has become direct. The non-null checks below then require a real function in
        // its place.
        EXPECT_EQ(p.getter == TORV_DIRECT, expected.directGetter);
        EXPECT_EQ(p.setter == TORV_DIRECT, expected.directSetter);
        EXPECT_NE(p.getter, nullptr);
        EXPECT_NE(p.setter, nullptr) << "no property of the surface is read-only";
        EXPECT_EQ(p.param, expected.param);
        EXPECT_EQ(p.reserved, 0);
        EXPECT_EQ(p.enumCount, 0);
        EXPECT_EQ(p.enumValues, nullptr);
    }
}

TEST_F(SurfaceRegistration, BoundsPropertiesShareOneGetterAndOneSetter) {
    const ControlDefinition &record = Record();
    // Index 5 is SurfaceWidth, the reference for SurfaceHeight, SurfaceLeft and SurfaceTop at 6 to
    // 8. Since the functions are shared, param is what selects the edge or size.
    for (int32_t i = 6; i < 9; ++i) {
        EXPECT_EQ(record.properties[i].getter, record.properties[5].getter);
        EXPECT_EQ(record.properties[i].setter, record.properties[5].setter);
    }
}

// Compared character for character with the record, including spaces and letter case. Positions
// matter too: the test below takes 1 as Close and 2 as Stop.
const char *const surfaceMethods[] = {
    "Run",
    "Close",
    "Stop",
    "NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite",
    "Attach(s as Sprite)",
    "KeyTest(KeyCode as Integer) as Boolean",
    "Scroll(dx as Integer, dy as Integer)",
    "Update",
    "PaintTile(XPos as Integer, YPos as Integer)",
};

TEST_F(SurfaceRegistration, MethodsInOrderWithExactDeclarations) {
    const ControlDefinition &record = Record();
    ASSERT_EQ(record.methodCount, static_cast<int32_t>(std::size(surfaceMethods)));
    for (int32_t i = 0; i < record.methodCount; ++i) {
        SCOPED_TRACE(surfaceMethods[i]);
        EXPECT_STREQ(record.methods[i].declaration, surfaceMethods[i]);
        EXPECT_NE(record.methods[i].function, nullptr);
        EXPECT_EQ(record.methods[i].reserved, nullptr);
    }
    // Close ends the loop exactly as Stop does: it is the same function.
    EXPECT_EQ(record.methods[1].function, record.methods[2].function);
}

// The mix of "As" and "as" is part of the expected text, because the comparison is case-sensitive.
const char *const surfaceEvents[] = {
    "PaintTile(g As Graphics, xpos As Integer, ypos as Integer)",
    "NextFrame()",
    "Collision(s1 as Sprite, s2 as Sprite)",
};

TEST_F(SurfaceRegistration, EventsInOrderWithIdsFromTheHost) {
    const ControlDefinition &record = Record();
    ASSERT_EQ(record.eventCount, static_cast<int32_t>(std::size(surfaceEvents)));
    for (int32_t i = 0; i < record.eventCount; ++i) {
        SCOPED_TRACE(surfaceEvents[i]);
        EXPECT_STREQ(record.events[i].declaration, surfaceEvents[i]);
        // Only a non-zero id is required, so the test does not depend on which number the host
        // hands out.
        EXPECT_NE(record.events[i].eventId, 0);
    }
}

TEST_F(SurfaceRegistration, FillsInitialisePaintOpenAndCloseSlotsOnly) {
    const ControlBehaviour &behaviour = *Record().behaviour;
    for (int slot = 0; slot < TORV_BEHAVIOUR_SLOTS; ++slot) {
        // The comparison below works both ways: these four slots must be filled and the others
        // must be null. Handling a further slot in the plug-in fails here until it is added to
        // this expression.
        bool filled = slot == TORV_SLOT_INITIALISE || slot == TORV_SLOT_PAINT ||
                      slot == TORV_SLOT_OPEN || slot == TORV_SLOT_CLOSE;
        EXPECT_EQ(behaviour.slots[slot] != nullptr, filled) << "slot " << slot;
    }
}

using testing_support::kSpriteProperties;

// The order matters because the control's method and event declarations use Sprite as a type, so
// the class has to be known first.
TEST_F(SurfaceRegistration, SpriteClassIsRegisteredBeforeTheControlThatNamesIt) {
    const auto &registrations = host->Registrations();
    // Stops the test before the two fixed indexes below if the plug-in registered fewer records.
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[0].name, "Sprite");
    EXPECT_EQ(registrations[1].name, "SpriteSurface");
    const ClassDefinition *sprite = host->FindClass("Sprite");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->version, 6);
    EXPECT_EQ(sprite->dataSize, static_cast<int32_t>(sizeof(SpriteData)));
    EXPECT_NE(sprite->constructor, nullptr);
    EXPECT_NE(sprite->destructor, nullptr);
    // Guards the loop, which indexes kSpriteProperties by the record's own count.
    ASSERT_EQ(sprite->propertyCount, static_cast<int32_t>(std::size(kSpriteProperties)));
    for (int32_t i = 0; i < sprite->propertyCount; ++i) {
        SCOPED_TRACE(kSpriteProperties[i].name);
        EXPECT_STREQ(sprite->properties[i].name, kSpriteProperties[i].name);
        EXPECT_STREQ(sprite->properties[i].type, kSpriteProperties[i].type);
        EXPECT_EQ(sprite->properties[i].getter == TORV_DIRECT, kSpriteProperties[i].directGetter);
        EXPECT_EQ(sprite->properties[i].setter == TORV_DIRECT, kSpriteProperties[i].directSetter);
    }
    ASSERT_EQ(sprite->methodCount, 1);
    EXPECT_STREQ(sprite->methods[0].declaration, "Close");
}

// The host language's own view: the NewSprite result is a Sprite the program
// can use at once.
TEST_F(SurfaceRegistration, NewSpriteAnswersAnInstanceOfTheRegisteredSpriteClass) {
    void *surface = MakeSurface();
    // A null picture is enough here: X and Y are read straight after creation, with no Update in
    // between.
    void *sprite = NewSprite(surface, nullptr, 3, 4);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(host->ClassOf(sprite), "Sprite");
    EXPECT_EQ(host->GetInt(sprite, "X"), 3);
    EXPECT_EQ(host->GetInt(sprite, "Y"), 4);
}

}  // namespace
}  // namespace surface_test
