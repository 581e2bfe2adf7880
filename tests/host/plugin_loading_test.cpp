// Loading a plug-in file: a damaged one is refused with a message that names
// the file the user gave, and the private copy a host loads leaves nothing in
// the temporary folder, however the process ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "emulator/host_emulator.h"
#include "emulator/plugin_image.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#endif

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class Folder {
  public:
    explicit Folder(const std::string &name)
        : path_(fs::temp_directory_path() /
                (name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + std::to_string(reinterpret_cast<uintptr_t>(this)))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

  private:
    fs::path path_;
};

// The little-endian word of `width` bytes at `at`, overwritten.
void Poke(Bytes &bytes, size_t at, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width && at + i < bytes.size(); ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t Peek(const Bytes &bytes, size_t at, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width && at + i < bytes.size(); ++i) {
        value |= uint64_t{bytes[at + i]} << (8 * i);
    }
    return value;
}

#if defined(_WIN32)
// The first section's raw data made to start past the file's end.
void DamageFirstSegment(Bytes &bytes) {
    const size_t coff = Peek(bytes, 0x3c, 4) + 4;
    const size_t sections = coff + 20 + Peek(bytes, coff + 16, 2);
    Poke(bytes, sections + 20, bytes.size(), 4);
}
// The section table moved past the file's end.
void DamageTables(Bytes &bytes) {
    const size_t coff = Peek(bytes, 0x3c, 4) + 4;
    Poke(bytes, coff + 16, 0xfff0, 2);
}
#else
// The first segment's file bytes made to start past the file's end.
void DamageFirstSegment(Bytes &bytes) {
    const size_t table = Peek(bytes, 32, 8);
    Poke(bytes, table + 8, bytes.size(), 8);
}
// The section table moved past the file's end.
void DamageTables(Bytes &bytes) {
    Poke(bytes, 40, bytes.size() - 64, 8);
}
#endif

struct DamageCase {
    const char *name;
    void (*damage)(Bytes &);
    const char *reason;  // what the message says after the file's name
};

const DamageCase kDamages[] = {
    {"truncated_to_20000_bytes", [](Bytes &b) { b.resize(20000); }, ""},
    {"truncated_to_100_bytes", [](Bytes &b) { b.resize(100); }, ""},
    {"empty", [](Bytes &b) { b.clear(); }, ""},
    {"text",
     [](Bytes &b) {
         b.assign({'h', 'e', 'l', 'l', 'o', '\n'});
     },
     ""},
    {"segment_past_the_end", DamageFirstSegment, "past the file's end"},
    {"table_past_the_end", DamageTables, "past the file's end"},
};

class DamagedPlugin : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPlugin, IsRefusedNamingTheUsersFile) {
    Folder folder("torv-damaged");
    Bytes bytes = ReadBytes(testing_support::KestrunePath());
    GetParam().damage(bytes);
    const fs::path damaged = folder.path() / fs::path(testing_support::KestrunePath()).filename();
    WriteBytes(damaged, bytes);

