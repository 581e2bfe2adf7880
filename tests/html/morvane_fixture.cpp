/*
 * Gives each test a host with its own load of the plug-in and checks at the end that what was
 * taken has been given back. Load replaces any earlier host, resets the block layer and records
 * its block count. TearDown first releases the strings queued by Text, because a reference still
 * held would show in the ledger it reads next, and then compares the block count with the recorded
 * one.
 */
#include "tests/html/morvane_fixture.h"

#include <cstring>

#include "tests/support/plugin_host.h"

namespace morvane_test {

void MorvaneTest::SetUp() {
    Load();
}

void MorvaneTest::TearDown() {
    for (HostString s : strings_) host_->ReleaseString(s);
    strings_.clear();
    EXPECT_EQ(host_->LedgerReport(), "");
    if (blocks_ != nullptr) {
        EXPECT_EQ(blocks_->LiveCount(), blocksAtStart_) << "blocks left behind";
        EXPECT_EQ(blocks_->LockedCount(), 0) << "blocks left locked";
        EXPECT_STREQ(blocks_->FaultReport(), "");
    }
    blocks_ = nullptr;
    host_.reset();
}

// Every load is a fresh copy of the plug-in with a block layer of its own,
// checked from its first block on.
emulator::Host &MorvaneTest::Load(emulator::HostOptions options) {
    blocks_ = nullptr;
    host_.reset();  // one host at a time
    host_ =
        testing_support::LoadPlugin(testing_support::MorvaneBlockProbePath(), std::move(options));
    blocks_ = testing_support::FindBlockProbe(*host_);
    if (blocks_ == nullptr) {
        ADD_FAILURE() << "the plug-in has no block probe";
        return *host_;
    }
    blocks_->ClearFailures();
    blocks_->ClearFaults();
    blocks_->SetZoneLimit(0);
    blocks_->SetRelocating(1);
    // Counted after the load, so blocks the plug-in makes while loading and keeps are not taken
    // for leaks.
    blocksAtStart_ = blocks_->LiveCount();
    return *host_;
}

HostString MorvaneTest::Text(std::string_view text) {
    HostString s = host_->NewString(text);
    strings_.push_back(s);
    return s;
}

std::optional<std::string> MorvaneTest::TakeString(const Value &result) {
    const HostString *s = std::get_if<HostString>(&result);
    EXPECT_NE(s, nullptr) << "the result is not a string";
    // A null string is a valid result meaning "no string", while a result of another type has
    // already failed the check above.
    if (s == nullptr || *s == nullptr) return std::nullopt;
    std::string text = emulator::Host::Text(*s);
    // The text is copied first, since this may be the last reference to the string.
    host_->ReleaseString(*s);
    return text;
}

bool MorvaneTest::Flag(const Value &result) {
    const bool *flag = std::get_if<bool>(&result);
    EXPECT_NE(flag, nullptr) << "the result is not a boolean";
    return flag != nullptr && *flag;
}

void *MorvaneTest::NewHistory() {
    void *history = host_->NewInstance("HistoryZQT");
    EXPECT_NE(history, nullptr);
    return history;
}

void MorvaneTest::Destroy(void *instance) {
    host_->Release(instance);
}

Handle MorvaneTest::ListOf(void *history) {
    const ClassDefinition *record = host_->FindClass("HistoryZQT");
    Handle list = nullptr;
    std::memcpy(&list, static_cast<char *>(history) + record->dataOffset, sizeof list);
    return list;
}

morvane::HistorySnapshot MorvaneTest::Snapshot(void *history) {
    std::optional<morvane::HistorySnapshot> snapshot =
        morvane::ReadHistory(ListOf(history), blocks().GetHandleSize);
    EXPECT_TRUE(snapshot.has_value()) << "the history's blocks are malformed";
    // Malformed blocks fail the test but still yield an empty snapshot, so the caller can carry
    // on.
    return snapshot.value_or(morvane::HistorySnapshot{});
}

}  // namespace morvane_test
