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

// What the header alone, the first kHeaderBytes of a file, shows to be wrong,
// as the whole check would say it ("not an ELF file"); "" when nothing yet.
constexpr size_t kHeaderBytes = 64;
std::string ElfHeaderProblem(std::span<const uint8_t> header);
std::string PeHeaderProblem(std::span<const uint8_t> header);

// Plug-ins are libraries of a few megabytes.  A file far larger is no plug-in
// whatever its header says, and reading it whole to find that out would cost
// its size in memory and time.
constexpr uint64_t kLargestPluginFile = uint64_t{256} << 20;  // 256 MiB

enum class PluginFileRead {
    Whole,    // *bytes holds the file
    Refused,  // *problem says why it is no plug-in; the rest was not read
    Failed,   // it could not be read: errno (GetLastError on Windows) says why
};

// Reads a plug-in file whole, once its header has passed `headerCheck`
// (ElfHeaderProblem or PeHeaderProblem) and its size kLargestPluginFile.
PluginFileRead ReadPluginFile(const std::string &path,
                              std::string (*headerCheck)(std::span<const uint8_t>),
                              std::vector<uint8_t> *bytes, std::string *problem);

}  // namespace emulator
