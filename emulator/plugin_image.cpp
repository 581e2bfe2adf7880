#include "emulator/plugin_image.h"

#include <cstring>
#include <optional>
#include <vector>

namespace emulator {

namespace {

// A little-endian reader that answers nothing past the end of the bytes.
class Bytes {
  public:
    explicit Bytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint64_t size() const { return bytes_.size(); }

    // Whether [offset, offset + length) lies inside the bytes.
    bool Holds(uint64_t offset, uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    std::optional<uint64_t> Read(uint64_t offset, unsigned width) const {
        if (!Holds(offset, width)) return std::nullopt;
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) value |= uint64_t{bytes_[offset + i]} << (8 * i);
        return value;
    }

  private:
    std::span<const uint8_t> bytes_;
};

std::string Ordinal(const char *what, uint64_t index) {
    return std::string(what) + " " + std::to_string(index);
}

// ---- ELF --------------------------------------------------------------------

constexpr uint16_t kElfSharedObject = 3;  // ET_DYN
constexpr uint32_t kElfLoad = 1;          // PT_LOAD
constexpr uint32_t kElfDynamic = 2;       // PT_DYNAMIC
constexpr uint32_t kElfNoBits = 8;        // SHT_NOBITS: a section without file bytes
constexpr int64_t kElfStringTable = 5;    // DT_STRTAB
constexpr int64_t kElfSymbolTable = 6;    // DT_SYMTAB
constexpr int64_t kElfHashTable = 4;      // DT_HASH
constexpr int64_t kElfGnuHashTable = 0x6ffffef5;
constexpr int64_t kElfNeeded = 1;            // DT_NEEDED
constexpr int64_t kElfStringTableSize = 10;  // DT_STRSZ

#if defined(__x86_64__)
constexpr uint16_t kElfMachine = 62;  // EM_X86_64
constexpr bool kElf64 = true;
#elif defined(__aarch64__)
constexpr uint16_t kElfMachine = 183;  // EM_AARCH64
constexpr bool kElf64 = true;
#elif defined(__i386__)
constexpr uint16_t kElfMachine = 3;  // EM_386
constexpr bool kElf64 = false;
#else
constexpr uint16_t kElfMachine = 0;  // not checked
constexpr bool kElf64 = sizeof(void *) == 8;
#endif

// Field offsets and widths of the two ELF classes.
struct ElfLayout {
    unsigned word;  // address-sized fields
    uint64_t headerSize, segmentEntry, sectionEntry, dynamicEntry;
    uint64_t programTableAt, sectionTableAt, segmentEntrySizeAt, segmentCountAt;
    uint64_t sectionEntrySizeAt, sectionCountAt;
    // within a segment entry
    uint64_t segmentOffsetAt, segmentAddressAt, segmentFileSizeAt, segmentMemorySizeAt;
    // within a section entry
    uint64_t sectionTypeAt, sectionOffsetAt, sectionSizeAt;
};

constexpr ElfLayout kElf64Layout = {8,  64, 56, 64, 16, 32, 40, 54, 56,
                                    58, 60, 8,  16, 32, 40, 4,  24, 32};
constexpr ElfLayout kElf32Layout = {4,  52, 32, 40, 8,  28, 32, 42, 44,
                                    46, 48, 4,  8,  16, 20, 4,  16, 20};

struct LoadSegment {
    uint64_t address, fileOffset, fileSize;
};

class ElfCheck {
  public:
    explicit ElfCheck(std::span<const uint8_t> bytes)
        : bytes_(bytes), layout_(kElf64 ? kElf64Layout : kElf32Layout) {}

    std::string Problem() {
        if (std::string why = Identity(); !why.empty()) return why;
        if (std::string why = Segments(); !why.empty()) return why;
        if (std::string why = Sections(); !why.empty()) return why;
        return DynamicTables();
    }

  private:
    uint64_t Field(uint64_t offset, unsigned width) const {
        return bytes_.Read(offset, width).value_or(0);
    }
    uint64_t Word(uint64_t offset) const { return Field(offset, layout_.word); }

