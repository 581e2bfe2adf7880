// Every committed seed and regression input of the fuzz targets, replayed
// on a fresh host: the programs must pass all their checks, here without
// libFuzzer, in every build of the suite (the sanitizer build included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/kestrune_program.h"
#include "tests/fuzz/morvane_program.h"
#include "tests/support/case_name.h"
#include "tests/support/plugin_host.h"

namespace fuzz_program {
namespace {

// KestruneDesign runs the Kestrune programs on a host that is not in runtime mode.
enum class Target { Kestrune, KestruneDesign, Morvane };

struct ReplayCase {
    std::string name;  // folder and file, for the test's name
    Target target;
    std::filesystem::path file;
};

using testing_support::PrintTo;

std::vector<ReplayCase> CasesIn(const std::string &folder, Target target) {
    std::vector<ReplayCase> cases;
    const std::filesystem::path root = std::filesystem::path(TORV_FUZZ_INPUTS) / folder;
    // A folder that does not exist gives no cases and no error.
    if (!std::filesystem::is_directory(root)) return cases;
    for (const auto &entry : std::filesystem::directory_iterator(root)) {
        // Leaves out folders and hidden files, which are not inputs.
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) {
            continue;
        }
        // The prefix keeps names apart: kestrune_seeds is read for two targets, and googletest
        // wants each parameter name to be unique.
        std::string name = std::string(target == Target::KestruneDesign ? "design_" : "") + folder +
                           "_" + entry.path().filename().string();
        // Test names may hold only letters, digits and underscores, so a file a-1.bin in
        // morvane_seeds becomes morvane_seeds_a_1_bin. The cast matters because isalnum is
        // undefined for negative values.
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        cases.push_back({name, target, entry.path()});
    }
    // A directory is listed in no fixed order; sorting keeps the order of the tests the same
    // everywhere.
    std::sort(cases.begin(), cases.end(),
              [](const ReplayCase &a, const ReplayCase &b) { return a.name < b.name; });
    return cases;
}

std::vector<ReplayCase> AllCases() {
    std::vector<ReplayCase> cases;
    for (auto [folder, target] : {std::pair{"kestrune_seeds", Target::Kestrune},
                                  std::pair{"kestrune_regressions", Target::Kestrune},
                                  std::pair{"kestrune_seeds", Target::KestruneDesign},
                                  std::pair{"morvane_seeds", Target::Morvane},
                                  std::pair{"morvane_regressions", Target::Morvane}}) {
        std::vector<ReplayCase> found = CasesIn(folder, target);
        cases.insert(cases.end(), found.begin(), found.end());
    }
    return cases;
}

// A file that cannot be opened reads as no bytes, which is itself a valid program.
std::vector<uint8_t> ReadBytes(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Replay : public testing::TestWithParam<ReplayCase> {};

TEST_P(Replay, ProgramPassesItsChecks) {
    const ReplayCase &input = GetParam();
    const bool design = input.target == Target::KestruneDesign;
    const bool kestrune = design || input.target == Target::Kestrune;
    // Each case loads its own host, so nothing left over from one input can affect the next.
    auto host = testing_support::LoadPlugin(
        kestrune ? FuzzedKestrunePath() : testing_support::MorvanePath(),
        emulator::HostOptions{.runtime = !design});
    const std::vector<uint8_t> bytes = ReadBytes(input.file);
    // An empty text means that all checks held; otherwise the comparison prints every failed
    // check, followed by the input's path.
    const std::string problems =
        !kestrune ? RunMorvaneProgram(*host, bytes)
                  : RunKestruneProgram(*host, bytes, nullptr,
                                       design ? KestruneMode::DesignTime : KestruneMode::Runtime);
    EXPECT_EQ(problems, "") << input.file;
}

using testing_support::CaseName;

// AllCases runs when the tests are registered, so the folders have to exist by then.
INSTANTIATE_TEST_SUITE_P(Inputs, Replay, testing::ValuesIn(AllCases()), CaseName());
// Without this googletest reports a failure when a suite has no instantiation.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Replay);

}  // namespace
}  // namespace fuzz_program
