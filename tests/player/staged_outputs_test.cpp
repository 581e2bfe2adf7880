/*
 * Checks that output files stay under temporary names until a run commits them, and that a run
 * which never commits leaves nothing behind. The order used throughout is PrepareFolder, then
 * Stage for each final name, then a write to the path Stage returned, then Commit. Leaving out
 * Commit and letting the object go out of scope exercises the cleanup instead. The fixture gives
 * each test an emptied folder, and most results are read from a listing of it. The parameterised
 * suite at the end covers folders that PrepareFolder must refuse.
 */
#include "player/staged_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "tests/player/case_name.h"

namespace player {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr const char *kSystemFolder = "Z:\\sys";
#else
constexpr const char *kSystemFolder = "/sys";
#endif

class StagedOutputsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // For a parameterised test the name holds a slash, as in AFolderThatTakesNoFiles/a_file,
        // so the root can be two levels deep; create_directories makes both.
        root = fs::path(::testing::TempDir()) /
               ("staged_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the caller goes on to Commit.
    static void Write(const std::string &path, const std::string &text) {
        std::ofstream(path) << text;
    }
    // Folders are listed as well as files, with forward slashes on every platform, so one expected
    // list serves them all. A folder left behind therefore shows up as surely as a file.
    static std::vector<std::string> Listing(const fs::path &folder) {
        std::vector<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(folder)) {
            names.push_back(fs::relative(entry.path(), folder).generic_string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
};

TEST_F(StagedOutputsTest, CommitShowsEveryFileUnderItsName) {
    StagedOutputs outputs;
    std::string error;
    fs::path out = root / "out";
    ASSERT_TRUE(outputs.PrepareFolder(out.string(), &error)) << error;
    std::string a = outputs.Stage((out / "a.gif").string(), &error);
    std::string b = outputs.Stage((out / "b.png").string(), &error);
    Write(a, "A");
    Write(b, "B");
    // Only the number of entries is checked here, because the staged names are partly random.
    EXPECT_EQ(Listing(out).size(), 2u) << "staged under other names until the commit";
    EXPECT_FALSE(fs::exists(out / "a.gif"));
    ASSERT_TRUE(outputs.Commit(&error)) << error;
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"a.gif", "b.png"}));
}

TEST_F(StagedOutputsTest, WithoutCommitNothingStaysBehind) {
    fs::path out = root / "made" / "deeper";
    {
        // The inner scope ends the object's life before the listing is taken; its destructor does
        // the cleanup being tested. Both "made" and "made/deeper" are new, so both must go, while
        // the root itself is not part of its own listing.
        StagedOutputs outputs;
        std::string error;
        ASSERT_TRUE(outputs.PrepareFolder(out.string(), &error)) << error;
        Write(outputs.Stage((out / "a.gif").string(), &error), "half a GIF");
    }
    EXPECT_TRUE(Listing(root).empty()) << "the folders it made go too";
}

// The counterpart of the test above: the folder existed before PrepareFolder, so only the staged
// file may be removed, and the folder keeps its earlier content.
TEST_F(StagedOutputsTest, AFolderThatWasThereStays) {
    fs::path out = root / "kept";
    fs::create_directories(out);
    Write((out / "theirs.txt").string(), "someone else's");
    {
        StagedOutputs outputs;
        std::string error;
        ASSERT_TRUE(outputs.PrepareFolder(out.string(), &error)) << error;
        Write(outputs.Stage((out / "a.gif").string(), &error), "x");
    }
    EXPECT_EQ(Listing(root), (std::vector<std::string>{"kept", "kept/theirs.txt"}));
}

TEST_F(StagedOutputsTest, CommitReplacesAnOlderFile) {
    fs::path out = root / "out";
    fs::create_directories(out);
    Write((out / "a.png").string(), "old");
    StagedOutputs outputs;
    std::string error;
    ASSERT_TRUE(outputs.PrepareFolder(out.string(), &error)) << error;
    Write(outputs.Stage((out / "a.png").string(), &error), "new");
    ASSERT_TRUE(outputs.Commit(&error)) << error;
    std::ifstream file(out / "a.png");
    std::string text;
    // Reading one word is enough, since both the old and the new text are single words.
    file >> text;
    EXPECT_EQ(text, "new");
}

// Each staging makes a file of its own, new, under a name of random letters:
// two runs into one folder, or one run that stages a name twice, never
// share a temporary file.
TEST_F(StagedOutputsTest, EachStagingMakesANewFileOfItsOwn) {
    fs::path out = root / "out";
    StagedOutputs first, second;
    std::string error;
    ASSERT_TRUE(first.PrepareFolder(out.string(), &error)) << error;
    ASSERT_TRUE(second.PrepareFolder(out.string(), &error)) << error;
    const std::string a = first.Stage((out / "a.gif").string(), &error);
    // Both objects stage the same final name while neither has committed, the case in which a
    // fixed temporary name would collide.
    const std::string b = second.Stage((out / "a.gif").string(), &error);
    ASSERT_FALSE(a.empty()) << error;
    ASSERT_FALSE(b.empty()) << error;
    EXPECT_NE(a, b);
    for (const std::string &path : {a, b}) {
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        // The file already exists, empty, as soon as Stage returns, which is what reserves the
        // name.
        EXPECT_EQ(fs::file_size(path), 0u) << path;
    }
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(fs::path(a).filename().string().rfind(".a.gif.part-", 0), 0u) << a;
}

struct RefusedFolder {
    const char *name;
    // A function rather than a path, because the rows are built before SetUp has chosen the root.
    std::function<std::string(const fs::path &root)> folder;
    const char *errorMentions;
};

class StagedOutputsRefuse : public StagedOutputsTest,
                            public ::testing::WithParamInterface<RefusedFolder> {};

// A refusal has to say why and name the folder, and must leave nothing half made.
TEST_P(StagedOutputsRefuse, AFolderThatTakesNoFiles) {
    std::string folder = GetParam().folder(root);
    StagedOutputs outputs;
    std::string error;
    EXPECT_FALSE(outputs.PrepareFolder(folder, &error));
    EXPECT_NE(error.find(GetParam().errorMentions), std::string::npos) << error;
    EXPECT_NE(error.find(folder), std::string::npos) << error;
    std::vector<std::string> left = Listing(root);
    // The rows that need a plain file create one called "file" themselves, so it does not count as
    // left behind.
    left.erase(std::remove(left.begin(), left.end(), "file"), left.end());
    // The message is only evaluated when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StagedOutputsRefuse,
    ::testing::Values(RefusedFolder{"a_file",
                                    [](const fs::path &root) {
                                        std::ofstream(root / "file") << "x";
                                        return (root / "file").string();
                                    },
                                    "is a file"},
                      RefusedFolder{"beneath_a_file",
                                    [](const fs::path &root) {
                                        std::ofstream(root / "file") << "x";
                                        // The parent is a regular file, so no folder can be
                                        // created beneath it.
                                        return (root / "file" / "out").string();
                                    },
                                    "cannot make output folder"},
                      // Refuses new files even to root, where permission bits do
                      // not; under Wine, through drive Z:, the Unix root.
                      RefusedFolder{"read_only_system_folder",
                                    [](const fs::path &) { return std::string(kSystemFolder); },
                                    "cannot write into output folder"}),
    player_testing::CaseName());

}  // namespace
}  // namespace player
