// Hosts that misbehave at the entry: one that calls TORVPluginMain a second
// time, and one with two copies of Kestrune loaded, whose classes share their
// names.  Neither may let a plug-in write where its data is not.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/plugin_host.h"

namespace {

using emulator::Host;
using emulator::Registration;

struct EntryCase {
    const char *name;
    const char *path;
    const char *className;  // a class to have a live instance of
};

using testing_support::PrintTo;

const EntryCase entryCases[] = {
    {"Kestrune", TORV_KESTRUNE_PLUGIN, "Sprite"},
    {"Morvane", TORV_MORVANE_PLUGIN, "PageRequestZQT"},
};

std::vector<int32_t> DataOffsets(const Host &host) {
    std::vector<int32_t> offsets;
    for (const Registration &registration : host.Registrations()) {
        if (registration.kind == Registration::Kind::Class) {
            offsets.push_back(static_cast<ClassDefinition *>(registration.record)->dataOffset);
        } else if (registration.kind == Registration::Kind::Control) {
            offsets.push_back(static_cast<ControlDefinition *>(registration.record)->dataOffset);
        }
    }
    return offsets;
}

class SecondEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(SecondEntry, RegistersNothingAgain) {
    auto host = testing_support::LoadPlugin(GetParam().path);
    void *instance = host->NewInstance(GetParam().className);
    ASSERT_NE(instance, nullptr);
    const size_t registrations = host->Registrations().size();
    const std::vector<int32_t> offsets = DataOffsets(*host);
    host->EnterAgain();
    EXPECT_EQ(host->Registrations().size(), registrations);
    EXPECT_EQ(DataOffsets(*host), offsets) << "the live instance's data stays where it is";
    // Destroyed where its data was made (the suite runs under
    // AddressSanitizer as well).
    host->Release(instance);
    EXPECT_EQ(host->LedgerReport(), "");
}

INSTANTIATE_TEST_SUITE_P(Plugins, SecondEntry, ::testing::ValuesIn(entryCases),
                         testing_support::CaseName());

// The host finds "Sprite" by name, and with two copies loaded it is the
// first copy's class: a surface of the second copy must not take it.
TEST(TwoCopies, NewSpriteAnswersNilForTheOtherCopysSprite) {
    auto host = testing_support::LoadPlugin(TORV_KESTRUNE_PLUGIN);
    ASSERT_TRUE(host->Load(TORV_KESTRUNE_PLUGIN));
    const ControlDefinition *second = nullptr;
    for (const Registration &registration : host->Registrations()) {
        if (registration.kind == Registration::Kind::Control) {
            second = static_cast<const ControlDefinition *>(registration.record);
        }
    }
    ASSERT_NE(second, host->FindControl("SpriteSurface")) << "a second copy's own records";
    void *window = host->NewWindow(320, 240);
    void *surface = host->NewControl(second, window, HostRect{0, 0, 192, 256});
    ASSERT_NE(surface, nullptr);
    host->OpenControl(surface);
    void *picture = host->NewPicture(8, 8);
    const emulator::Value made =
        host->Call(surface, "NewSprite", {picture, int32_t{10}, int32_t{10}});
    ASSERT_TRUE(std::holds_alternative<void *>(made));
    EXPECT_EQ(std::get<void *>(made), nullptr);
    host->Call(surface, "Update");
    host->CloseControl(surface);
    host->Release(picture);
    host->Release(window);
    EXPECT_EQ(host->LedgerReport({.sharedTilePicture = true}), "");
    EXPECT_EQ(host->ledger().LiveCount(emulator::ObjectKind::Instance), 0);
}

}  // namespace
