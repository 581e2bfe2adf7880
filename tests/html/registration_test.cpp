// What the host learns when it loads Morvane: the order of registration and
// every field of every record, read from the records the host was handed.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/html/morvane_fixture.h"

namespace morvane_test {
namespace {

using emulator::Registration;

// Pointer size of the build, 4 or 8. Expected sizes and offsets that depend on pointers are
// written in terms of it, so the same tables hold for 32-bit and 64-bit builds.
constexpr int32_t kHandle = static_cast<int32_t>(sizeof(void *));

class RegistrationTest : public MorvaneTest {};

TEST_F(RegistrationTest, ClassesComeBeforeTheControlAndTheGlobalFunctionsInTableOrder) {
    struct Expected {
        Registration::Kind kind;
        const char *name;
    };
    // The order is part of what is checked. Two classes and one control fill places 0 to 2, so the
    // global functions start at place 3, which the test of their records relies on.
    const Expected expected[] = {
        {Registration::Kind::Class, "PageRequestZQT"},
        {Registration::Kind::Class, "HistoryZQT"},
        {Registration::Kind::Control, "HTMLViewerZQT"},
        {Registration::Kind::GlobalMethod, "HTMLAvailableZQT"},
        {Registration::Kind::GlobalMethod, "HTMLVersionZQT"},
        {Registration::Kind::GlobalMethod, "HTMLUtilCreateFullURLZQT"},
        {Registration::Kind::GlobalMethod, "HTMLUtilFileFromURLZQT"},
        {Registration::Kind::GlobalMethod, "HTMLUtilURLFromFileZQT"},
    };
    const std::vector<Registration> &registered = host().Registrations();
    // Stops the test on a different count, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(registered.size(), std::size(expected));
    for (size_t i = 0; i < registered.size(); ++i) {
        // Adds the expected name to any failure in this pass, so a shift in the order can be seen
        // from the messages.
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(registered[i].kind, expected[i].kind);
        EXPECT_EQ(registered[i].name, expected[i].name);
    }
    EXPECT_EQ(host().AnnouncedVersion(), 6);
}

// Loads the plug-in into a host that withholds one callback. The version then stays at -1, but the
// registrations must all still arrive: 2 classes, 1 control and 5 global functions make 8.
TEST_F(RegistrationTest, EverythingIsRegisteredWithoutTheVersionCallback) {
    // Replaces the host that SetUp loaded with default options, so what follows reads the new host
    // only.
    Load(emulator::HostOptions{.unresolved = {"RegisterPluginVersion"}});
    EXPECT_EQ(host().AnnouncedVersion(), -1);
    EXPECT_EQ(host().Registrations().size(), 8u);
    EXPECT_NE(host().FindControl("HTMLViewerZQT"), nullptr);
}

// --- Class records ---------------------------------------------------------------

struct ClassCase {
    const char *name;
    int32_t dataSize;
    bool hasConstructor;
    int32_t propertyCount;
    // Close has to stay the last entry, since the test compares the function of the last method
    // with the destructor.
    std::vector<const char *> methods;  // declarations in registration order
};

// The data of PageRequestZQT is three pointers, a 4-byte integer and a boolean, padded to a whole
// number of pointers. With 4-byte pointers that is 12 + 4 + 1 = 17, padded to 20; with 8-byte
// pointers it is 24 + 4 + 1 = 29, padded to 32. HistoryZQT keeps a single handle and registers no
// properties.
const ClassCase kClassCases[] = {
    {"PageRequestZQT", kHandle == 4 ? 20 : 3 * kHandle + 8, false, 5, {"Close"}},
    {"HistoryZQT",
     kHandle,
     true,
     0,
     {"AddToHistory(url as string,title as string)", "InHistory(url as string) as boolean",
      "CanGoBack as boolean", "GoBack as string", "CanGoForward as boolean", "GoForward as string",
      "CanGoHome as boolean", "GoHome as string", "Close"}},
};

class ClassRecordTest : public MorvaneTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ClassRecordTest, HoldsWhatTheHostIsToKnow) {
    const ClassCase &c = GetParam();
    const ClassDefinition *record = host().FindClass(c.name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->version, 6);
    EXPECT_STREQ(record->name, c.name);
    EXPECT_EQ(record->reserved1, 0);
    EXPECT_EQ(record->dataSize, c.dataSize);
    // Only the sign can be checked, as the host picks the offset when it takes the record.
    EXPECT_GT(record->dataOffset, 0) << "written by the host";
    EXPECT_EQ(record->constructor != nullptr, c.hasConstructor);
    ASSERT_NE(record->destructor, nullptr);
    EXPECT_EQ(record->propertyCount, c.propertyCount);
    // The table pointer must be null exactly when the count is 0, as it is for HistoryZQT.
    EXPECT_EQ(record->properties != nullptr, c.propertyCount > 0);
    // A wrong count ends the test here, before the loop or the check of the last method can index
    // past the registered table.
    ASSERT_EQ(record->methodCount, static_cast<int32_t>(c.methods.size()));
    for (size_t i = 0; i < c.methods.size(); ++i) {
        const MethodDefinition &method = record->methods[i];
        EXPECT_STREQ(method.declaration, c.methods[i]);
        EXPECT_NE(method.function, nullptr) << c.methods[i];
        EXPECT_EQ(method.reserved, nullptr) << c.methods[i];
    }
    // Close and the destructor are one function, safe to run twice.
    EXPECT_EQ(record->methods[c.methods.size() - 1].function, record->destructor);
    for (int32_t reserved : record->reserved2) EXPECT_EQ(reserved, 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassRecordTest, ::testing::ValuesIn(kClassCases), CaseName{});

// --- Property records ----------------------------------------------------------

enum class Side { Direct, Function, None };

// Sorts a getter or setter pointer into three kinds. The direct marker is compared first because
// it is itself not null and would otherwise be taken for a function.
Side SideOf(const void *side) {
    if (side == TORV_DIRECT) return Side::Direct;
    return side != nullptr ? Side::Function : Side::None;
}

// One expected property record, found by its owner and its place in that owner's table. As the
// lookup goes by index and the name is compared afterwards, a property that moved within the table
// fails even if its contents are unchanged.
struct PropertyCase {
    const char *name;  // owner_property, for the test's name
    const char *owner;
    int index;
    const char *category;  // null for none
    const char *property;
    const char *type;
    int32_t flags;
    Side getter;
    Side setter;
    // For a side that is direct this is the field's offset in the instance data. Viewer properties
    // with a getter function and no setter have 0 here.
    int32_t param;
    bool scrollbarEnum;  // "On", "Off", "Auto"
};

// The request's offsets grow with the pointer size: File sits at 8 or 16 and DisplayFile at 16 or
// 28. The viewer's offsets are the same for both sizes, with two integers at 0 and 4 and booleans
// from 8 to 12. They need not follow the table order: CallWasURLVisited, at index 11, has offset
// 11, while CallNewURL, after it, has offset 10.
const PropertyCase kPropertyCases[] = {
    // PageRequestZQT: every side direct or none, params at the fields.
    {"PageRequest_RootURL", "PageRequestZQT", 0, nullptr, "RootURL", "String", 2, Side::Direct,
     Side::None, 0, false},
    {"PageRequest_LinkURL", "PageRequestZQT", 1, nullptr, "LinkURL", "String", 2, Side::Direct,
     Side::None, kHandle, false},
    {"PageRequest_File", "PageRequestZQT", 2, nullptr, "File", "Folderitem", 2, Side::Direct,
     Side::Direct, 2 * kHandle, false},
    {"PageRequest_URLSourceType", "PageRequestZQT", 3, nullptr, "URLSourceType", "Integer", 2,
     Side::Direct, Side::None, 3 * kHandle, false},
    {"PageRequest_DisplayFile", "PageRequestZQT", 4, nullptr, "DisplayFile", "boolean", 0,
     Side::Direct, Side::Direct, 3 * kHandle + 4, false},
    // HTMLViewerZQT.
    {"Viewer_ScollbarH", "HTMLViewerZQT", 0, "Appearance", "ScollbarH", "Integer", 1, Side::Direct,
     Side::Function, 0, true},
    {"Viewer_ScollbarV", "HTMLViewerZQT", 1, "Appearance", "ScollbarV", "Integer", 1, Side::Direct,
     Side::Function, 4, true},
    {"Viewer_Drawborder", "HTMLViewerZQT", 2, "Appearance", "Drawborder", "Boolean", 1,
     Side::Direct, Side::Function, 8, false},
    {"Viewer_GrowboxCutOut", "HTMLViewerZQT", 3, "Appearance", "GrowboxCutOut", "Boolean", 1,
     Side::Direct, Side::Function, 9, false},
    {"Viewer_BaseURL", "HTMLViewerZQT", 4, "HTMLViewer", "BaseURL", "String", 2, Side::Function,
     Side::None, 0, false},
    {"Viewer_RootURL", "HTMLViewerZQT", 5, "HTMLViewer", "RootURL", "String", 2, Side::Function,
     Side::None, 0, false},
    {"Viewer_HTMLURL", "HTMLViewerZQT", 6, "HTMLViewer", "HTMLURL", "String", 2, Side::Function,
     Side::None, 0, false},
    {"Viewer_Title", "HTMLViewerZQT", 7, "HTMLViewer", "Title", "String", 2, Side::Function,
     Side::None, 0, false},
    {"Viewer_HTMLFile", "HTMLViewerZQT", 8, "HTMLViewer", "HTMLFile", "Folderitem", 2,
     Side::Function, Side::None, 0, false},
    {"Viewer_BestWidth", "HTMLViewerZQT", 9, "Appearance", "BestWidth", "Integer", 2,
     Side::Function, Side::None, 0, false},
    {"Viewer_BestHeight", "HTMLViewerZQT", 10, "Appearance", "BestHeight", "Integer", 2,
     Side::Function, Side::None, 0, false},
    {"Viewer_CallWasURLVisited", "HTMLViewerZQT", 11, "Events", "CallWasURLVisited", "Boolean", 0,
     Side::Direct, Side::Function, 11, false},
    {"Viewer_CallNewURL", "HTMLViewerZQT", 12, "Events", "CallNewURL", "Boolean", 0, Side::Direct,
     Side::Function, 10, false},
    {"Viewer_CallURLtoFile", "HTMLViewerZQT", 13, "Events", "CallURLtoFile", "Boolean", 0,
     Side::Direct, Side::Function, 12, false},
};

class PropertyRecordTest : public MorvaneTest, public ::testing::WithParamInterface<PropertyCase> {
  protected:
    // Looks the owner up among the classes first and then among the controls, so one table can
    // cover both. An unknown owner or an index past the end gives null, which the test reports
    // instead of reading beyond the table.
    const PropertyDefinition *Record(const PropertyCase &c) {
        if (const ClassDefinition *owner = host().FindClass(c.owner)) {
            // Once a class is found the answer is final; a bad index does not fall through to the
            // controls.
            return c.index < owner->propertyCount ? &owner->properties[c.index] : nullptr;
        }
        const ControlDefinition *control = host().FindControl(c.owner);
        if (control == nullptr || c.index >= control->propertyCount) return nullptr;
        return &control->properties[c.index];
    }
};

TEST_P(PropertyRecordTest, IsRegisteredExactlyAsTabled) {
    const PropertyCase &c = GetParam();
    const PropertyDefinition *record = Record(c);
    ASSERT_NE(record, nullptr);
    if (c.category == nullptr) {
        EXPECT_EQ(record->category, nullptr);
    } else {
        EXPECT_STREQ(record->category, c.category);
    }
    EXPECT_STREQ(record->name, c.property);
    EXPECT_STREQ(record->type, c.type);  // case counts: "boolean", "Folderitem"
    EXPECT_EQ(record->flags, c.flags);
    EXPECT_EQ(SideOf(record->getter), c.getter);
    EXPECT_EQ(SideOf(record->setter), c.setter);
    EXPECT_EQ(record->param, c.param);
    EXPECT_EQ(record->reserved, 0);
    if (c.scrollbarEnum) {
        // Both checks stop the test, because the three entries are read straight afterwards.
        ASSERT_EQ(record->enumCount, 3);
        ASSERT_NE(record->enumValues, nullptr);
        EXPECT_STREQ(record->enumValues[0], "On");
        EXPECT_STREQ(record->enumValues[1], "Off");
        EXPECT_STREQ(record->enumValues[2], "Auto");
    } else {
        // A property without choices must have neither a count nor a table, so a leftover pointer
        // fails too.
        EXPECT_EQ(record->enumCount, 0);
        EXPECT_EQ(record->enumValues, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Properties, PropertyRecordTest, ::testing::ValuesIn(kPropertyCases),
                         CaseName{});

// --- The control record --------------------------------------------------------

TEST_F(RegistrationTest, ViewerControlRecordHoldsEveryTabledField) {
    const ControlDefinition *record = host().FindControl("HTMLViewerZQT");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->version, 6);
    EXPECT_STREQ(record->name, "HTMLViewerZQT");
    // A plain number for every build, unlike the class sizes above, which follow the pointer size.
    EXPECT_EQ(record->dataSize, 44);
    EXPECT_EQ(record->flags, 59);
    EXPECT_EQ(record->toolbarPicture, 20004);
    EXPECT_EQ(record->toolbarPicture2, 20005);
    EXPECT_EQ(record->defaultWidth, 200);
    EXPECT_EQ(record->defaultHeight, 200);
    // Matches the viewer's rows in kPropertyCases, which run from index 0 to 13. A property added
    // to the control needs a row there as well as a new count here.
    EXPECT_EQ(record->propertyCount, 14);
    EXPECT_GT(record->dataOffset, 0) << "written by the host";
    for (int32_t reserved : record->reserved) EXPECT_EQ(reserved, 0);

    // The two adjacent literals join into one declaration, so this is a single entry of the method
    // list below.
    const char *const kDrawInto =
        "DrawInto(g as graphics, x as integer, y as integer, width as integer, height as integer) "
        "as integer";
    const char *const methods[] = {
        "ScrollTo(x as integer,y as integer)",
        "GoToFile(file as folderitem,addtohistory as boolean)",
        "GoToURL(url as string,addtohistory as boolean)",
        "GoToAnchor(anchor as string)",
        "GoToString(htmldata as string,addtohistory as boolean)",
        kDrawInto,
    };
    // Has to hold before the loop, which reads six entries without looking at the count again.
    ASSERT_EQ(record->methodCount, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(record->methods[i].declaration, methods[i]);
        EXPECT_NE(record->methods[i].function, nullptr) << methods[i];
        EXPECT_EQ(record->methods[i].reserved, nullptr) << methods[i];
    }

    const char *const events[] = {
        "Open",
        "Close",
        "WasURLVisited(URL as string) as boolean",
        "NewURL(url as string,targetframe as string,addhistory as boolean)",
        "URLtoFile(request as PageRequestZQT)",
        "GotFocus",
        "LostFocus",
    };
    ASSERT_EQ(record->eventCount, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(record->events[i].declaration, events[i]);
        // The plug-in supplies only the declaration; the host fills in the id during registration,
        // so 0 would mean that the event was passed over.
        EXPECT_NE(record->events[i].eventId, 0) << "written by the host: " << events[i];
    }

    ASSERT_NE(record->behaviour, nullptr);
    // Slots expected to hold a handler. The loop visits the whole table, so a handler in a slot
    // not listed here fails just as a missing one does.
    const std::vector<int> filled = {0, 1, 2, 6, 7, 9, 10, 18};
    for (int slot = 0; slot < TORV_BEHAVIOUR_SLOTS; ++slot) {
        const bool expectFilled = std::find(filled.begin(), filled.end(), slot) != filled.end();
        EXPECT_EQ(record->behaviour->slots[slot] != nullptr, expectFilled) << "slot " << slot;
    }
    // The do-nothing slots share one handler, distinct from the working ones.
    const void *const *slots = record->behaviour->slots;
    // Slot 1 serves as the reference for the shared handler. Comparing 6, 7 and 18 with it shows
    // that all four are the same function, and the working slots then need comparing with slot 1
    // alone.
    EXPECT_EQ(slots[1], slots[6]);
    EXPECT_EQ(slots[1], slots[7]);
    EXPECT_EQ(slots[1], slots[18]);
    // The working handlers are held against the shared one only; whether they differ from each
    // other is not checked.
    for (int working : {0, 2, 9, 10}) EXPECT_NE(slots[working], slots[1]) << "slot " << working;
}

TEST_F(RegistrationTest, GlobalFunctionRecordsAreDeclaredAsTabled) {
    const char *const declarations[] = {
        "HTMLAvailableZQT as Boolean",
        "HTMLVersionZQT as Integer",
        "HTMLUtilCreateFullURLZQT(root as string,link as string) as string",
        "HTMLUtilFileFromURLZQT(root as string,link as string) as folderitem",
        "HTMLUtilURLFromFileZQT(file as folderitem) as string",
    };
    const std::vector<Registration> &registered = host().Registrations();
    // Keeps the index below in range: it runs from 3 + 0 to 3 + 4 = 7, the last of 8
    // registrations.
    ASSERT_EQ(registered.size(), 8u);
    for (size_t i = 0; i < std::size(declarations); ++i) {
        // The record pointer carries no type, so the cast is right only for global functions.
        // Places 0 to 2 hold the classes and the control, whose records have another layout, and
        // the order itself is checked in the first test of this suite.
        const auto *record = static_cast<const MethodDefinition *>(registered[3 + i].record);
        EXPECT_STREQ(record->declaration, declarations[i]);
        EXPECT_NE(record->function, nullptr) << declarations[i];
        EXPECT_EQ(record->reserved, nullptr) << declarations[i];
    }
}

}  // namespace
}  // namespace morvane_test
