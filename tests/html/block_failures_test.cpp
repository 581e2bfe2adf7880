// Allocations failing at every point of a history program, once or from
// then on, with every unlocked block moved on every allocation: first the
// block layer's own allocating calls, each step's answer held against the
// plain model, which counts the failing allocation as the block layer does;
// then the plug-in's C++ allocations (operator new), which must never throw
// out into the host.  At the end every block is freed exactly once, none
// was written past its end and the host's ledger is balanced.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "platform/memory_manager.h"
#include "tests/support/block_probe.h"
#include "tests/support/case_name.h"
#include "tests/support/history_model.h"
#include "tests/support/plugin_host.h"

namespace morvane_test {
namespace {

using emulator::Host;
using emulator::Value;
using testing_support::AllocationFailures;
using testing_support::HistoryModel;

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

struct History {
    void *instance = nullptr;
    HistoryModel model;
};

class HistoryProgram {
  public:
    explicit HistoryProgram(Host &host) : host_(host) {}

    // Runs the program with the model counting `failures`; false with
    // `why` at the first step whose answer differs.  Without `failures` the
    // answers are not held against the model: only that every call returns.
    bool Run(std::optional<AllocationFailures> failures, std::string *why) {
        checking_ = failures.has_value();
        failures_ = failures.value_or(AllocationFailures{});
        for (size_t i = 0; i < std::size(kProgram); ++i) {
            if (!Perform(kProgram[i])) {
                *why = "step " + std::to_string(i) + ": " + what_;
                return false;
            }
        }
        return true;
    }

    ~HistoryProgram() {
        for (History &history : histories_) {
            if (history.instance != nullptr) host_.Release(history.instance);
        }
        for (HostString text : strings_) host_.ReleaseString(text);
    }

  private:
    Value Text(const char *text) {
        if (text == nullptr) return Value{static_cast<HostString>(nullptr)};
        strings_.push_back(host_.NewString(text));
        return strings_.back();
    }

    static std::optional<std::string> Address(const char *text) {
        if (text == nullptr) return std::nullopt;
        return std::string(text);
    }

    bool Expect(bool same, const std::string &what) {
        if (!checking_) return true;
        if (!same) what_ = what;
        return same;
    }

    bool Flag(const Value &value, bool expected, const char *name) {
        return Expect(std::holds_alternative<bool>(value) && std::get<bool>(value) == expected,
                      std::string(name) + " differs from the model");
    }

    bool Walk(History &history, const char *method, HistoryModel::Walk walk) {
        Value result = host_.Call(history.instance, method);
        std::optional<std::string> got;
        if (auto *text = std::get_if<HostString>(&result); text != nullptr && *text != nullptr) {
            got = Host::Text(*text);
            host_.ReleaseString(*text);
        }
        return Expect(got == history.model.Go(walk, failures_),
                      std::string(method) + " differs from the model");
    }

    bool Perform(const Step &step) {
        if (histories_.size() <= static_cast<size_t>(step.history)) histories_.resize(2);
        History &history = histories_[static_cast<size_t>(step.history)];
        if (step.action == Action::New) {
            history.instance = host_.NewInstance("HistoryZQT");
            history.model = HistoryModel{};
            history.model.open = failures_.Allocate();
            if (history.instance != nullptr) return true;
            what_ = "no HistoryZQT";
            return false;
        }
        switch (step.action) {
            case Action::Add:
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
                return Flag(host_.Call(history.instance, "CanGoBack"), history.model.CanGoBack(),
                            "CanGoBack") &&
                       Flag(host_.Call(history.instance, "CanGoForward"),
                            history.model.CanGoForward(), "CanGoForward") &&
                       Flag(host_.Call(history.instance, "CanGoHome"), history.model.CanGoHome(),
                            "CanGoHome");
            case Action::Close:
                host_.Call(history.instance, "Close");
                history.model.Close();
                return true;
            case Action::Destroy:
                host_.Release(history.instance);
                history.instance = nullptr;
                return true;
            case Action::New:
                return true;
        }
        return true;
    }

    Host &host_;
    AllocationFailures failures_;
    bool checking_ = true;
    std::vector<History> histories_;
    std::vector<HostString> strings_;
    std::string what_;
};

// A fresh copy of the plug-in's test build, whose blocks are its own.
struct LoadedProbe {
    LoadedProbe()
        : host(testing_support::LoadPlugin(testing_support::MorvaneBlockProbePath())),
          blocks(testing_support::FindBlockProbe(*host)) {}

