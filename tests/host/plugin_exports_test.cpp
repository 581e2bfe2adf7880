// A plug-in lives in someone else's process: it may add one name to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/plugin_host.h"

namespace {

#if !defined(_WIN32)
std::string DefinedDynamicSymbols(const std::string &path) {
    std::string command = "nm -D --defined-only --format=posix '" + path + "'";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "<nm failed>";
    std::string names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string entry(line);
        names += entry.substr(0, entry.find(' ')) + "\n";
    }
    pclose(pipe);
    return names;
}

TEST(PluginExports_LinuxOnly, KestruneExportsOnlyItsEntry) {
    EXPECT_EQ(DefinedDynamicSymbols(testing_support::KestrunePath()), "TORVPluginMain\n");
}

TEST(PluginExports_LinuxOnly, MorvaneExportsOnlyItsEntry) {
    EXPECT_EQ(DefinedDynamicSymbols(testing_support::MorvanePath()), "TORVPluginMain\n");
}
#endif

}  // namespace
