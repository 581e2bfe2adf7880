/*
 * Reads a plug-in file in two steps, so that a wrong header or an excessive size is refused before
 * memory for the whole file is taken. The caller picks the header check and still has to run the
 * full image check on the bytes it gets back.
 */
#include "emulator/plugin_image.h"

#include <algorithm>
#include <fstream>

namespace emulator {

std::string PluginImageProblem(std::span<const uint8_t> bytes) {
#if defined(_WIN32)
    return PeImageProblem(bytes);
#else
    return ElfImageProblem(bytes);
#endif
}

PluginFileRead ReadPluginFile(const std::string &path,
                              std::string (*headerCheck)(std::span<const uint8_t>),
                              std::vector<uint8_t> *bytes, std::string *problem) {
    // Opening at the end lets tellg give the size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return PluginFileRead::Failed;
    const std::streamoff size = file.tellg();
    if (size < 0 || !file.seekg(0)) return PluginFileRead::Failed;
    const auto wanted = static_cast<uint64_t>(size);
    bytes->resize(static_cast<size_t>(std::min<uint64_t>(wanted, kHeaderBytes)));
    if (!file.read(reinterpret_cast<char *>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()))) {
        // A short read means the file shrank meanwhile; the header check then judges what did
        // arrive.
        bytes->resize(static_cast<size_t>(file.gcount()));
        if (file.bad()) return PluginFileRead::Failed;
    }
    if (*problem = headerCheck(*bytes); !problem->empty()) return PluginFileRead::Refused;
    if (wanted > kLargestPluginFile) {
        *problem = "larger than " + std::to_string(kLargestPluginFile >> 20) +
                   " MiB, more than any plug-in";
        return PluginFileRead::Refused;
    }
    const size_t header = bytes->size();
    bytes->resize(static_cast<size_t>(wanted));
    // For a file of 5000 bytes, 64 are already there and 4936 are added behind them.
    file.read(reinterpret_cast<char *>(bytes->data() + header),
              static_cast<std::streamsize>(bytes->size() - header));
    if (file.bad()) return PluginFileRead::Failed;
    // A file that shrank while it was read is checked as it was read.
    bytes->resize(header + static_cast<size_t>(file.gcount()));
    return PluginFileRead::Whole;
}

}  // namespace emulator