    std::unique_ptr<Host> host;
    const testing_support::BlockProbe *blocks;
};

// How many allocating calls (`count` = AllocationCalls) or operator new
// calls (NewCalls) the program makes when none fails.
int CallsOfTheProgram(int32_t (*testing_support::BlockProbe::*count)()) {
    LoadedProbe loaded;
    if (loaded.blocks == nullptr) return 0;
    const int32_t before = (loaded.blocks->*count)();
    {
        HistoryProgram program(*loaded.host);
        std::string why;
        EXPECT_TRUE(program.Run(AllocationFailures{}, &why)) << why;
    }
    return (loaded.blocks->*count)() - before;
}

// What every run ends with, whatever failed in it.
void ExpectEverythingGivenBack(const LoadedProbe &loaded, int32_t blocksBefore) {
    EXPECT_EQ(loaded.blocks->LiveCount(), blocksBefore) << "blocks never freed";
    EXPECT_EQ(loaded.blocks->LockedCount(), 0);
    EXPECT_EQ(loaded.blocks->Faults(), 0) << loaded.blocks->FaultReport();
    EXPECT_EQ(loaded.host->LedgerReport(), "");
}

struct FailureCase {
    const char *name;
    bool fromThenOn;
};

// Named, not dumped as bytes, when GoogleTest prints a case.
using testing_support::PrintTo;

const FailureCase kFailures[] = {{"OneAllocationFails", false},
                                 {"AllocationsFailFromThenOn", true}};

class BlockFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(BlockFailures, EveryAllocationOfTheProgram) {
    const int allocations = CallsOfTheProgram(&testing_support::BlockProbe::AllocationCalls);
    // Three lists, thirteen entries and their walks' copies.
    ASSERT_EQ(allocations, 18);
    for (int nth = 1; nth <= allocations + 1; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(allocations));
        LoadedProbe loaded;
        ASSERT_NE(loaded.blocks, nullptr);
        const int32_t blocksBefore = loaded.blocks->LiveCount();
        loaded.blocks->SetRelocating(1);
        if (GetParam().fromThenOn) {
            loaded.blocks->FailAllocationsFrom(nth);
        } else {
            loaded.blocks->FailNthAllocation(nth);
        }
        {
            HistoryProgram program(*loaded.host);
            std::string why;
            EXPECT_TRUE(program.Run(AllocationFailures{nth, GetParam().fromThenOn}, &why)) << why;
        }
        loaded.blocks->ClearFailures();
        ExpectEverythingGivenBack(loaded, blocksBefore);
        if (HasFailure()) return;
    }
}

// The plug-in's operator new refused at each of its calls in the program.
// Which block routine a refusal lands in is the block layer's own business,
// so the answers are not held against the model; what must hold is that no
// exception reaches the host, that what could not be made answers out of
// memory like any failed allocation, and that nothing is left behind.
class NewRefusals : public testing::TestWithParam<FailureCase> {};

TEST_P(NewRefusals, EveryOperatorNewOfTheProgram) {
    const int calls = CallsOfTheProgram(&testing_support::BlockProbe::NewCalls);
    ASSERT_GT(calls, 0);
    for (int nth = 1; nth <= calls + 1; ++nth) {
        SCOPED_TRACE("operator new " + std::to_string(nth) + " of " + std::to_string(calls));
        LoadedProbe loaded;
        ASSERT_NE(loaded.blocks, nullptr);
        const int32_t blocksBefore = loaded.blocks->LiveCount();
        loaded.blocks->SetRelocating(1);
        loaded.blocks->RefuseNew(nth, GetParam().fromThenOn ? 1 : 0);
        {
            HistoryProgram program(*loaded.host);
            std::string why;
            EXPECT_TRUE(program.Run(std::nullopt, &why)) << why;
        }
        loaded.blocks->RefuseNew(0, 0);
        ExpectEverythingGivenBack(loaded, blocksBefore);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockFailures, testing::ValuesIn(kFailures),
                         testing_support::CaseName());
INSTANTIATE_TEST_SUITE_P(Blocks, NewRefusals, testing::ValuesIn(kFailures),
                         testing_support::CaseName());

}  // namespace
}  // namespace morvane_test
