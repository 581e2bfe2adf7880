// The ledger is what every plug-in test trusts to find leaked and doubled
// references, so its own rules are pinned here.
#include <gtest/gtest.h>

#include "emulator/host_impl.h"
#include "host/host_callbacks.h"

namespace {

class LedgerTest : public ::testing::Test {
  protected:
    // The host:: wrappers used below find their callbacks through this resolver, so it is
    // installed before a test body runs.
    void SetUp() override { host::SetResolver(&emulator::Host::Impl::Resolve); }
    // GoogleTest builds a new fixture for each test, so each starts with a Host of its own.
    emulator::Host host_;
};

// The reference from NewPicture belongs to the test and is not counted, so the ledger balances
// before the final Release. Two locks and one unlock leave one reference outstanding.
TEST_F(LedgerTest, BalancedWhenEveryTakenReferenceIsGivenBack) {
    void *picture = host_.NewPicture(4, 4);
    host::TORVLockObject(picture);
    host::TORVLockObject(picture);
    host::TORVUnlockObject(picture);
    EXPECT_NE(host_.LedgerReport(), "");
    host::TORVUnlockObject(picture);
    EXPECT_EQ(host_.LedgerReport(), "");
    host_.Release(picture);
}

TEST_F(LedgerTest, NamesADoubledRelease) {
    void *picture = host_.NewPicture(4, 4);
    host::TORVLockObject(picture);
    host::TORVUnlockObject(picture);
    host::TORVUnlockObject(picture);
    EXPECT_NE(host_.LedgerReport().find("does not hold"), std::string::npos)
        << host_.LedgerReport();
    host_.Release(picture);
}

// A picture or string that a callback returns arrives with a reference the plug-in must give back.
// The sharedTilePicture option excuses the picture but not the string.
TEST_F(LedgerTest, ObjectsTheHostHandsOverCountForThePlugin) {
    void *picture = host::newPicture(64, 64, 8);
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(host_.LedgerReport(), "");
    EXPECT_EQ(host_.LedgerReport({.sharedTilePicture = true}), "");
    HostString s = host::TORVBuildString("abc", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->buffer[0], 3);
    EXPECT_EQ(emulator::Host::Text(s), "abc");
    EXPECT_NE(host_.LedgerReport({.sharedTilePicture = true}), "");
    host::TORVUnlockString(s);
    host::TORVUnlockObject(picture);
    EXPECT_EQ(host_.LedgerReport(), "");
}

TEST_F(LedgerTest, StaleObjectsAreFaultsNotCrashes) {
    void *picture = host_.NewPicture(4, 4);
    host_.Release(picture);  // destroyed
    host::TORVLockObject(picture);
    EXPECT_NE(host_.LedgerReport().find("no live host object"), std::string::npos);
}

// The text starts after the count byte, so 300 characters fill buffer[1] to buffer[300] and the
// zero is at 301. The count byte stops at 255, yet Text must still return all 300.
TEST_F(LedgerTest, LongStringsKeepTheCountByteAt255AndTheirZero) {
    std::string text(300, 'x');
    HostString s = host::TORVBuildString(text.data(), static_cast<int32_t>(text.size()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->buffer[0], 255);
    EXPECT_EQ(s->buffer[301], 0);
    EXPECT_EQ(emulator::Host::Text(s), text);
    host::TORVUnlockString(s);
}

}  // namespace