    emulator::Host host;
    std::string error;
    ASSERT_FALSE(host.Load(damaged.string(), &error));
    EXPECT_EQ(error.rfind("not a loadable plug-in: " + damaged.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_EQ(error.find("%1"), std::string::npos) << error;
    EXPECT_TRUE(host.LedgerReport({}).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPlugin, ::testing::ValuesIn(kDamages),
                         testing_support::CaseName());

#if defined(_WIN32)
// A section alignment the loader refuses ("%1 is not a valid Win32
// application"), past a check that looks only at where things lie.
void DamageForTheLoader(Bytes &bytes) {
    const size_t optional = Peek(bytes, 0x3c, 4) + 4 + 20;
    Poke(bytes, optional + 32, 3, 4);
}
#else
// A needed library that is nowhere, past a check that looks only at where
// things lie.
void DamageForTheLoader(Bytes &bytes) {
    const std::string needed = "libtorvplatform.so";
    auto at = std::search(bytes.begin(), bytes.end(), needed.begin(), needed.end());
    if (at != bytes.end()) at[3] = 'X';
}
#endif

TEST(PluginLoading, TheLoadersRefusalNamesTheUsersFile) {
    Folder folder("torv-refused");
    Bytes bytes = ReadBytes(testing_support::KestrunePath());
    DamageForTheLoader(bytes);
    const fs::path damaged = folder.path() / fs::path(testing_support::KestrunePath()).filename();
    WriteBytes(damaged, bytes);
    emulator::Host host;
    std::string error;
    ASSERT_FALSE(host.Load(damaged.string(), &error));
    EXPECT_EQ(error.rfind("cannot load " + damaged.string() + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find("%1"), std::string::npos) << error;
    EXPECT_EQ(error.find("/proc/"), std::string::npos) << error;
    EXPECT_EQ(error.find(".host"), std::string::npos) << error;
}

TEST(PluginImage, TheBuiltPluginsPassTheCheck) {
    for (const char *path : {testing_support::KestrunePath(), testing_support::MorvanePath()}) {
        EXPECT_EQ(emulator::PluginImageProblem(ReadBytes(path)), "") << path;
    }
}

TEST(PluginLoading, AFolderIsNoPlugin) {
    Folder folder("torv-folder");
    emulator::Host host;
    std::string error;
    ASSERT_FALSE(host.Load(folder.path().string(), &error));
    EXPECT_EQ(error, "no plug-in file at " + folder.path().string());
}

#if defined(_WIN32)
// The temporary folder of this process, pointed elsewhere for one test.
class TemporaryFolderAt {
  public:
    explicit TemporaryFolderAt(const fs::path &folder) {
        char old[MAX_PATH + 1] = {};
        if (GetEnvironmentVariableA("TMP", old, sizeof old) > 0) old_ = old;
        SetEnvironmentVariableA("TMP", (folder.string() + "\\").c_str());
    }
    ~TemporaryFolderAt() { SetEnvironmentVariableA("TMP", old_.empty() ? nullptr : old_.c_str()); }

  private:
    std::string old_;
};

// A host loads the file itself when no other has it loaded, so that nothing
// reaches the temporary folder; a copy left there by a process that is gone
// (killed while it had one) goes with the next load.
TEST(PluginLoading, LeavesNothingInTheTemporaryFolder) {
    Folder temporary("torv-loading-temp");
    TemporaryFolderAt redirected(temporary.path());
    WriteBytes(temporary.path() / "Kestrune.host4294967280.0.dll", {1, 2, 3});
    WriteBytes(temporary.path() / "Other.host4294967280.0.dll", {1, 2, 3});
    const std::vector<std::string> others = {"Other.host4294967280.0.dll"};
    for (int run = 0; run < 2; ++run) {
        emulator::Host host;
        ASSERT_TRUE(host.Load(testing_support::KestrunePath(), nullptr));
        EXPECT_EQ(temporary.Names(), others) << "host " << run;
    }
    EXPECT_EQ(temporary.Names(), others);
}
#else
TEST(PluginImage, NamesTheLibrariesItNeedsFromTheDynamicTable) {
    const std::vector<std::string> needed =
        emulator::ElfNeededLibraries(ReadBytes(testing_support::KestrunePath()));
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libtorvplatform.so"), needed.end());
}

// A process that loads plug-ins in a loop, its temporary folder watched while
// it runs and after it is killed mid-load.
TEST(PluginLoading, LeavesNothingInTheTemporaryFolderEvenWhenKilled) {
    Folder temporary("torv-loading-temp");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TMPDIR", temporary.path().c_str(), 1);
        for (;;) {
            emulator::Host host;
            if (!host.Load(testing_support::KestrunePath(), nullptr)) _exit(1);
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    std::vector<std::string> seen;
    while (std::chrono::steady_clock::now() < until && seen.empty()) {
        seen = temporary.Names();
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the loading loop ended by itself";
    EXPECT_EQ(seen, std::vector<std::string>{}) << "while loading";
    EXPECT_EQ(temporary.Names(), std::vector<std::string>{}) << "after the kill";
}
#endif

}  // namespace