    std::string Identity() const {
        static const uint8_t kMagic[4] = {0x7f, 'E', 'L', 'F'};
        for (unsigned i = 0; i < 4; ++i) {
            if (bytes_.Read(i, 1) != kMagic[i]) return "not an ELF file";
        }
        if (!bytes_.Holds(0, layout_.headerSize)) return "the ELF header is cut short";
        if (Field(4, 1) != (kElf64 ? 2u : 1u)) {
            return kElf64 ? "a 32-bit library, not 64-bit" : "a 64-bit library, not 32-bit";
        }
        if (Field(5, 1) != 1) return "not a little-endian library";
        if (Field(16, 2) != kElfSharedObject) return "not a shared library";
        if (kElfMachine != 0 && Field(18, 2) != kElfMachine) {
            return "a library for another processor (machine " + std::to_string(Field(18, 2)) + ")";
        }
        return "";
    }

    std::string Segments() {
        const uint64_t at = Word(layout_.programTableAt);
        const uint64_t entry = Field(layout_.segmentEntrySizeAt, 2);
        const uint64_t count = Field(layout_.segmentCountAt, 2);
        if (count == 0) return "no segments";
        if (entry != layout_.segmentEntry) return "segment entries of an unknown size";
        if (!bytes_.Holds(at, count * entry)) return "the segment table ends past the file's end";
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t segment = at + i * entry;
            const uint64_t type = Field(segment, 4);
            const uint64_t offset = Word(segment + layout_.segmentOffsetAt);
            const uint64_t fileSize = Word(segment + layout_.segmentFileSizeAt);
            if (!bytes_.Holds(offset, fileSize)) {
                return Ordinal("segment", i) + " ends past the file's end";
            }
            if (type == kElfLoad) {
                if (fileSize > Word(segment + layout_.segmentMemorySizeAt)) {
                    return Ordinal("segment", i) + " has more file bytes than memory";
                }
                loads_.push_back({Word(segment + layout_.segmentAddressAt), offset, fileSize});
            }
            if (type == kElfDynamic) dynamic_ = {offset, fileSize};
        }
        if (loads_.empty()) return "no loadable segments";
        return "";
    }

    std::string Sections() const {
        const uint64_t at = Word(layout_.sectionTableAt);
        const uint64_t entry = Field(layout_.sectionEntrySizeAt, 2);
        const uint64_t count = Field(layout_.sectionCountAt, 2);
        if (count == 0) return "";  // the loader needs no sections
        if (entry != layout_.sectionEntry) return "section entries of an unknown size";
        if (!bytes_.Holds(at, count * entry)) return "the section table ends past the file's end";
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t section = at + i * entry;
            if (Field(section + layout_.sectionTypeAt, 4) == kElfNoBits) continue;
            if (!bytes_.Holds(Word(section + layout_.sectionOffsetAt),
                              Word(section + layout_.sectionSizeAt))) {
                return Ordinal("section", i) + " ends past the file's end";
            }
        }
        return "";
    }

    // The tables the loader reads through the dynamic segment lie at
    // addresses: each must fall in file bytes of a loadable segment.
    std::string DynamicTables() const {
        if (!dynamic_) return "no dynamic segment";
        bool outside = false;
        ForEachDynamic([&](uint64_t tag, uint64_t value) {
            const bool table = tag == kElfStringTable || tag == kElfSymbolTable ||
                               tag == kElfHashTable || tag == kElfGnuHashTable;
            if (table && !InFileBytes(value)) outside = true;
        });
        return outside ? "a dynamic table lies outside the file" : "";
    }

