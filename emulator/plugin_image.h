// Reading a plug-in file before the loader does.  Whether its bytes hold a library that the
// system's loader can map without reading past the file's end.  The loader maps segments straight
// from the file: one that ends past it faults (SIGBUS) the first time the loader touches it, so a
// truncated or damaged file is refused here, before it is handed over.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace emulator {

// "" when the bytes hold a shared library of this machine's kind for the
// format named; else why not, in a few words ("segment 3 ends past the
// file's end").
std::string ElfImageProblem(std::span<const uint8_t> bytes);
std::string PeImageProblem(std::span<const uint8_t> bytes);

// The libraries an ELF library names as needed, in its order; none when
// ElfImageProblem is not "".
std::vector<std::string> ElfNeededLibraries(std::span<const uint8_t> bytes);

// The check for this platform's format: ELF here, PE on Windows.
std::string PluginImageProblem(std::span<const uint8_t> bytes);

}  // namespace emulator
