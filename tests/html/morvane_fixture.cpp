#include "tests/html/morvane_fixture.h"

#include <cstring>

#include "tests/support/plugin_host.h"

namespace morvane_test {

void MorvaneTest::SetUp() {
    BlocksClearFailures();
    BlocksClearFaults();
    BlocksSetZoneLimit(0);
    BlocksSetRelocating(1);
    blocksAtStart_ = BlocksLiveCount();
    Load();
}

void MorvaneTest::TearDown() {
    for (HostString s : strings_) host_->ReleaseString(s);
    strings_.clear();
    EXPECT_EQ(host_->LedgerReport(), "");
    if (kBlocksShared) {
        EXPECT_EQ(BlocksLiveCount(), blocksAtStart_) << "blocks left behind";
        EXPECT_EQ(BlocksLockedCount(), 0) << "blocks left locked";
        EXPECT_STREQ(BlocksFaultReport(), "");
    }
    BlocksClearFaults();
    BlocksClearFailures();
    BlocksSetZoneLimit(0);
    BlocksSetRelocating(0);
    host_.reset();
}

emulator::Host &MorvaneTest::Load(emulator::HostOptions options) {
    host_.reset();  // one host at a time
    host_ = testing_support::LoadPlugin(testing_support::MorvanePath(), std::move(options));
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
    if (s == nullptr || *s == nullptr) return std::nullopt;
    std::string text = emulator::Host::Text(*s);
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
    std::optional<morvane::HistorySnapshot> snapshot = morvane::ReadHistory(ListOf(history));
    EXPECT_TRUE(snapshot.has_value()) << "the history's blocks are malformed";
    return snapshot.value_or(morvane::HistorySnapshot{});
}

}  // namespace morvane_test
