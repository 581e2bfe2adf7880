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

namespace morvane_test {
namespace {

struct ModelEntry {
    std::string address;
    std::string title;
};

// The history as the program should see it.  `pendingFailure` mirrors the
// block layer's injected failure: the allocating call it counts down to fails.
struct HistoryModel {
    std::vector<ModelEntry> entries;
    int current = -1;
    bool open = true;
    int pendingFailure = 0;

    // One allocating call; false when it is the one that fails.
    bool Allocate() {
        if (pendingFailure == 0) return true;
        return --pendingFailure != 0;
    }

    void Add(const std::optional<std::string> &address, const ModelEntry &entry) {
        if (!open || !address || !Allocate()) return;
        entries.resize(static_cast<size_t>(current) + 1);
        entries.push_back(entry);
        current = static_cast<int>(entries.size()) - 1;
    }

    bool InHistory(const std::optional<std::string> &address) const {
        if (!open || !address) return false;
        for (const ModelEntry &entry : entries) {
            if (entry.address == *address) return true;
        }
        return false;
    }

    int Target(const std::string &walk) const {
        if (!open || entries.empty()) return -1;
        if (walk == "GoHome") return 0;
        const int target = current + (walk == "GoBack" ? -1 : 1);
        return target >= 0 && target < static_cast<int>(entries.size()) ? target : -1;
    }

    std::optional<std::string> Walk(const std::string &walk) {
        const int target = Target(walk);
        if (target < 0 || !Allocate()) return std::nullopt;
        current = target;
        const std::string &address = entries[static_cast<size_t>(target)].address;
        return address.empty() ? std::nullopt : std::optional<std::string>(address);
    }

    bool CanGoBack() const { return open && current > 0; }
    bool CanGoForward() const {
        return open && current >= 0 && current + 1 < static_cast<int>(entries.size());
    }
    bool CanGoHome() const { return open && current > 0; }

    void Close() {
        entries.clear();
        current = -1;
        open = false;
    }

    // A new history: its list block is one allocating call.
    void Recreate() {
        Close();
        open = Allocate();
    }
};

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
    const char *const walks[] = {"GoBack", "GoForward", "GoHome"};
    std::string step;
    for (int i = 0; i < GetParam().steps && !HasFatalFailure(); ++i) {
        const int choice = Pick(100);
        if (choice < 40) {
            std::optional<std::string> address = PickAddress();
            std::optional<std::string> title = PickTitle();
            step = "AddToHistory(" + address.value_or("nil") + ")";
            host().Call(history, "AddToHistory", {StringArgument(address), StringArgument(title)});
            model.Add(address, ModelEntry{address.value_or(""), StoredTitle(title)});
        } else if (choice < 70) {
            const char *walk = walks[Pick(3)];
            step = walk;
            EXPECT_EQ(TakeString(host().Call(history, walk)), model.Walk(walk)) << step;
        } else if (choice < 85) {
            std::optional<std::string> address = PickAddress();
            step = "InHistory(" + address.value_or("nil") + ")";
            EXPECT_EQ(Flag(host().Call(history, "InHistory", {StringArgument(address)})),
                      model.InHistory(address))
                << step;
        } else if (choice < 93) {
            // The next or the one after next allocating call will fail.
            const int nth = 1 + Pick(2);
            step = "fail allocation " + std::to_string(nth);
            blocks().FailNthAllocation(nth);
            model.pendingFailure = nth;
        } else if (choice < 97) {
            step = "Close";
            host().Call(history, "Close");
            model.Close();
        } else {
            step = "new history";
            Destroy(history);
            history = host().NewInstance("HistoryZQT");
            ASSERT_NE(history, nullptr);
            model.Recreate();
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
