// Windows libraries: the headers and sections LoadLibrary maps, each inside
// the file.
#include "emulator/plugin_image.h"

#include <optional>

#include "emulator/image_bytes.h"

namespace emulator {

namespace {

using image_bytes::Bytes;
using image_bytes::Ordinal;

constexpr uint16_t kPeDll = 0x2000;  // IMAGE_FILE_DLL
constexpr uint64_t kPeSectionEntry = 40;

#if defined(_WIN64)
// The build's own word size picks the machine and the header magic, since a process can't load a
// library of the other size.
constexpr uint16_t kPeMachine = 0x8664;  // AMD64
constexpr uint16_t kPeOptionalMagic = 0x20b;
#else
constexpr uint16_t kPeMachine = 0x14c;  // i386
constexpr uint16_t kPeOptionalMagic = 0x10b;
#endif

// Returns the first problem found, or an empty string. Each offset builds on a field checked
// before it: with the PE header at 0x80, the COFF header is at 0x84 and the optional header at
// 0x98; if that is 0xF0 long, the section table starts at 0x188.
std::string PeProblem(const Bytes &bytes) {
    // Read answers nothing past the end, which never equals a number, so a file too short for the
    // signature also leaves here.
    if (bytes.Read(0, 2) != 0x5a4d) return "not a Windows library (no MZ header)";
    const std::optional<uint64_t> peAt = bytes.Read(0x3c, 4);
    if (!peAt || bytes.Read(*peAt, 4) != 0x00004550) return "not a Windows library (no PE header)";
    const uint64_t coff = *peAt + 4;
    // Once these 20 bytes are known to be there, the zero fall-backs of the header reads below
    // can't come into play.
    if (!bytes.Holds(coff, 20)) return "the PE header is cut short";
    const uint64_t machine = bytes.Read(coff, 2).value_or(0);
    if (machine != kPeMachine) {
        return "a library for another processor (machine " + std::to_string(machine) + ")";
    }
    if ((bytes.Read(coff + 18, 2).value_or(0) & kPeDll) == 0) return "not a DLL";
    const uint64_t sectionCount = bytes.Read(coff + 2, 2).value_or(0);
    const uint64_t optionalSize = bytes.Read(coff + 16, 2).value_or(0);
    const uint64_t optional = coff + 20;
    if (!bytes.Holds(optional, optionalSize) || optionalSize < 2) {
        return "the optional header ends past the file's end";
    }
    if (bytes.Read(optional, 2) != kPeOptionalMagic) return "an optional header of another kind";
    const uint64_t sections = optional + optionalSize;
    if (sectionCount == 0) return "no sections";
    // The count is a 16-bit field, so the product is at most 65535 * 40 and can't overflow.
    if (!bytes.Holds(sections, sectionCount * kPeSectionEntry)) {
        return "the section table ends past the file's end";
    }
    for (uint64_t i = 0; i < sectionCount; ++i) {
        const uint64_t section = sections + i * kPeSectionEntry;
        const uint64_t rawSize = bytes.Read(section + 16, 4).value_or(0);
        const uint64_t rawAt = bytes.Read(section + 20, 4).value_or(0);
        // A section without raw data takes no bytes from the file, so its offset is ignored. In a
        // 4096-byte file, 1024 bytes at 3584 would end at 4608 and are refused.
        if (rawSize != 0 && !bytes.Holds(rawAt, rawSize)) {
            return Ordinal("section", i) + " ends past the file's end";
        }
    }
    return "";
}

}  // namespace

// The MZ signature, PeProblem's first check; the rest lies past the header.
std::string PeHeaderProblem(std::span<const uint8_t> header) {
    return Bytes(header).Read(0, 2) != 0x5a4d ? "not a Windows library (no MZ header)" : "";
}

std::string PeImageProblem(std::span<const uint8_t> bytes) {
    return PeProblem(Bytes(bytes));
}

}  // namespace emulator
