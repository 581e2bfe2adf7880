// The five global functions: fixed answers, whatever they are given.
#include <functional>
#include <string>
#include <vector>

#include "tests/html/morvane_fixture.h"

namespace morvane_test {
namespace {

// Each value picks one branch of the switch in IsTheFixedAnswer, which checks the type the result
// holds as well as its content, so a zero integer does not pass for False.
enum class Answer { False, Zero, NoString, NoObject };

// The argument makers in the table are not members, so the fixture gives them public ways to build
// strings and folder items with the running test's host.
class GlobalFunctionTest : public MorvaneTest {
  public:
    HostString String(std::string_view text) { return Text(text); }
    void *FolderItem(std::string_view path) {
        void *item = host().NewFolderItem(path);
        // The fixture keeps the item for TearDown to release, so a case can pass it on without
        // giving it back.
        items_.push_back(item);
        return item;
    }

  protected:
    void TearDown() override {
        // Releasing needs the base fixture's host, so the items go before MorvaneTest::TearDown
        // runs.
        for (void *item : items_) host().Release(item);
        MorvaneTest::TearDown();
    }

  private:
    std::vector<void *> items_;
};

// The table is built before any test has a host, so a case carries a function that makes its
// arguments rather than the values themselves.
struct GlobalCase {
    const char *name;
    const char *function;
    // Arguments, made with the test's host: strings and folder items.
    std::function<std::vector<Value>(GlobalFunctionTest &)> arguments;
    Answer answer;
};

std::vector<Value> NoArguments(GlobalFunctionTest &) {
    return {};
}

// The cast selects the string alternative of Value; a nil folder item is a null void pointer
// instead, as in URLFromNil.
Value Nil() {
    return Value{static_cast<HostString>(nullptr)};
}

const GlobalCase kGlobalCases[] = {
    {"Available", "HTMLAvailableZQT", NoArguments, Answer::False},
    {"Version", "HTMLVersionZQT", NoArguments, Answer::Zero},
    {"FullURLOfAddresses", "HTMLUtilCreateFullURLZQT",
     [](GlobalFunctionTest &test) -> std::vector<Value> {
         return {test.String("http://root.example/"), test.String("page.html")};
     },
     Answer::NoString},
    {"FullURLOfEmptyStrings", "HTMLUtilCreateFullURLZQT",
     [](GlobalFunctionTest &test) -> std::vector<Value> {
         return {test.String(""), test.String("")};
     },
     Answer::NoString},
    {"FullURLOfNil", "HTMLUtilCreateFullURLZQT",
     [](GlobalFunctionTest &) -> std::vector<Value> {
         return {Nil(), Nil()};
     },
     Answer::NoString},
    {"FileFromURL", "HTMLUtilFileFromURLZQT",
     [](GlobalFunctionTest &test) -> std::vector<Value> {
         return {test.String("file:///tmp/"), test.String("a.html")};
     },
     Answer::NoObject},
    {"FileFromNil", "HTMLUtilFileFromURLZQT",
     [](GlobalFunctionTest &) -> std::vector<Value> {
         return {Nil(), Nil()};
     },
     Answer::NoObject},
    {"URLFromFile", "HTMLUtilURLFromFileZQT",
     [](GlobalFunctionTest &test) -> std::vector<Value> {
         return {test.FolderItem("/tmp/a.html")};
     },
     Answer::NoString},
    {"URLFromNil", "HTMLUtilURLFromFileZQT",
     [](GlobalFunctionTest &) -> std::vector<Value> {
         return {Value{static_cast<void *>(nullptr)}};
     },
     Answer::NoString},
};

class GlobalAnswerTest : public GlobalFunctionTest,
                         public ::testing::WithParamInterface<GlobalCase> {};

TEST_P(GlobalAnswerTest, IsTheFixedAnswer) {
    const GlobalCase &c = GetParam();
    // Whatever the program has made before: the answer does not depend on it.
    void *window = host().NewWindow(50, 50);
    void *viewer = host().NewControl("HTMLViewerZQT", window, HostRect{0, 0, 40, 40});
    host().OpenControl(viewer);

    Value result = host().CallGlobal(c.function, c.arguments(*this));
    switch (c.answer) {
        case Answer::False:
            // The alternative is asserted first, since std::get on a Value holding another type
            // would throw.
            ASSERT_TRUE(std::holds_alternative<bool>(result));
            EXPECT_FALSE(std::get<bool>(result));
            break;
        case Answer::Zero:
            ASSERT_TRUE(std::holds_alternative<int32_t>(result));
            EXPECT_EQ(std::get<int32_t>(result), 0);
            break;
        case Answer::NoString:
            // An optional holding an empty text differs from nullopt, so only the absence of a
            // string passes.
            EXPECT_EQ(TakeString(result), std::nullopt);
            break;
        case Answer::NoObject:
            ASSERT_TRUE(std::holds_alternative<void *>(result));
            EXPECT_EQ(std::get<void *>(result), nullptr);
            break;
    }
    // The viewer sits in the window, so it is closed while the window still exists.
    host().CloseControl(viewer);
    host().Release(window);
}

INSTANTIATE_TEST_SUITE_P(Functions, GlobalAnswerTest, ::testing::ValuesIn(kGlobalCases),
                         CaseName{});

}  // namespace
}  // namespace morvane_test
