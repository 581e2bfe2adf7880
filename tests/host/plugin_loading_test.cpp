// Loading a plug-in file: a damaged one is refused with a message that names
// the file the user gave, and the private copy a host loads leaves nothing in
// the temporary folder, however the process ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "emulator/host_emulator.h"
#include "emulator/plugin_image.h"
#include "emulator/plugin_library.h"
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
#include <random>
#include <thread>
#include <utility>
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

// A file far larger than any plug-in is refused from its header or its size
// alone, without being read whole (sparse files: nothing is written).
TEST(PluginLoading, AHugeFileIsRefusedUnread) {
    struct HugeCase {
        size_t headerBytes;  // of the real plug-in, the rest zero
        uint64_t size;
        std::string reason;
    };
    const HugeCase cases[] = {
        {0, uint64_t{3} << 30, emulator::PluginImageProblem(Bytes(64))},
        {emulator::kHeaderBytes, emulator::kLargestPluginFile + 1,
         "larger than 256 MiB, more than any plug-in"},
    };
    Folder folder("torv-huge");
    const Bytes plugin = ReadBytes(testing_support::KestrunePath());
    for (const HugeCase &c : cases) {
        const fs::path huge = folder.path() / "huge.plugin";
        WriteBytes(huge, Bytes(plugin.begin(), plugin.begin() + c.headerBytes));
        fs::resize_file(huge, c.size);
        emulator::Host host;
        std::string error;
        ASSERT_FALSE(host.Load(huge.string(), &error));
        EXPECT_EQ(error, "not a loadable plug-in: " + huge.string() + ": " + c.reason);
    }
}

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

// Where the loader's inputs lie in a copy of a 64-bit library: the segment
// table, the dynamic array and the tables it names, as file offsets.
class ElfPlaces {
  public:
    explicit ElfPlaces(const Bytes &bytes) : bytes_(bytes) {
        for (size_t i = 0; i < Peek(bytes, 56, 2); ++i) {
            const size_t segment = SegmentAt(i);
            if (Peek(bytes, segment, 4) == 1) loads_.push_back(segment);
            if (Peek(bytes, segment, 4) == 2) dynamic_ = segment;
        }
    }
    size_t SegmentTableEnd() const { return SegmentAt(Peek(bytes_, 56, 2)); }
    size_t SegmentAt(size_t index) const { return Peek(bytes_, 32, 8) + 56 * index; }
    size_t Dynamic() const { return Peek(bytes_, dynamic_ + 8, 8); }
    size_t DynamicSize() const { return Peek(bytes_, dynamic_ + 32, 8); }
    size_t DynamicSegment() const { return dynamic_; }
    // The file offset of the entry with `tag`, or of the first DT_NULL.
    size_t Entry(uint64_t tag) const {
        for (size_t at = Dynamic(); at < Dynamic() + DynamicSize(); at += 16) {
            if (Peek(bytes_, at, 8) == tag) return at;
        }
        return 0;
    }
    uint64_t Value(uint64_t tag) const { return Peek(bytes_, Entry(tag) + 8, 8); }
    size_t FileOffset(uint64_t address) const {
        for (size_t load : loads_) {
            const uint64_t start = Peek(bytes_, load + 16, 8);
            if (address >= start && address - start < Peek(bytes_, load + 32, 8)) {
                return Peek(bytes_, load + 8, 8) + (address - start);
            }
        }
        return 0;
    }
    // The file bytes of the table at DT_`tag` of DT_`sizeTag` bytes.
    std::pair<size_t, size_t> Table(uint64_t tag, uint64_t sizeTag) const {
        return {FileOffset(Value(tag)), Value(sizeTag)};
    }

  private:
    const Bytes &bytes_;
    std::vector<size_t> loads_;
    size_t dynamic_ = 0;
};

constexpr uint64_t kDtRela = 7, kDtRelaSize = 8, kDtRelaEnt = 9, kDtStrTab = 5;
constexpr uint64_t kDtJmpRel = 23, kDtPltRelSize = 2, kDtFlags1 = 0x6ffffffb;

