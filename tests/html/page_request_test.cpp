// PageRequestZQT: what a new request reads, what a program may assign, and
// how its references go back on Close and on destruction.
#include <cstring>
#include <string>

#include "tests/html/morvane_fixture.h"

namespace morvane_test {
namespace {

class PageRequestTest : public MorvaneTest {
  protected:
    void *NewRequest() {
        void *request = host().NewInstance("PageRequestZQT");
        EXPECT_NE(request, nullptr);
        return request;
    }

    // Counts the references the ledger attributes to the plug-in. An object the ledger has no
    // entry for gives -1, so it cannot pass for one that is live with 0 plug-in references.
    int PluginReferences(const void *object) {
        const emulator::LedgerEntry *entry = host().ledger().Find(object);
        return entry != nullptr ? entry->pluginRefs : -1;
    }

    // Stands in for a host that hands the request an object in a field that
    // the program cannot assign: the program's reference becomes the
    // instance's, as a direct store would make it.
    void PlaceInField(void *request, const char *property, void *object) {
        // A direct property's param is its field's offset within the instance data, so the address
        // is the instance plus dataOffset plus param. For LinkURL that is one pointer size into
        // the data, just behind RootURL.
        const ClassDefinition *record = host().FindClass("PageRequestZQT");
        for (int32_t i = 0; i < record->propertyCount; ++i) {
            if (std::strcmp(record->properties[i].name, property) != 0) continue;
            std::memcpy(
                static_cast<char *>(request) + record->dataOffset + record->properties[i].param,
                &object, sizeof object);
        }
        emulator::LedgerEntry *entry = host().ledger().Find(object);
        ASSERT_NE(entry, nullptr);
        // One count moves from the program to the plug-in and the total stays the same. The
        // caller's reference is used up here and must not be released again unless the caller
        // retains the object anew.
        --entry->programRefs;
        ++entry->pluginRefs;
    }
};

TEST_F(PageRequestTest, NewRequestReadsEmpty) {
    void *request = NewRequest();
    EXPECT_EQ(TakeString(host().Get(request, "RootURL")), std::nullopt);
    EXPECT_EQ(TakeString(host().Get(request, "LinkURL")), std::nullopt);
    EXPECT_EQ(host().GetObject(request, "File"), nullptr);
    EXPECT_EQ(host().GetInt(request, "URLSourceType"), 0);
    EXPECT_FALSE(host().GetBool(request, "DisplayFile"));
    Destroy(request);
}

struct ReadOnlyCase {
    // Chooses both the value to assign and the way the property is read back.
    const char *name;
    bool isString;
};

const ReadOnlyCase kReadOnly[] = {{"RootURL", true}, {"LinkURL", true}, {"URLSourceType", false}};

class PageRequestReadOnlyTest : public PageRequestTest,
                                public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(PageRequestReadOnlyTest, ProgramCannotAssignIt) {
    void *request = NewRequest();
    const ReadOnlyCase &c = GetParam();
    // The value has the property's own type, so the refusal comes from the missing setter and not
    // from a mismatch. It also differs from the empty state (7 against 0), so a write that got
    // through would show below.
    EXPECT_FALSE(host().Set(request, c.name, c.isString ? Value{Text("x")} : Value{int32_t{7}}));
    if (c.isString) {
        EXPECT_EQ(TakeString(host().Get(request, c.name)), std::nullopt);
    } else {
        EXPECT_EQ(host().GetInt(request, c.name), 0);
    }
    Destroy(request);
}

INSTANTIATE_TEST_SUITE_P(Properties, PageRequestReadOnlyTest, ::testing::ValuesIn(kReadOnly),
                         CaseName{});

TEST_F(PageRequestTest, FileAndDisplayFileKeepWhatIsAssigned) {
    void *request = NewRequest();
    void *item = host().NewFolderItem("/pages/index.html");
    EXPECT_TRUE(host().Set(request, "File", item));
    EXPECT_TRUE(host().Set(request, "DisplayFile", true));
    EXPECT_EQ(host().GetObject(request, "File"), item);
    EXPECT_TRUE(host().GetBool(request, "DisplayFile"));
    host().Release(item);  // the request's own reference keeps it alive
    EXPECT_TRUE(host().ledger().IsLive(item));
    Destroy(request);
    // The program let go of the item above, so the request held the last reference and its
    // destructor must end the item.
    EXPECT_FALSE(host().ledger().IsLive(item));
}

struct ReleaseCase {
    const char *name;
    bool closeFirst;
};

const ReleaseCase kReleases[] = {{"CloseThenDestruction", true}, {"DestructionAlone", false}};

class PageRequestReleaseTest : public PageRequestTest,
                               public ::testing::WithParamInterface<ReleaseCase> {};

// Follows three references held by a request through Close, destruction or both. Each must drop
// from 1 to 0 once and stay there.
TEST_P(PageRequestReleaseTest, GivesEachReferenceBackOnce) {
    void *request = NewRequest();
    void *item = host().NewFolderItem("/pages/a.html");
    // Not made with Text, which would queue a second release at teardown; the test releases both
    // strings itself at the end.
    HostString root = host().NewString("http://root.example/");
    HostString link = host().NewString("page.html");
    host().Set(request, "File", item);
    host().Set(request, "URLSourceType", int32_t{3});  // refused: stays 0
    host().Set(request, "DisplayFile", true);
    PlaceInField(request, "RootURL", root);
    PlaceInField(request, "LinkURL", link);
    // For each string the counts for program and plug-in go from 1 and 0 to 0 and 1 when placed,
    // to 1 and 1 here, and to 1 and 0 once the request lets go.
    host().Retain(root);  // the test watches the objects after the request lets go
    host().Retain(link);
    EXPECT_EQ(PluginReferences(item), 1);

    if (GetParam().closeFirst) {
        host().Call(request, "Close");
        EXPECT_EQ(PluginReferences(item), 0);
        EXPECT_EQ(PluginReferences(root), 0);
        EXPECT_EQ(PluginReferences(link), 0);
        EXPECT_EQ(host().GetObject(request, "File"), nullptr);
        EXPECT_EQ(TakeString(host().Get(request, "RootURL")), std::nullopt);
        EXPECT_EQ(TakeString(host().Get(request, "LinkURL")), std::nullopt);
        EXPECT_TRUE(host().GetBool(request, "DisplayFile")) << "left as it was";
        // The second Close finds the fields already empty and must release nothing; the counts are
        // checked again after the destruction.
        host().Call(request, "Close");
    }
    Destroy(request);
    // Without a Close before it, the destructor alone has to bring these counts down from 1.
    EXPECT_EQ(PluginReferences(item), 0);
    EXPECT_EQ(PluginReferences(root), 0);
    EXPECT_EQ(PluginReferences(link), 0);
    host().Release(item);
    host().ReleaseString(root);
    host().ReleaseString(link);
    // The program's own reference was the last one left, so the item ends here.
    EXPECT_FALSE(host().ledger().IsLive(item));
}

INSTANTIATE_TEST_SUITE_P(Releases, PageRequestReleaseTest, ::testing::ValuesIn(kReleases),
                         CaseName{});

}  // namespace
}  // namespace morvane_test
