// Allocations of the relocatable-block layer failing at every point of a
// history program, once or from then on, with every unlocked block moved on
// every allocation.  Each step's answer is held against the plain model,
// which counts the failing allocation as the block layer does; at the end
// every block is freed exactly once and none was written past its end.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "platform/memory_manager.h"
#include "tests/fuzz/history_model.h"
#include "tests/support/plugin_host.h"

namespace faults_test {
namespace {

using emulator::Host;
using emulator::Value;
using fuzz_program::AllocationFailures;
using fuzz_program::HistoryModel;

// One value per call the program can make on a history; HistoryProgram::Perform turns each into
// the plug-in's method and the model's counterpart.
enum class Action { New, Add, Contains, Back, Forward, Home, CanGo, Close, Destroy };

struct Step {
    Action action;
    int history;          // which of the program's histories
    const char *address;  // Add and Contains; null for a nil string
};

// Two histories: drops ahead of the current entry, duplicates, an empty
// address, a walk on a closed history, and one made again after it was
// destroyed.
const Step kProgram[] = {
    {Action::New, 0, nullptr},   {Action::Add, 0, "a"},       {Action::Add, 0, "b"},
    {Action::Add, 0, "c"},       {Action::Back, 0, nullptr},  {Action::Back, 0, nullptr},
    {Action::Add, 0, "d"},       {Action::Contains, 0, "c"},  {Action::Forward, 0, nullptr},
    {Action::New, 1, nullptr},   {Action::Add, 1, "a"},       {Action::Add, 1, "a"},
    {Action::Add, 1, ""},        {Action::Back, 1, nullptr},  {Action::Forward, 1, nullptr},
    {Action::Home, 1, nullptr},  {Action::CanGo, 1, nullptr}, {Action::Add, 0, nullptr},
    {Action::Home, 0, nullptr},  {Action::Add, 0, "e"},       {Action::Close, 0, nullptr},
    {Action::Back, 0, nullptr},  {Action::Add, 0, "f"},       {Action::Destroy, 1, nullptr},
    {Action::New, 1, nullptr},   {Action::Add, 1, "g"},       {Action::Contains, 1, "g"},
    {Action::CanGo, 1, nullptr},
};

// The plug-in's object beside the model that predicts its answers. A null instance means not made
// yet or already destroyed, and the destructor relies on that to release each one once.
struct History {
    void *instance = nullptr;
    HistoryModel model;
};

// Plays kProgram on the plug-in and on the model together, step by step. Both count allocations,
// so a step where the plug-in allocates once more or once less than the model expects moves the
// refusal to another place and shows up as a differing answer.
class HistoryProgram {
  public:
    explicit HistoryProgram(Host &host) : host_(host) {}

    // Runs the program with the model counting `failures`; false with
    // `why` at the first step whose answer differs.
    bool Run(AllocationFailures failures, std::string *why) {
        // The model's count lives in this member for the whole run, because a refusal is numbered
        // across both histories and not per history.
        failures_ = failures;
        for (size_t i = 0; i < std::size(kProgram); ++i) {
            if (!Perform(kProgram[i])) {
                *why = "step " + std::to_string(i) + ": " + what_;
                return false;
            }
        }
        return true;
    }

    // Gives back what the program still holds, also when Run stopped half way at a differing step.
    // It has to run while the host is alive, hence the inner scopes around each HistoryProgram.
    ~HistoryProgram() {
        for (History &history : histories_) {
            if (history.instance != nullptr) host_.Release(history.instance);
        }
        for (HostString text : strings_) host_.ReleaseString(text);
    }

  private:
    // A null pointer becomes a nil host string, which is not the same as the empty string. Strings
    // made here stay in strings_ until the destructor, so they outlive the call they are passed
    // to.
    Value Text(const char *text) {
        if (text == nullptr) return Value{static_cast<HostString>(nullptr)};
        strings_.push_back(host_.NewString(text));
        return strings_.back();
    }

    // The model's side of Text: null becomes nullopt and "" stays an empty string, so the two
    // remain distinct for the model too.
    static std::optional<std::string> Address(const char *text) {
        if (text == nullptr) return std::nullopt;
        return std::string(text);
    }

    // Notes the description only on a mismatch; Run reads what_ straight after the step that
    // returned false.
    bool Expect(bool same, const std::string &what) {
        if (!same) what_ = what;
        return same;
    }

    // Tests the type before reading it, so an answer that is not a boolean counts as a mismatch
    // instead of throwing from std::get.
    bool Flag(const Value &value, bool expected, const char *name) {
        return Expect(std::holds_alternative<bool>(value) && std::get<bool>(value) == expected,
                      std::string(name) + " differs from the model");
    }

    bool Walk(History &history, const char *method, HistoryModel::Walk walk) {
        Value result = host_.Call(history.instance, method);
        std::optional<std::string> got;
        // An answer that is nil or no string at all leaves got empty, which matches a model walk
        // that leads nowhere. The returned string is not in strings_, so it is released here,
        // after its text has been copied.
        if (auto *text = std::get_if<HostString>(&result); text != nullptr && *text != nullptr) {
            got = Host::Text(*text);
            host_.ReleaseString(*text);
        }
        return Expect(got == history.model.Go(walk, failures_),
                      std::string(method) + " differs from the model");
    }