const DamageCase kLoaderInputDamages[] = {
    {"identity_padding", [](Bytes &b) { b[9] = 1; }, "nonzero padding in the ELF identity"},
    {"identity_version", [](Bytes &b) { b[6] = 2; }, "an ELF identity of an unknown version"},
    {"file_version", [](Bytes &b) { Poke(b, 20, 2, 4); }, "an ELF file of an unknown version"},
    {"os_abi_of_another_system", [](Bytes &b) { b[7] = 9; }, "made for another system (OS ABI 9)"},
    {"abi_version_without_gnu_abi", [](Bytes &b) { b[8] = 1; },
     "an ABI version the loader does not know (1)"},
    {"abi_version_past_gnu_ones",
     [](Bytes &b) {
         b[7] = 3;
         b[8] = 4;
     },
     "an ABI version the loader does not know (4)"},
    {"dynamic_segment_address_outside",
     [](Bytes &b) { Poke(b, ElfPlaces(b).DynamicSegment() + 16, 0x7fff0000, 8); },
     "the dynamic segment lies outside the loaded segments"},
    {"string_table_outside",
     [](Bytes &b) { Poke(b, ElfPlaces(b).Entry(kDtStrTab) + 8, 0x7fff0000, 8); },
     "DT_STRTAB lies outside the loaded segments"},
    {"relocation_entry_size", [](Bytes &b) { Poke(b, ElfPlaces(b).Entry(kDtRelaEnt) + 8, 25, 8); },
     "DT_RELAENT is 25, not 24"},
    {"relocation_offset_outside",
     [](Bytes &b) { Poke(b, ElfPlaces(b).Table(kDtRela, kDtRelaSize).first, 0x7fff0000, 8); },
     "relocation 0 of DT_RELA writes outside the library's writable memory"},
    {"relocation_in_code",
     [](Bytes &b) { Poke(b, ElfPlaces(b).Table(kDtRela, kDtRelaSize).first, 0x3000, 8); },
     "relocation 0 of DT_RELA writes outside the library's writable memory"},
    {"relocation_symbol_past_the_table",
     [](Bytes &b) { Poke(b, ElfPlaces(b).Table(kDtJmpRel, kDtPltRelSize).first + 12, 0xffff, 4); },
     "names a symbol past the symbol table"},
    {"relocation_type_unknown",
     [](Bytes &b) { Poke(b, ElfPlaces(b).Table(kDtJmpRel, kDtPltRelSize).first + 8, 200, 4); },
     "relocation 0 of DT_JMPREL has an unknown type 200"},
    {"dynamic_array_without_end",
     [](Bytes &b) {
         const ElfPlaces places(b);
         for (size_t at = places.Entry(0); at < places.Dynamic() + places.DynamicSize(); at += 16) {
             Poke(b, at, 0x6ffffff3, 8);  // an entry the loader ignores
         }
     },
     "the dynamic array has no end inside its segment"},
    {"program_flag",
     [](Bytes &b) {
         const size_t at = ElfPlaces(b).Entry(0);
         Poke(b, at, kDtFlags1, 8);
         Poke(b, at + 8, 0x08000000, 8);  // DF_1_PIE
     },
     "a program, not a library"},
    {"load_segments_out_of_order",
     [](Bytes &b) { Poke(b, ElfPlaces(b).SegmentAt(1) + 16, 0x30000, 8); },
     "segment 2 overlaps or precedes the one before it"},
};

INSTANTIATE_TEST_SUITE_P(LoaderInputs, DamagedPlugin, ::testing::ValuesIn(kLoaderInputDamages),
                         testing_support::CaseName());

TEST(PluginImage, OrdinaryLibrariesPassTheCheck) {
    for (const char *name : {"libz.so.1", "libpng16.so.16", "libstdc++.so.6", "libm.so.6",
                             "libc.so.6", "libgcc_s.so.1"}) {
        for (const char *folder : {"/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu"}) {
            const fs::path path = fs::path(folder) / name;
            if (!fs::exists(path)) continue;
            EXPECT_EQ(emulator::PluginImageProblem(ReadBytes(path)), "") << path;
            break;
        }
    }
    EXPECT_EQ(emulator::PluginImageProblem(ReadBytes(testing_support::MorvaneBlockProbePath())),
              "");
}

// A library the plug-in needs, found beside it, is checked as the plug-in is
// before the loader is given it.
TEST(PluginLoading, ADamagedLibraryBesideThePluginIsRefused) {
    Folder folder("torv-companion");
    Bytes plugin = ReadBytes(testing_support::KestrunePath());
    DamageForTheLoader(plugin);  // needs libXorvplatform.so, which no process has
    const fs::path damaged = folder.path() / "Kestrune.so";
    WriteBytes(damaged, plugin);
    Bytes companion = ReadBytes(testing_support::MorvanePath());
    Poke(companion, ElfPlaces(companion).DynamicSegment() + 16, 0x7fff0000, 8);
    WriteBytes(folder.path() / "libXorvplatform.so", companion);

    emulator::Host host;
    std::string error;
    ASSERT_FALSE(host.Load(damaged.string(), &error));
    EXPECT_EQ(error, "not a loadable plug-in: " + damaged.string() +
                         ": libXorvplatform.so beside it: the dynamic segment lies outside the "
                         "loaded segments");
}