  public:
    // The DT_NEEDED names, for a file whose Problem() is "".
    std::vector<std::string> Needed() const {
        std::vector<std::string> names;
        std::vector<uint64_t> nameAt;
        std::optional<uint64_t> strings;
        uint64_t stringsSize = 0;
        ForEachDynamic([&](uint64_t tag, uint64_t value) {
            if (tag == kElfNeeded) nameAt.push_back(value);
            if (tag == kElfStringTable) strings = FileOffset(value);
            if (tag == kElfStringTableSize) stringsSize = value;
        });
        if (!strings || !bytes_.Holds(*strings, stringsSize)) return names;
        for (uint64_t at : nameAt) {
            std::string name;
            for (uint64_t i = at; i < stringsSize && Field(*strings + i, 1) != 0; ++i) {
                name.push_back(static_cast<char>(Field(*strings + i, 1)));
            }
            if (!name.empty()) names.push_back(name);
        }
        return names;
    }

  private:
    template <typename Visit>
    void ForEachDynamic(Visit visit) const {
        if (!dynamic_) return;
        const auto [offset, size] = *dynamic_;
        for (uint64_t entry = offset; entry + layout_.dynamicEntry <= offset + size;
             entry += layout_.dynamicEntry) {
            const uint64_t tag = Word(entry);
            if (tag == 0) break;  // DT_NULL
            visit(tag, Word(entry + layout_.word));
        }
    }

    std::optional<uint64_t> FileOffset(uint64_t address) const {
        for (const LoadSegment &load : loads_) {
            if (address >= load.address && address - load.address < load.fileSize) {
                return load.fileOffset + (address - load.address);
            }
        }
        return std::nullopt;
    }

    bool InFileBytes(uint64_t address) const {
        for (const LoadSegment &load : loads_) {
            if (address >= load.address && address - load.address < load.fileSize) return true;
        }
        return false;
    }

    Bytes bytes_;
    ElfLayout layout_;
    std::vector<LoadSegment> loads_;
    std::optional<std::pair<uint64_t, uint64_t>> dynamic_;
};

// ---- PE ---------------------------------------------------------------------

constexpr uint16_t kPeDll = 0x2000;  // IMAGE_FILE_DLL
constexpr uint64_t kPeSectionEntry = 40;

#if defined(_WIN64)
constexpr uint16_t kPeMachine = 0x8664;  // AMD64
constexpr uint16_t kPeOptionalMagic = 0x20b;
#else
constexpr uint16_t kPeMachine = 0x14c;  // i386
constexpr uint16_t kPeOptionalMagic = 0x10b;
#endif

std::string PeProblem(const Bytes &bytes) {
    if (bytes.Read(0, 2) != 0x5a4d) return "not a Windows library (no MZ header)";
    const std::optional<uint64_t> peAt = bytes.Read(0x3c, 4);
    if (!peAt || bytes.Read(*peAt, 4) != 0x00004550) return "not a Windows library (no PE header)";
    const uint64_t coff = *peAt + 4;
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
    if (!bytes.Holds(sections, sectionCount * kPeSectionEntry)) {
        return "the section table ends past the file's end";
    }
    for (uint64_t i = 0; i < sectionCount; ++i) {
        const uint64_t section = sections + i * kPeSectionEntry;
        const uint64_t rawSize = bytes.Read(section + 16, 4).value_or(0);
        const uint64_t rawAt = bytes.Read(section + 20, 4).value_or(0);
        if (rawSize != 0 && !bytes.Holds(rawAt, rawSize)) {
            return Ordinal("section", i) + " ends past the file's end";
        }
    }
    return "";
}

}  // namespace

std::string ElfImageProblem(std::span<const uint8_t> bytes) {
    return ElfCheck(bytes).Problem();
}

std::vector<std::string> ElfNeededLibraries(std::span<const uint8_t> bytes) {
    ElfCheck check(bytes);
    if (!check.Problem().empty()) return {};
    return check.Needed();
}

std::string PeImageProblem(std::span<const uint8_t> bytes) {
    return PeProblem(Bytes(bytes));
}

std::string PluginImageProblem(std::span<const uint8_t> bytes) {
#if defined(_WIN32)
    return PeImageProblem(bytes);
#else
    return ElfImageProblem(bytes);
#endif
}

}  // namespace emulator