    bool Perform(const Step &step) {
        // Makes both histories at the first step, so the vector does not grow again while a
        // reference into it is in use. A third history in kProgram would need a larger number
        // here, as index 2 would lie past the end.
        if (histories_.size() <= static_cast<size_t>(step.history)) histories_.resize(2);
        History &history = histories_[static_cast<size_t>(step.history)];
        if (step.action == Action::New) {
            // Overwrites the pointer without releasing it, so the program must destroy a history
            // before making it again, as it does with history 1.
            history.instance = host_.NewInstance("HistoryZQT");
            history.model = HistoryModel{};
            // Making a history counts as one allocation. With nth 1 that very allocation is the
            // refused one: the instance is still expected, but the model starts out not open and
            // later steps are compared on that footing.
            history.model.open = failures_.Allocate();
            return Expect(history.instance != nullptr, "no HistoryZQT");
        }
        switch (step.action) {
            case Action::Add:
                // The call gives no answer to compare; a wrong entry comes to light in a later
                // walk, InHistory or CanGo step.
                host_.Call(history.instance, "AddToHistory", {Text(step.address), Text("title")});
                history.model.Add(Address(step.address), "title", failures_);
                return true;
            case Action::Contains:
                return Flag(host_.Call(history.instance, "InHistory", {Text(step.address)}),
                            history.model.Contains(Address(step.address)), "InHistory");
            case Action::Back:
                return Walk(history, "GoBack", HistoryModel::Walk::Back);
            case Action::Forward:
                return Walk(history, "GoForward", HistoryModel::Walk::Forward);
            case Action::Home:
                return Walk(history, "GoHome", HistoryModel::Walk::Home);
            case Action::CanGo:
                // The first flag that differs ends the chain, so what_ names that one.
                return Flag(host_.Call(history.instance, "CanGoBack"), history.model.CanGoBack(),
                            "CanGoBack") &&
                       Flag(host_.Call(history.instance, "CanGoForward"),
                            history.model.CanGoForward(), "CanGoForward") &&
                       Flag(host_.Call(history.instance, "CanGoHome"), history.model.CanGoHome(),
                            "CanGoHome");
            case Action::Close:
                // The instance is kept, unlike in Destroy, so that the Back and Add steps that
                // follow reach a closed history.
                host_.Call(history.instance, "Close");
                history.model.Close();
                return true;
            case Action::Destroy:
                host_.Release(history.instance);
                // Cleared so that the destructor does not release it a second time.
                history.instance = nullptr;
                return true;
            case Action::New:
                return true;
        }
        return true;
    }

    Host &host_;
    AllocationFailures failures_;
    std::vector<History> histories_;
    std::vector<HostString> strings_;
    std::string what_;
};

// How many allocating calls the program makes when none fails.
int AllocationsOfTheProgram() {
    auto host = testing_support::LoadPlugin(testing_support::MorvanePath());
    // Read after the plug-in is loaded, so the difference covers the program alone.
    const int32_t before = BlocksAllocationCalls();
    {
        HistoryProgram program(*host);
        std::string why;
        EXPECT_TRUE(program.Run({}, &why)) << why;
    }
    return BlocksAllocationCalls() - before;
}

struct FailureCase {
    const char *name;
    bool fromThenOn;
};

// Named, not dumped as bytes, when GoogleTest prints a case.
void PrintTo(const FailureCase &row, std::ostream *os) {
    *os << row.name;
}

const FailureCase kFailures[] = {{"OneAllocationFails", false},
                                 {"AllocationsFailFromThenOn", true}};

class BlockFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(BlockFailures, EveryAllocationOfTheProgram) {
    const int allocations = AllocationsOfTheProgram();
    // Three lists, thirteen entries and their walks' copies.
    ASSERT_EQ(allocations, 18);
    // The last round, nth 19 of 18, refuses nothing and must run like the undisturbed program.
    for (int nth = 1; nth <= allocations + 1; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(allocations));
        auto host = testing_support::LoadPlugin(testing_support::MorvanePath());
        // Taken after loading, so blocks that exist before the program starts are not reported as
        // leaks.
        const int32_t blocksBefore = BlocksLiveCount();
        BlocksClearFaults();
        BlocksSetRelocating(1);
        // Armed after loading, at the same point where AllocationsOfTheProgram begins to count, so
        // nth means the same allocation here, there and in the model.
        if (GetParam().fromThenOn) {
            BlocksFailAllocationsFrom(nth);
        } else {
            BlocksFailNthAllocation(nth);
        }
        {
            // The scope ends before the checks below, so the instances and strings are given back
            // while refusals and relocation are still on, and are gone when the blocks are
            // counted.
            HistoryProgram program(*host);
            std::string why;
            EXPECT_TRUE(program.Run({nth, GetParam().fromThenOn}, &why)) << why;
        }
        BlocksClearFailures();
        BlocksSetRelocating(0);
        EXPECT_EQ(BlocksLiveCount(), blocksBefore) << "blocks never freed";
        EXPECT_EQ(BlocksLockedCount(), 0);
        EXPECT_EQ(BlocksFaults(), 0) << BlocksFaultReport();
        EXPECT_EQ(host->LedgerReport(), "");
        // Stops at the first bad allocation, so that the trace names it and the rounds after it do
        // not bury it.
        if (HasFailure()) return;
    }
}

// Supplies the last part of each test's name, so the names in kFailures must be unique and made of
// letters, digits or underscores.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info &row) const {
        return row.param.name;
    }
};

INSTANTIATE_TEST_SUITE_P(Blocks, BlockFailures, testing::ValuesIn(kFailures), CaseName());

}  // namespace
}  // namespace faults_test