// How a child handing `path` to the loader ended: "" when it exited by
// itself after the library was loaded and unloaded again, or refused.  Only
// the loader runs: what the host calls afterwards through a damaged symbol
// is the library's own code.
std::string LoadInAChild(const fs::path &path) {
    const pid_t child = fork();
    if (child < 0) return "cannot fork";
    if (child == 0) {
        alarm(20);  // a loader caught in a loop ends by a signal too
        std::string error;
        emulator::PluginLibrary::LoadFreshCopy(path.string(), &error).reset();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
    return "";
}

// A part of the file the damage loop changes: entries of `entry` bytes of
// which those from `first` to `end` are.  The rest say which address or
// which name: an addend, a symbol's value, name or a relocation's symbol
// changed to another that exists is a library that runs its own code
// wrongly (a constructor moved a few bytes, a call bound to another
// function), not one the loader cannot take.
struct DamagedRegion {
    size_t start, size, entry, first, end;
};

// A number from the environment, for longer runs than the suite's.
unsigned FromEnvironment(const char *name, unsigned otherwise) {
    const char *value = std::getenv(name);
    return value != nullptr ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : otherwise;
}

// Bytes changed at random where the loader reads before the library's code
// runs: the segment table, the dynamic array, the relocations and the
// symbol, hash and version tables.  Each file is handed to the loader in a
// child, so that a loader brought down by one shows as a failure here.
// TORV_DAMAGES and TORV_DAMAGE_SEED run more, or others.
TEST(PluginLoading, RandomlyDamagedLoaderInputsNeverBringTheLoaderDown) {
    Folder folder("torv-mutated");
    const Bytes original = ReadBytes(testing_support::KestrunePath());
    const ElfPlaces places(original);
    constexpr uint64_t kDtGnuHash = 0x6ffffef5, kDtSymTab = 6, kDtVersym = 0x6ffffff0;
    const size_t hash = places.FileOffset(places.Value(kDtGnuHash));
    const size_t symbols = places.FileOffset(places.Value(kDtSymTab));
    const size_t versions = places.FileOffset(places.Value(kDtVersym));
    const auto [rela, relaSize] = places.Table(kDtRela, kDtRelaSize);
    const auto [plt, pltSize] = places.Table(kDtJmpRel, kDtPltRelSize);
    const std::vector<DamagedRegion> regions = {
        {0, places.SegmentTableEnd(), 1, 0, 1},
        {places.Dynamic(), places.DynamicSize(), 1, 0, 1},
        {rela, relaSize, 24, 0, 12},  // r_offset and the type of r_info
        {plt, pltSize, 24, 0, 12},
        {rela, relaSize, 24, 14, 16},  // the symbol index past the table
        {hash, symbols - hash, 1, 0, 1},
        {symbols, places.FileOffset(places.Value(kDtStrTab)) - symbols, 24, 4, 8},  // kind, section
        {versions, rela - versions, 1, 0, 1},
    };
    // DT_INIT and DT_FINI name code the same way.
    const auto isCodeAddress = [&](size_t at) {
        if (at < places.Dynamic() || at >= places.Dynamic() + places.DynamicSize()) return false;
        const size_t entry = at - (at - places.Dynamic()) % 16;
        const uint64_t tag = Peek(original, entry, 8);
        return at - entry >= 8 && (tag == 12 || tag == 13);
    };
    const unsigned mutations = FromEnvironment("TORV_DAMAGES", 600);
    std::mt19937 random(FromEnvironment("TORV_DAMAGE_SEED", 20261226));
    unsigned refused = 0;
    std::vector<std::string> failures;
    for (unsigned mutation = 0; mutation < mutations; ++mutation) {
        Bytes bytes = original;
        const DamagedRegion &region = regions[random() % regions.size()];
        for (unsigned changes = 1 + random() % 4; changes > 0;) {
            const size_t at = region.start + random() % region.size;
            const size_t within = (at - region.start) % region.entry;
            if (within < region.first || within >= region.end || isCodeAddress(at)) continue;
            bytes[at] = static_cast<uint8_t>(random());
            --changes;
        }
        if (!emulator::PluginImageProblem(bytes).empty()) ++refused;
        const fs::path file = folder.path() / ("damage" + std::to_string(mutation) + ".so");
        WriteBytes(file, bytes);
        if (std::string ended = LoadInAChild(file); !ended.empty()) {
            failures.push_back(file.filename().string() + ": " + ended);
            fs::copy_file(file, fs::temp_directory_path() / file.filename(),
                          fs::copy_options::overwrite_existing);
        }
        fs::remove(file);
    }
    EXPECT_EQ(failures, std::vector<std::string>{}) << "copies kept in the temporary folder";
    EXPECT_GT(refused, mutations / 4);
    std::cout << refused << " of " << mutations << " damaged copies refused, the rest loaded\n";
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
