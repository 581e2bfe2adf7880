// A host with a fresh copy of Morvane loaded, with the checks that close
// every test: the host's reference ledger is clean and every relocatable
// block the plug-in made has been freed exactly once.  Blocks move on every
// allocation throughout (the block layer's checking mode), so a block
// address kept without a lock shows up as freed memory.  The plug-in is its
// test build (tests/support/block_probe.h), whose blocks the suites see on
// every platform.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/host_emulator.h"
#include "html/history_list.h"
#include "platform/memory_manager.h"
#include "tests/support/block_probe.h"
#include "tests/support/case_name.h"

namespace morvane_test {

using emulator::Value;

using testing_support::CaseName;

class MorvaneTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the plug-in into a new host; a test that needs other options
    // (design time, withheld callbacks) calls it again before anything else.
    emulator::Host &Load(emulator::HostOptions options = {});
    emulator::Host &host() { return *host_; }
    // The loaded plug-in's block layer.
    const testing_support::BlockProbe &blocks() const { return *blocks_; }

    // A program-owned string, given back when the test ends.
    HostString Text(std::string_view text);
    static Value NilString() { return Value{static_cast<HostString>(nullptr)}; }

    // A string result taken over from a call: its text, or none for no
    // string.  The program's reference is given back at once.
    std::optional<std::string> TakeString(const Value &result);
    // A boolean result; fails the test when the result is not one.
    static bool Flag(const Value &result);

    // A HistoryZQT the program holds; Destroy gives back the program's
    // reference, which makes the host run the destructor.
    void *NewHistory();
    void Destroy(void *instance);
    // The list block of a history, read from its instance data.
    Handle ListOf(void *history);
    // What the history's blocks hold; fails the test when they are malformed.
    morvane::HistorySnapshot Snapshot(void *history);

    int32_t blocksAtStart() const { return blocksAtStart_; }

  private:
    std::unique_ptr<emulator::Host> host_;
    const testing_support::BlockProbe *blocks_ = nullptr;
    std::vector<HostString> strings_;
    int32_t blocksAtStart_ = 0;
};

}  // namespace morvane_test
