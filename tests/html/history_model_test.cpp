// Random sequences of history calls, each checked after every step against a
// plain model: a vector of entries and the index of the current one.  The
// blocks move on every allocation, allocations fail where the sequence says
// so, and the sequence mixes empty, duplicate and nil addresses, nil and
// overlong titles, Close, and the re-creation of the history.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/html/morvane_fixture.h"
#include "tests/support/history_model.h"

namespace morvane_test {
namespace {

using testing_support::AllocationFailures;
using testing_support::HistoryModel;

// The model's walk for a walking method's name.
HistoryModel::Walk WalkOf(const std::string &method) {
    if (method == "GoBack") return HistoryModel::Walk::Back;
    if (method == "GoForward") return HistoryModel::Walk::Forward;
    return HistoryModel::Walk::Home;
}

struct SeedCase {
    const char *name;
    uint32_t seed;
    int steps;
};

const SeedCase kSeeds[] = {
    {"Seed1", 1, 400},       {"Seed7", 7, 400},         {"Seed42", 42, 400},
    {"Seed1234", 1234, 400}, {"Seed99991", 99991, 400}, {"LongRun", 20240611, 1500},
};

class HistoryModelTest : public MorvaneTest, public ::testing::WithParamInterface<SeedCase> {
  protected:
    std::mt19937 random_{GetParam().seed};

    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    // Addresses: a small pool so that duplicates and InHistory hits are
    // frequent, the empty address, and now and then nil.
    std::optional<std::string> PickAddress() {
        static const char *const pool[] = {
            "http://a.example/", "http://b.example/", "http://A.example/", "file:///c", "d", ""};
        if (Pick(12) == 0) return std::nullopt;
        return std::string(pool[Pick(static_cast<int>(std::size(pool)))]);
    }

    // Titles: nil, empty, short, exactly 255 bytes, and longer than a count
    // byte can say.
    std::optional<std::string> PickTitle() {
        switch (Pick(6)) {
            case 0:
                return std::nullopt;
            case 1:
                return std::string();
            case 2:
                return std::string(255, 'm');
            case 3:
                return std::string(256 + Pick(300), 'L');
            default:
                return "Title " + std::to_string(Pick(100));
        }
    }

    static std::string StoredTitle(const std::optional<std::string> &title) {
        return title ? title->substr(0, 255) : std::string();
    }

    Value StringArgument(const std::optional<std::string> &text) {
        return text ? Value{Text(*text)} : NilString();
    }

    void ExpectMatches(void *history, const HistoryModel &model) {
        EXPECT_EQ(Flag(host().Call(history, "CanGoBack")), model.CanGoBack());
        EXPECT_EQ(Flag(host().Call(history, "CanGoForward")), model.CanGoForward());
        EXPECT_EQ(Flag(host().Call(history, "CanGoHome")), model.CanGoHome());
        EXPECT_EQ(blocks().LockedCount(), 0);
        EXPECT_EQ(blocks().Faults(), 0) << blocks().FaultReport();
        if (!model.open) {
            EXPECT_EQ(ListOf(history), nullptr);
            EXPECT_EQ(blocks().LiveCount(), blocksAtStart());
            return;
        }
        EXPECT_EQ(blocks().LiveCount(),
                  blocksAtStart() + 1 + static_cast<int>(model.entries.size()));
        morvane::HistorySnapshot snapshot = Snapshot(history);
        ASSERT_EQ(snapshot.entries.size(), model.entries.size());
        for (size_t i = 0; i < model.entries.size(); ++i) {
            EXPECT_EQ(snapshot.entries[i].address, model.entries[i].address) << "entry " << i;
            EXPECT_EQ(snapshot.entries[i].title, model.entries[i].title) << "entry " << i;
        }
        EXPECT_EQ(snapshot.current, model.current);
    }
};

TEST_P(HistoryModelTest, FollowsThePlainModelStepByStep) {
    void *history = NewHistory();
    HistoryModel model;
    AllocationFailures failures;
    const char *const walks[] = {"GoBack", "GoForward", "GoHome"};
    std::string step;
    for (int i = 0; i < GetParam().steps && !HasFatalFailure(); ++i) {
        const int choice = Pick(100);
        if (choice < 40) {
            std::optional<std::string> address = PickAddress();
            std::optional<std::string> title = PickTitle();
            step = "AddToHistory(" + address.value_or("nil") + ")";
            host().Call(history, "AddToHistory", {StringArgument(address), StringArgument(title)});
            model.Add(address, StoredTitle(title), failures);
        } else if (choice < 70) {
            const char *walk = walks[Pick(3)];
            step = walk;
            EXPECT_EQ(TakeString(host().Call(history, walk)), model.Go(WalkOf(walk), failures))
                << step;
        } else if (choice < 85) {
            std::optional<std::string> address = PickAddress();
            step = "InHistory(" + address.value_or("nil") + ")";
            EXPECT_EQ(Flag(host().Call(history, "InHistory", {StringArgument(address)})),
                      model.Contains(address))
                << step;
        } else if (choice < 93) {
            // The next or the one after next allocating call will fail.
            const int nth = 1 + Pick(2);
            step = "fail allocation " + std::to_string(nth);
            blocks().FailNthAllocation(nth);
            failures = {nth, false};
        } else if (choice < 97) {
            step = "Close";
            host().Call(history, "Close");
            model.Close();
        } else {
            step = "new history";
            Destroy(history);
            history = host().NewInstance("HistoryZQT");
            ASSERT_NE(history, nullptr);
            model.Recreate(failures);
        }
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step);
        ExpectMatches(history, model);
    }
    blocks().ClearFailures();
    Destroy(history);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HistoryModelTest, ::testing::ValuesIn(kSeeds), CaseName{});

}  // namespace
}  // namespace morvane_test
