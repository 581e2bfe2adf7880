// ELF libraries: what the system's loader reads of them before their own
// code runs.
#include "emulator/plugin_image.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "emulator/image_bytes.h"

namespace emulator {

namespace {

using image_bytes::Bytes;
using image_bytes::Ordinal;

// The system's loader trusts what the file says: it reads the dynamic array
// at the address the dynamic segment names, follows every table that array
// points at, writes where each relocation says and calls the functions the
// file names.  Any of these taken from a damaged file can make it read or
// write outside the library's memory, divide by zero or fail an assertion
// that ends the process.  So everything it reads before the library's own
// code runs is checked here against the segments it maps.

constexpr uint16_t kElfSharedObject = 3;          // ET_DYN
constexpr uint8_t kEvCurrent = 1;                 // EI_VERSION and e_version
constexpr uint8_t kOsAbiSysV = 0, kOsAbiGnu = 3;  // ELFOSABI_SYSV, ELFOSABI_GNU
// The ABI versions glibc gives meaning under the GNU OS ABI: none, unique
// symbols, indirect functions, absolute symbols.
constexpr uint8_t kGnuAbiVersions = 4;

// Segment types and flags.
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtDynamic = 2;
constexpr uint32_t kPtInterp = 3;
constexpr uint32_t kPtNote = 4;
constexpr uint32_t kPtPhdr = 6;
constexpr uint32_t kPtTls = 7;
constexpr uint32_t kPtGnuEhFrame = 0x6474e550;
constexpr uint32_t kPtGnuRelro = 0x6474e552;
constexpr uint32_t kPtGnuProperty = 0x6474e553;
constexpr uint32_t kPfExecute = 1;
constexpr uint32_t kPfWrite = 2;
constexpr uint32_t kPfRead = 4;

constexpr uint32_t kElfNoBits = 8;  // SHT_NOBITS: a section without file bytes
constexpr uint32_t kShtInitArray = 14;
constexpr uint32_t kShtFiniArray = 15;
constexpr uint32_t kShtPreinitArray = 16;

// Dynamic tags.
enum : uint64_t {
    kDtNull = 0,
    kDtNeeded = 1,
    kDtPltRelSize = 2,
    kDtPltGot = 3,
    kDtHash = 4,
    kDtStrTab = 5,
    kDtSymTab = 6,
    kDtRela = 7,
    kDtRelaSize = 8,
    kDtRelaEnt = 9,
    kDtStrSize = 10,
    kDtSymEnt = 11,
    kDtInit = 12,
    kDtFini = 13,
    kDtSoname = 14,
    kDtRpath = 15,
    kDtRel = 17,
    kDtRelSize = 18,
    kDtRelEnt = 19,
    kDtPltRel = 20,
    kDtTextRel = 22,
    kDtJmpRel = 23,
    kDtInitArray = 25,
    kDtFiniArray = 26,
    kDtInitArraySize = 27,
    kDtFiniArraySize = 28,
    kDtRunpath = 29,
    kDtFlags = 30,
    kDtPreinitArray = 32,
    kDtPreinitArraySize = 33,
    kDtRelrSize = 35,
    kDtRelr = 36,
    kDtRelrEnt = 37,
    kDtGnuHash = 0x6ffffef5,
    kDtTlsDescPlt = 0x6ffffef6,
    kDtTlsDescGot = 0x6ffffef7,
    kDtDepAudit = 0x6ffffefb,
    kDtAudit = 0x6ffffefc,
    kDtVersym = 0x6ffffff0,
    kDtRelaCount = 0x6ffffff9,
    kDtRelCount = 0x6ffffffa,
    kDtFlags1 = 0x6ffffffb,
    kDtVerdef = 0x6ffffffc,
    kDtVerneed = 0x6ffffffe,
    kDtAuxiliary = 0x7ffffffd,
    kDtFilter = 0x7fffffff,
};
constexpr uint64_t kDfTextRel = 4;        // in DT_FLAGS
constexpr uint64_t kDf1Pie = 0x08000000;  // in DT_FLAGS_1
constexpr unsigned kSttGnuIfunc = 10;     // symbol types
constexpr unsigned kSttTls = 6;
constexpr unsigned kStbWeak = 2;
constexpr uint64_t kShnLowReserve = 0xff00;  // section indices from here are special (SHN_ABS)
constexpr uint32_t kRelativeType = 8;        // R_X86_64_RELATIVE, R_386_RELATIVE

// A relocation type the loader applies, and what it does with it.
struct RelocationKind {
    uint32_t type;
    const char *name;
    unsigned width;  // bytes written at r_offset; 0: none, kCopyWidth: the symbol's size
    enum Use { kPlain, kRelative, kIndirect, kSize, kTls, kCopy } use;
};
constexpr unsigned kCopyWidth = ~0u;

#if defined(__x86_64__)
constexpr uint16_t kElfMachine = 62;  // EM_X86_64
constexpr bool kElf64 = true;
constexpr uint64_t kElfPltRel = kDtRela;  // the only relocation form this loader applies
// The types the loader applies on x86-64; any other makes it stop.
constexpr RelocationKind kRelocationKinds[] = {
    {0, "NONE", 0, RelocationKind::kPlain},
    {1, "64", 8, RelocationKind::kPlain},
    {2, "PC32", 4, RelocationKind::kPlain},
    {5, "COPY", kCopyWidth, RelocationKind::kCopy},
    {6, "GLOB_DAT", 8, RelocationKind::kPlain},
    {7, "JUMP_SLOT", 8, RelocationKind::kPlain},
    {8, "RELATIVE", 8, RelocationKind::kRelative},
    {10, "32", 4, RelocationKind::kPlain},
    {16, "DTPMOD64", 8, RelocationKind::kTls},
    {17, "DTPOFF64", 8, RelocationKind::kTls},
    {18, "TPOFF64", 8, RelocationKind::kTls},
    {32, "SIZE32", 4, RelocationKind::kSize},
    {33, "SIZE64", 8, RelocationKind::kSize},
    {36, "TLSDESC", 16, RelocationKind::kTls},
    {37, "IRELATIVE", 8, RelocationKind::kIndirect},
    {38, "RELATIVE64", 8, RelocationKind::kRelative},
};
#elif defined(__i386__)
constexpr uint16_t kElfMachine = 3;  // EM_386
constexpr bool kElf64 = false;
constexpr uint64_t kElfPltRel = kDtRel;
constexpr RelocationKind kRelocationKinds[] = {
    {0, "NONE", 0, RelocationKind::kPlain},        {1, "32", 4, RelocationKind::kPlain},
    {2, "PC32", 4, RelocationKind::kPlain},        {5, "COPY", kCopyWidth, RelocationKind::kCopy},
    {6, "GLOB_DAT", 4, RelocationKind::kPlain},    {7, "JUMP_SLOT", 4, RelocationKind::kPlain},
    {8, "RELATIVE", 4, RelocationKind::kRelative}, {14, "TLS_TPOFF", 4, RelocationKind::kTls},
    {35, "TLS_DTPMOD32", 4, RelocationKind::kTls}, {36, "TLS_DTPOFF32", 4, RelocationKind::kTls},
    {37, "TLS_TPOFF32", 4, RelocationKind::kTls},  {38, "SIZE32", 4, RelocationKind::kSize},
    {41, "TLS_DESC", 8, RelocationKind::kTls},     {42, "IRELATIVE", 4, RelocationKind::kIndirect},
};
#else
constexpr uint16_t kElfMachine = 0;  // not checked, nor are relocation types
constexpr bool kElf64 = sizeof(void *) == 8;
constexpr uint64_t kElfPltRel = kDtRela;
constexpr RelocationKind kRelocationKinds[] = {{0, "NONE", 0, RelocationKind::kPlain}};
#endif
constexpr bool kRelocationTypesKnown = kElfMachine == 62 || kElfMachine == 3;

// Field offsets and widths of the two ELF classes.
struct ElfLayout {
    unsigned word;  // address-sized fields
    uint64_t headerSize, segmentEntry, sectionEntry, dynamicEntry, symbolEntry;
    uint64_t programTableAt, sectionTableAt, segmentEntrySizeAt, segmentCountAt;
    uint64_t sectionEntrySizeAt, sectionCountAt;
    // within a segment entry
    uint64_t segmentFlagsAt, segmentOffsetAt, segmentAddressAt, segmentFileSizeAt;
    uint64_t segmentMemorySizeAt, segmentAlignAt;
    // within a section entry
    uint64_t sectionTypeAt, sectionAddressAt, sectionOffsetAt, sectionSizeAt;
    // within a symbol entry
    uint64_t symbolInfoAt, symbolOtherAt, symbolSectionAt, symbolValueAt, symbolSizeAt;
    // relocation entries: with an addend (Rela), without (Rel), packed (Relr)
    uint64_t relaEntry, relEntry;
    unsigned symbolShift;  // r_info >> symbolShift is the symbol index
};

constexpr ElfLayout kElf64Layout = {
    .word = 8,
    .headerSize = 64,
    .segmentEntry = 56,
    .sectionEntry = 64,
    .dynamicEntry = 16,
    .symbolEntry = 24,
    .programTableAt = 32,
    .sectionTableAt = 40,
    .segmentEntrySizeAt = 54,
    .segmentCountAt = 56,
    .sectionEntrySizeAt = 58,
    .sectionCountAt = 60,
    .segmentFlagsAt = 4,
    .segmentOffsetAt = 8,
    .segmentAddressAt = 16,
    .segmentFileSizeAt = 32,
    .segmentMemorySizeAt = 40,
    .segmentAlignAt = 48,
    .sectionTypeAt = 4,
    .sectionAddressAt = 16,
    .sectionOffsetAt = 24,
    .sectionSizeAt = 32,
    .symbolInfoAt = 4,
    .symbolOtherAt = 5,
    .symbolSectionAt = 6,
    .symbolValueAt = 8,
    .symbolSizeAt = 16,
    .relaEntry = 24,
    .relEntry = 16,
    .symbolShift = 32,
};
constexpr ElfLayout kElf32Layout = {
    .word = 4,
    .headerSize = 52,
    .segmentEntry = 32,
    .sectionEntry = 40,
    .dynamicEntry = 8,
    .symbolEntry = 16,
    .programTableAt = 28,
    .sectionTableAt = 32,
    .segmentEntrySizeAt = 42,
    .segmentCountAt = 44,
    .sectionEntrySizeAt = 46,
    .sectionCountAt = 48,
    .segmentFlagsAt = 24,
    .segmentOffsetAt = 4,
    .segmentAddressAt = 8,
    .segmentFileSizeAt = 16,
    .segmentMemorySizeAt = 20,
    .segmentAlignAt = 28,
    .sectionTypeAt = 4,
    .sectionAddressAt = 12,
    .sectionOffsetAt = 16,
    .sectionSizeAt = 20,
    .symbolInfoAt = 12,
    .symbolOtherAt = 13,
    .symbolSectionAt = 14,
    .symbolValueAt = 4,
    .symbolSizeAt = 8,
    .relaEntry = 12,
    .relEntry = 8,
    .symbolShift = 8,
};

struct Segment {
    uint32_t type, flags;
    uint64_t fileOffset, address, fileSize, memorySize, align;
};

// Whether the end of [start, start + length) is representable.
bool EndFits(uint64_t start, uint64_t length) {
    return length <= UINT64_MAX - start;
}

bool PowerOfTwoOrNone(uint64_t value) {
    return (value & (value - 1)) == 0;
}

std::string Hex(uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

class ElfCheck {
  public:
    explicit ElfCheck(std::span<const uint8_t> bytes)
        : bytes_(bytes), layout_(kElf64 ? kElf64Layout : kElf32Layout) {}

    std::string Problem() {
        for (auto step : {&ElfCheck::Identity, &ElfCheck::Segments, &ElfCheck::Sections,
                          &ElfCheck::PlacedSegments, &ElfCheck::Dynamic, &ElfCheck::Strings,
                          &ElfCheck::HashTables, &ElfCheck::Symbols, &ElfCheck::Versions,
                          &ElfCheck::Relocations, &ElfCheck::PackedRelocations, &ElfCheck::Overlaps,
                          &ElfCheck::Functions}) {
            if (std::string why = (this->*step)(); !why.empty()) return why;
        }
        return "";
    }

    // What the ELF header alone shows, the first step of Problem().
    std::string HeaderProblem() { return Identity(); }

    // The DT_NEEDED names, for a file whose Problem() is "".
    std::vector<std::string> Needed() const {
        std::vector<std::string> names;
        for (uint64_t at : needed_) {
            if (std::string name = String(at); !name.empty()) names.push_back(name);
        }
        return names;
    }

  private:
    uint64_t Field(uint64_t offset, unsigned width) const {
        return bytes_.Read(offset, width).value_or(0);
    }
    uint64_t Word(uint64_t offset) const { return Field(offset, layout_.word); }

    std::string Identity() {
        static const uint8_t kMagic[4] = {0x7f, 'E', 'L', 'F'};
        for (unsigned i = 0; i < 4; ++i) {
            if (bytes_.Read(i, 1) != kMagic[i]) return "not an ELF file";
        }
        if (!bytes_.Holds(0, layout_.headerSize)) return "the ELF header is cut short";
        if (Field(4, 1) != (kElf64 ? 2u : 1u)) {
            return kElf64 ? "a 32-bit library, not 64-bit" : "a 64-bit library, not 32-bit";
        }
        if (Field(5, 1) != 1) return "not a little-endian library";
        // What glibc's loader compares before it maps anything; its own words
        // for these name the private copy, not the user's file.
        if (Field(6, 1) != kEvCurrent) return "an ELF identity of an unknown version";
        const uint64_t osAbi = Field(7, 1), abiVersion = Field(8, 1);
        if (osAbi != kOsAbiSysV && osAbi != kOsAbiGnu) {
            return "made for another system (OS ABI " + std::to_string(osAbi) + ")";
        }
        if (abiVersion != 0 && (osAbi != kOsAbiGnu || abiVersion >= kGnuAbiVersions)) {
            return "an ABI version the loader does not know (" + std::to_string(abiVersion) + ")";
        }
        for (unsigned i = 9; i < 16; ++i) {
            if (Field(i, 1) != 0) return "nonzero padding in the ELF identity";
        }
        if (Field(20, 4) != kEvCurrent) return "an ELF file of an unknown version";
        if (Field(16, 2) != kElfSharedObject) return "not a shared library";
        if (kElfMachine != 0 && Field(18, 2) != kElfMachine) {
            return "a library for another processor (machine " + std::to_string(Field(18, 2)) + ")";
        }
        return "";
    }

    // Where each segment's bytes lie in the file, and the loadable ones in
    // memory: in ascending order, apart, each at an address that keeps its
    // file bytes on the same page offset (the loader maps whole pages).
    std::string Segments() {
        const uint64_t at = Word(layout_.programTableAt);
        const uint64_t entry = Field(layout_.segmentEntrySizeAt, 2);
        const uint64_t count = Field(layout_.segmentCountAt, 2);
        if (count == 0) return "no segments";
        if (entry != layout_.segmentEntry) return "segment entries of an unknown size";
        if (!bytes_.Holds(at, count * entry)) return "the segment table ends past the file's end";
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t base = at + i * entry;
            const Segment segment = {static_cast<uint32_t>(Field(base, 4)),
                                     static_cast<uint32_t>(Field(base + layout_.segmentFlagsAt, 4)),
                                     Word(base + layout_.segmentOffsetAt),
                                     Word(base + layout_.segmentAddressAt),
                                     Word(base + layout_.segmentFileSizeAt),
                                     Word(base + layout_.segmentMemorySizeAt),
                                     Word(base + layout_.segmentAlignAt)};
            if (!bytes_.Holds(segment.fileOffset, segment.fileSize)) {
                return Ordinal("segment", i) + " ends past the file's end";
            }
            if (!EndFits(segment.address, segment.memorySize) ||
                segment.address + segment.memorySize > kAddressLimit) {
                return Ordinal("segment", i) + " ends past the address space";
            }
            if (segment.type == kPtLoad) {
                if (segment.fileSize > segment.memorySize) {
                    return Ordinal("segment", i) + " has more file bytes than memory";
                }
                // Memory past the file bytes is zeroed, which only data can use.
                if (segment.fileSize != segment.memorySize && (segment.flags & kPfWrite) == 0) {
                    return Ordinal("segment", i) + " is read-only with memory past its file bytes";
                }
                if (!PowerOfTwoOrNone(segment.align)) {
                    return Ordinal("segment", i) + " has an alignment that is no power of two";
                }
                if (segment.align > 1 &&
                    (segment.address - segment.fileOffset) % segment.align != 0) {
                    return Ordinal("segment", i) +
                           " lies at an address out of step with its file offset";
                }
                if (!loads_.empty() &&
                    loads_.back().address + loads_.back().memorySize > segment.address) {
                    return Ordinal("segment", i) + " overlaps or precedes the one before it";
                }
                // Linkers lay the segments out in the file in the same order.
                if (!loads_.empty() &&
                    loads_.back().fileOffset + loads_.back().fileSize > segment.fileOffset) {
                    return Ordinal("segment", i) +
                           " overlaps or precedes the one before it in the file";
                }
                // The loader reads its tables and headers through them.
                if ((segment.flags & kPfRead) == 0)
                    return Ordinal("segment", i) + " is not readable";
                loads_.push_back(segment);
            } else {
                placed_.push_back(segment);
            }
        }
        if (loads_.empty()) return "no loadable segments";
        return "";
    }

    std::string Sections() {
        const uint64_t at = Word(layout_.sectionTableAt);
        const uint64_t entry = Field(layout_.sectionEntrySizeAt, 2);
        const uint64_t count = Field(layout_.sectionCountAt, 2);
        if (count == 0) return "";  // the loader needs no sections
        if (entry != layout_.sectionEntry) return "section entries of an unknown size";
        if (!bytes_.Holds(at, count * entry)) return "the section table ends past the file's end";
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t section = at + i * entry;
            const uint64_t type = Field(section + layout_.sectionTypeAt, 4);
            const uint64_t address = Word(section + layout_.sectionAddressAt);
            const uint64_t size = Word(section + layout_.sectionSizeAt);
            if (type == kShtInitArray || type == kShtFiniArray || type == kShtPreinitArray) {
                functionArrays_.push_back({type, address, size});
            }
            if (type == kElfNoBits) continue;
            if (!bytes_.Holds(Word(section + layout_.sectionOffsetAt),
                              Word(section + layout_.sectionSizeAt))) {
                return Ordinal("section", i) + " ends past the file's end";
            }
        }
        return "";
    }

    // The segments the loader reads in memory once the library is mapped
    // (the dynamic array, thread-local data, notes, the unwinder's index)
    // lie inside one loadable segment, at the place their file bytes were
    // mapped to.
    std::string PlacedSegments() {
        struct Placed {
            uint32_t type;
            const char *name;
        };
        static constexpr Placed kPlaced[] = {
            {kPtDynamic, "the dynamic segment"},
            {kPtInterp, "the interpreter segment"},
            {kPtNote, "a note segment"},
            {kPtPhdr, "the segment table's segment"},
            {kPtTls, "the thread-local segment"},
            {kPtGnuEhFrame, "the unwind index segment"},
            {kPtGnuRelro, "the read-only-after-relocation segment"},
            {kPtGnuProperty, "the property segment"},
        };
        for (const Segment &segment : placed_) {
            const char *name = nullptr;
            for (const Placed &placed : kPlaced) {
                if (placed.type == segment.type) name = placed.name;
            }
            if (name == nullptr) continue;
            if (segment.type == kPtGnuRelro) {
                // Made read-only by whole pages, rounded down at its end.
                const Segment *load = LoadHolding(segment.address, 1);
                if (segment.memorySize != 0 &&
                    (load == nullptr || (load->flags & kPfWrite) == 0 ||
                     segment.address + segment.memorySize >
                         RoundUp(load->address + load->memorySize, kPage))) {
                    return std::string(name) + " lies outside the loaded segments";
                }
                continue;
            }
            if (segment.memorySize == 0 && segment.fileSize == 0) continue;
            // Thread-local data past its file bytes lives in each thread's
            // block, not in the segment.
            const Segment *load = LoadHolding(
                segment.address, segment.type == kPtTls ? segment.fileSize : segment.memorySize);
            if (load == nullptr) return std::string(name) + " lies outside the loaded segments";
            if (segment.fileSize > segment.memorySize) {
                return std::string(name) + " has more file bytes than memory";
            }
            if (segment.fileSize != 0 &&
                (segment.address - load->address != segment.fileOffset - load->fileOffset ||
                 segment.fileOffset < load->fileOffset ||
                 segment.address - load->address + segment.fileSize > load->fileSize)) {
                return std::string(name) + " is not where its file bytes are loaded";
            }
            if (segment.type == kPtTls && !PowerOfTwoOrNone(segment.align)) {
                return std::string(name) + " has an alignment that is no power of two";
            }
            if (segment.type == kPtDynamic) {
                if (segment.fileSize == 0) return "the dynamic segment is empty";
                // Loaded writable, the loader adds the load address to it in place.
                if ((segment.flags & kPfWrite) != 0 && (load->flags & kPfWrite) == 0) {
                    return "the dynamic segment is writable in a read-only segment";
                }
                dynamic_ = segment;
            }
            if (segment.type == kPtTls) {
                tls_ = true;
                tlsSize_ = segment.memorySize;
            }
            if (segment.type == kPtNote || segment.type == kPtGnuProperty) {
                if (std::string why = Notes(segment); !why.empty()) return name + (" " + why);
            }
        }
        if (!dynamic_) return "no dynamic segment";
        return "";
    }

    // Each note's header, name and descriptor inside the segment.
    std::string Notes(const Segment &segment) const {
        const uint64_t align = segment.align <= 4 ? 4 : segment.align;
        if (align != 4 && align != 8) return "has notes of an unknown alignment";
        for (uint64_t at = 0; segment.fileSize - at >= 12;) {
            const uint64_t nameSize = Field(segment.fileOffset + at, 4);
            const uint64_t descSize = Field(segment.fileOffset + at + 4, 4);
            // The descriptor starts aligned after the name; the last may go
            // without its padding.
            if (nameSize > segment.fileSize || descSize > segment.fileSize) {
                return "has a note that ends past it";
            }
            const uint64_t descAt = RoundUp(12 + nameSize, align);
            if (descAt + descSize > segment.fileSize - at) return "has a note that ends past it";
            at += std::min(segment.fileSize - at, RoundUp(descAt + descSize, align));
        }
        return "";
    }

    // The dynamic array: ended by DT_NULL inside the segment, each table it
    // names inside the loaded segments with the size it gives, each entry
    // size the one the loader reads by.
    std::string Dynamic() {
        const Segment &dynamic = *dynamic_;
        bool ended = false;
        for (uint64_t at = 0; at + layout_.dynamicEntry <= dynamic.fileSize;
             at += layout_.dynamicEntry) {
            const uint64_t tag = Word(dynamic.fileOffset + at);
            const uint64_t value = Word(dynamic.fileOffset + at + layout_.word);
            if (tag == kDtNull) {
                ended = true;
                break;
            }
            if (tag == kDtNeeded) needed_.push_back(value);
            if (IsStringTag(tag)) strings_.push_back({tag, value});
            dynamicValues_[tag] = value;
        }
        if (!ended) return "the dynamic array has no end inside its segment";
        if ((Value(kDtFlags1) & kDf1Pie) != 0) {
            return "a program, not a library (DT_FLAGS_1 has PIE)";
        }
        if (!Has(kDtStrTab) || !Has(kDtSymTab)) return "no dynamic symbol or string table";

        struct Sized {
            uint64_t tag, sizeTag;
            const char *name;
        };
        static constexpr Sized kSized[] = {
            {kDtStrTab, kDtStrSize, "DT_STRTAB"},
            {kDtRela, kDtRelaSize, "DT_RELA"},
            {kDtRel, kDtRelSize, "DT_REL"},
            {kDtJmpRel, kDtPltRelSize, "DT_JMPREL"},
            {kDtRelr, kDtRelrSize, "DT_RELR"},
            {kDtInitArray, kDtInitArraySize, "DT_INIT_ARRAY"},
            {kDtFiniArray, kDtFiniArraySize, "DT_FINI_ARRAY"},
            {kDtPreinitArray, kDtPreinitArraySize, "DT_PREINIT_ARRAY"},
        };
        for (const Sized &table : kSized) {
            // A size without its table is a table's tag damaged: what the
            // library needs done, left undone.
            if (Has(table.tag) != Has(table.sizeTag)) {
                return std::string(table.name) + " and its size are not both there";
            }
            if (!Has(table.tag)) continue;
            // The arrays of functions may lie in memory the loader fills;
            // the rest it reads as the file has them.
            const bool filled = table.tag == kDtInitArray || table.tag == kDtFiniArray ||
                                table.tag == kDtPreinitArray;
            const uint64_t address = Value(table.tag), size = Value(table.sizeTag);
            if (filled ? LoadHolding(address, size) == nullptr
                       : !FileOffset(address, size).has_value()) {
                return std::string(table.name) + " lies outside the loaded segments";
            }
        }
        struct Entry {
            uint64_t tag, tableTag, size;
            const char *name;
        };
        const Entry kEntries[] = {
            {kDtRelaEnt, kDtRela, layout_.relaEntry, "DT_RELAENT"},
            {kDtRelEnt, kDtRel, layout_.relEntry, "DT_RELENT"},
            {kDtRelrEnt, kDtRelr, layout_.word, "DT_RELRENT"},
            {kDtSymEnt, kDtSymTab, layout_.symbolEntry, "DT_SYMENT"},
        };
        for (const Entry &entry : kEntries) {
            if (Has(entry.tableTag) && entry.tag != kDtSymEnt && !Has(entry.tag)) {
                return std::string(entry.name) + " is missing";
            }
            if (Has(entry.tag) && Value(entry.tag) != entry.size) {
                return std::string(entry.name) + " is " + std::to_string(Value(entry.tag)) +
                       ", not " + std::to_string(entry.size);
            }
        }
        for (const auto &[tag, name] : {std::pair{kDtInitArraySize, "DT_INIT_ARRAYSZ"},
                                        {kDtFiniArraySize, "DT_FINI_ARRAYSZ"},
                                        {kDtPreinitArraySize, "DT_PREINIT_ARRAYSZ"},
                                        {kDtRelaSize, "DT_RELASZ"},
                                        {kDtRelSize, "DT_RELSZ"},
                                        {kDtPltRelSize, "DT_PLTRELSZ"},
                                        {kDtRelrSize, "DT_RELRSZ"}}) {
            const uint64_t unit =
                tag == kDtRelaSize  ? layout_.relaEntry
                : tag == kDtRelSize ? layout_.relEntry
                : tag == kDtPltRelSize
                    ? (Value(kDtPltRel) == kDtRel ? layout_.relEntry : layout_.relaEntry)
                    : layout_.word;
            if (Has(tag) && Value(tag) % unit != 0) {
                return std::string(name) + " is no whole number of entries";
            }
        }
        if (Has(kDtPltRel) && Value(kDtPltRel) != kElfPltRel) {
            return "DT_PLTREL is " + std::to_string(Value(kDtPltRel)) + ", not " +
                   std::to_string(kElfPltRel);
        }
        // The loader takes the three together once it sees DT_PLTREL.
        if (Has(kDtJmpRel) != Has(kDtPltRel) || Has(kDtPltRel) != Has(kDtPltRelSize)) {
            return "DT_JMPREL, DT_PLTREL and DT_PLTRELSZ are not all there";
        }
        for (const auto &[tag, name] : {std::pair{kDtPltGot, "DT_PLTGOT"},
                                        {kDtTlsDescPlt, "DT_TLSDESC_PLT"},
                                        {kDtTlsDescGot, "DT_TLSDESC_GOT"},
                                        {kDtInit, "DT_INIT"},
                                        {kDtFini, "DT_FINI"}}) {
            if (Has(tag) && LoadHolding(Value(tag), 1) == nullptr) {
                return std::string(name) + " lies outside the loaded segments";
            }
        }
        textRelocations_ = Has(kDtTextRel) || (Value(kDtFlags) & kDfTextRel) != 0;
        return "";
    }

    // Every name the loader reads from the string table ends inside it.
    std::string Strings() {
        const uint64_t size = Value(kDtStrSize);
        if (size == 0) return "the string table is empty";
        stringsAt_ = *FileOffset(Value(kDtStrTab), size);
        if (Field(stringsAt_ + size - 1, 1) != 0) return "the string table does not end a name";
        for (const auto &[tag, at] : strings_) {
            if (at >= size) return "a dynamic entry names a string past the string table";
        }
        return "";
    }

    // The symbol count comes from the hash tables; every chain they hold
    // stays in the table and ends.
    std::string HashTables() {
        symbols_ = 1;  // the null symbol
        if (Has(kDtGnuHash)) {
            if (std::string why = GnuHash(); !why.empty()) return why;
        }
        if (Has(kDtHash)) {
            const std::optional<uint64_t> at = FileOffset(Value(kDtHash), 8);
            if (!at) return "DT_HASH lies outside the loaded segments";
            const uint64_t buckets = Field(*at, 4), chains = Field(*at + 4, 4);
            const std::optional<uint64_t> table =
                FileOffset(Value(kDtHash), 8 + 4 * (buckets + chains));
            if (!table) return "DT_HASH lies outside the loaded segments";
            if (buckets == 0) return "DT_HASH has no buckets";
            std::vector<bool> seen(chains, false);
            for (uint64_t i = 0; i < buckets + chains; ++i) {
                const uint64_t index = Field(*table + 8 + 4 * i, 4);
                if (index >= chains) return "DT_HASH names a symbol past its table";
                // A symbol reached twice would close a loop in some chain.
                if (index != 0) {
                    if (seen[index]) return "DT_HASH has a chain that never ends";
                    seen[index] = true;
                }
            }
            symbols_ = std::max(symbols_, chains);
        }
        // The hash tables count only the symbols others may look up; those
        // the library itself needs lie before them.  The table ends before
        // the next table the dynamic array names.
        const uint64_t table = Value(kDtSymTab);
        uint64_t limit = UINT64_MAX;
        for (uint64_t tag : {kDtStrTab, kDtHash, kDtGnuHash, kDtVersym, kDtVerneed, kDtVerdef,
                             kDtRela, kDtRel, kDtJmpRel, kDtRelr}) {
            if (Has(tag) && Value(tag) > table) limit = std::min(limit, Value(tag) - table);
        }
        limit /= layout_.symbolEntry;
        if (symbols_ > limit) return "the hash table counts more symbols than the table holds";
        for (const auto &[tag, sizeTag] :
             {std::pair{kDtRela, kDtRelaSize}, {kDtRel, kDtRelSize}, {kDtJmpRel, kDtPltRelSize}}) {
            if (!Has(tag)) continue;
            const uint64_t entry = (tag == kDtRel || (tag == kDtJmpRel && kElfPltRel == kDtRel))
                                       ? layout_.relEntry
                                       : layout_.relaEntry;
            const uint64_t at = *FileOffset(Value(tag), Value(sizeTag));
            for (uint64_t i = 0; i < Value(sizeTag) / entry; ++i) {
                const uint64_t symbol = Word(at + i * entry + layout_.word) >> layout_.symbolShift;
                if (symbol >= limit) {
                    return Ordinal("relocation", i) + " names a symbol past the symbol table";
                }
                symbols_ = std::max(symbols_, symbol + 1);
            }
        }
        if (!FileOffset(Value(kDtSymTab), symbols_ * layout_.symbolEntry)) {
            return "the symbol table lies outside the loaded segments";
        }
        symbolsAt_ = *FileOffset(Value(kDtSymTab), symbols_ * layout_.symbolEntry);
        return "";
    }

    std::string GnuHash() {
        const std::optional<uint64_t> at = FileOffset(Value(kDtGnuHash), 16);
        if (!at) return "DT_GNU_HASH lies outside the loaded segments";
        const uint64_t buckets = Field(*at, 4), bias = Field(*at + 4, 4);
        const uint64_t bloomWords = Field(*at + 8, 4);
        if (bloomWords == 0 || !PowerOfTwoOrNone(bloomWords)) {
            return "DT_GNU_HASH has a filter size that is no power of two";
        }
        const uint64_t bucketsAt = 16 + bloomWords * layout_.word;
        if (!FileOffset(Value(kDtGnuHash), bucketsAt + 4 * buckets)) {
            return "DT_GNU_HASH lies outside the loaded segments";
        }
        const uint64_t table = *at + bucketsAt;
        uint64_t last = 0;
        for (uint64_t i = 0; i < buckets; ++i) {
            const uint64_t first = Field(table + 4 * i, 4);
            if (first == 0) continue;
            if (first < bias) return "DT_GNU_HASH has a bucket before its first symbol";
            last = std::max(last, first);
        }
        // The chains lie one after another from the first hashed symbol,
        // each ended by a value with its low bit set: the last ends the
        // table, and every walk from a bucket stops at its end or before.
        uint64_t count = bias;
        if (last != 0) {
            const uint64_t chainsAt = bucketsAt + 4 * buckets;
            for (uint64_t index = last;; ++index) {
                const uint64_t link = chainsAt + 4 * (index - bias);
                if (!FileOffset(Value(kDtGnuHash), link + 4)) {
                    return "DT_GNU_HASH has a chain that runs past its segment";
                }
                if ((Field(*at + link, 4) & 1) != 0) {
                    count = index + 1;
                    break;
                }
            }
        }
        symbols_ = std::max(symbols_, count);
        return "";
    }

    // Names of all symbols inside the string table; the functions the
    // loader calls to choose an implementation in executable memory.
    std::string Symbols() {
        for (uint64_t at = 0; at < layout_.symbolEntry; ++at) {
            if (Field(symbolsAt_ + at, 1) != 0) return "symbol 0 is not the empty symbol";
        }
        for (uint64_t i = 0; i < symbols_; ++i) {
            const uint64_t symbol = symbolsAt_ + i * layout_.symbolEntry;
            if (Field(symbol, 4) >= Value(kDtStrSize)) {
                return Ordinal("symbol", i) + " has a name past the string table";
            }
            const unsigned type = Field(symbol + layout_.symbolInfoAt, 1) & 15;
            const uint64_t section = Field(symbol + layout_.symbolSectionAt, 2);
            const uint64_t value = Word(symbol + layout_.symbolValueAt);
            if (type == kSttGnuIfunc && section != 0 && !InExecutable(value)) {
                return Ordinal("symbol", i) + " chooses its implementation outside the code";
            }
            // What the library defines lies in its memory (or just past a
            // segment's end, as _end does), thread-local data in its block.
            // An undefined symbol with a value is taken as defined by
            // lookups that are not for a call.
            // One the library needs from others but binds to itself would
            // take the library's own first byte.
            const unsigned binding = Field(symbol + layout_.symbolInfoAt, 1) >> 4;
            const unsigned visibility = Field(symbol + layout_.symbolOtherAt, 1) & 3;
            if (i != 0 && section == 0 && (binding == 0 || visibility != 0)) {
                return Ordinal("symbol", i) + " is undefined yet bound inside the library";
            }
            const bool absolute = section >= kShnLowReserve;  // SHN_ABS and the like
            const bool outside =
                type == kSttTls ? section != 0 && value > tlsSize_
                                : (section != 0 || value != 0) && LoadHolding(value, 0) == nullptr;
            if (!absolute && outside) {
                return Ordinal("symbol", i) + " lies outside the library's memory";
            }
        }
        return "";
    }

    // The version records form chains that stay in their segment; each
    // symbol's version index is one they define.
    std::string Versions() {
        uint64_t highest = 0;
        const uint64_t stringsSize = Value(kDtStrSize);
        if (Has(kDtVerneed)) {
            uint64_t at = Value(kDtVerneed);
            for (unsigned guard = 0;; ++guard) {
                const std::optional<uint64_t> need = FileOffset(at, 16);
                if (!need || guard > 4096) return "DT_VERNEED runs outside the loaded segments";
                if (Field(*need, 2) != 1) return "DT_VERNEED has a record of an unknown version";
                const uint64_t file = Field(*need + 4, 4);
                if (file >= stringsSize) return "DT_VERNEED names a string past the string table";
                bool named = false;
                for (uint64_t name : needed_) named = named || String(name) == String(file);
                if (!named) return "DT_VERNEED names a library that is not needed";
                uint64_t aux = at + Field(*need + 8, 4);
                for (unsigned auxGuard = 0;; ++auxGuard) {
                    const std::optional<uint64_t> entry = FileOffset(aux, 16);
                    if (!entry || auxGuard > 4096) {
                        return "DT_VERNEED runs outside the loaded segments";
                    }
                    if (Field(*entry + 8, 4) >= stringsSize) {
                        return "DT_VERNEED names a string past the string table";
                    }
                    highest = std::max(highest, Field(*entry + 6, 2) & 0x7fff);
                    if (Field(*entry + 12, 4) == 0) break;
                    aux += Field(*entry + 12, 4);
                }
                if (Field(*need + 12, 4) == 0) break;
                at += Field(*need + 12, 4);
            }
        }
        if (Has(kDtVerdef)) {
            uint64_t at = Value(kDtVerdef);
            for (unsigned guard = 0;; ++guard) {
                const std::optional<uint64_t> def = FileOffset(at, 20);
                if (!def || guard > 4096) return "DT_VERDEF runs outside the loaded segments";
                if (Field(*def, 2) != 1) return "DT_VERDEF has a record of an unknown version";
                highest = std::max(highest, Field(*def + 4, 2) & 0x7fff);
                const std::optional<uint64_t> aux = FileOffset(at + Field(*def + 12, 4), 8);
                if (!aux) return "DT_VERDEF runs outside the loaded segments";
                if (Field(*aux, 4) >= stringsSize) {
                    return "DT_VERDEF names a string past the string table";
                }
                if (Field(*def + 16, 4) == 0) break;
                at += Field(*def + 16, 4);
            }
        }
        if (!Has(kDtVersym)) {
            return highest > 0 ? "version records without DT_VERSYM" : "";
        }
        const std::optional<uint64_t> versions = FileOffset(Value(kDtVersym), 2 * symbols_);
        if (!versions) return "DT_VERSYM lies outside the loaded segments";
        for (uint64_t i = 0; i < symbols_; ++i) {
            if ((Field(*versions + 2 * i, 2) & 0x7fff) > highest) {
                return Ordinal("symbol", i) + " has a version that is not defined";
            }
        }
        return "";
    }

    // The relocations the loader applies, in the ranges it takes them from.
    std::string Relocations() {
        const bool withAddend = kElfPltRel == kDtRela;
        const uint64_t table = withAddend ? kDtRela : kDtRel;
        const uint64_t entry = withAddend ? layout_.relaEntry : layout_.relEntry;
        uint64_t start = Has(table) ? Value(table) : 0;
        uint64_t size = Has(table) ? Value(withAddend ? kDtRelaSize : kDtRelSize) : 0;
        uint64_t relative = Value(withAddend ? kDtRelaCount : kDtRelCount);
        if (Has(kDtJmpRel)) {
            const uint64_t plt = Value(kDtJmpRel), pltSize = Value(kDtPltRelSize);
            // The loader takes the procedure-linkage relocations out of the
            // first range when that range ends with them.
            if (start + size == plt + pltSize && Has(table)) {
                if (size < pltSize) return "DT_JMPREL overlaps DT_RELA";
                size -= pltSize;
            }
            if (std::string why = RelocationRange(plt, pltSize, entry, 0, "DT_JMPREL");
                !why.empty()) {
                return why;
            }
        }
        if (relative > size / entry) return "the relative relocation count exceeds the table";
        return RelocationRange(start, size, entry, relative, withAddend ? "DT_RELA" : "DT_REL");
    }

    std::string RelocationRange(uint64_t start, uint64_t size, uint64_t entry, uint64_t relative,
                                const char *name) {
        if (size == 0) return "";
        const std::optional<uint64_t> at = FileOffset(start, size);
        if (!at) return std::string(name) + " lies outside the loaded segments";
        const bool withAddend = entry == layout_.relaEntry;
        for (uint64_t i = 0; i < size / entry; ++i) {
            const uint64_t relocation = *at + i * entry;
            const uint64_t offset = Word(relocation);
            const uint64_t info = Word(relocation + layout_.word);
            const uint64_t symbol = info >> layout_.symbolShift;
            const uint32_t type =
                static_cast<uint32_t>(info & ((UINT64_C(1) << layout_.symbolShift) - 1));
            const std::optional<uint64_t> target = FileOffset(offset, layout_.word);
            const uint64_t addend =
                withAddend ? Word(relocation + 2 * layout_.word) : (target ? Word(*target) : 0);
            const std::string which = Ordinal("relocation", i) + " of " + name;
            if (symbol >= symbols_) return which + " names a symbol past the symbol table";
            // The loader applies the first of them as relative ones
            // without looking, and stops if one is not.
            if (i < relative && type != kRelativeType) {
                return which + " is counted as relative but is not";
            }
            const RelocationKind *kind = Kind(type);
            if (kind == nullptr) {
                if (!kRelocationTypesKnown) continue;
                return which + " has an unknown type " + std::to_string(type);
            }
            const uint64_t symbolAt = symbolsAt_ + symbol * layout_.symbolEntry;
            const uint64_t section = Field(symbolAt + layout_.symbolSectionAt, 2);
            const unsigned binding = Field(symbolAt + layout_.symbolInfoAt, 1) >> 4;
            uint64_t width = kind->width;
            if (kind->use == RelocationKind::kCopy) width = Word(symbolAt + layout_.symbolSizeAt);
            if (width != 0 && !Writable(offset, width)) {
                return which + " writes outside the library's writable memory (" + Hex(offset) +
                       ")";
            }
            // The loader reads the dynamic array again after relocating.
            if (width != 0 && offset < dynamic_->address + dynamic_->memorySize &&
                dynamic_->address < offset + width) {
                return which + " writes into the dynamic array";
            }
            if (kind->use == RelocationKind::kIndirect && !InExecutable(addend)) {
                return which + " calls outside the code";
            }
            if (kind->use == RelocationKind::kRelative && LoadHolding(addend, 0) == nullptr) {
                return which + " points outside the library's memory";
            }
            if (kind->use == RelocationKind::kSize && section == 0 && binding == kStbWeak) {
                return which + " takes the size of a symbol that may be missing";
            }
            if (kind->use == RelocationKind::kTls && (symbol == 0 || section != 0) && !tls_) {
                return which + " refers to thread-local data the library lacks";
            }
            if (kind->use == RelocationKind::kTls && section != 0 && symbol != 0 &&
                (Field(symbolAt + layout_.symbolInfoAt, 1) & 15) != kSttTls) {
                return which + " refers to a symbol that is not thread-local";
            }
            // What the relocation leaves in a constructor or destructor
            // slot: the loader calls it.
            if (kind->use == RelocationKind::kRelative) {
                relocatedSlots_.push_back({offset, addend, true, width});
            } else if (width != 0) {
                relocatedSlots_.push_back({offset, 0, false, width});
            }
        }
        return "";
    }

    // Packed relative relocations: an address, then bitmaps of the words
    // after it.
    std::string PackedRelocations() {
        if (!Has(kDtRelr) || Value(kDtRelrSize) == 0) return "";
        const uint64_t at = *FileOffset(Value(kDtRelr), Value(kDtRelrSize));
        const uint64_t word = layout_.word;
        std::optional<uint64_t> where;
        for (uint64_t i = 0; i < Value(kDtRelrSize) / word; ++i) {
            const uint64_t entry = Word(at + i * word);
            if ((entry & 1) == 0) {
                if (std::string why = PackedSlot(entry); !why.empty()) return why;
                where = entry + word;
                continue;
            }
            if (!where) return "DT_RELR starts with a bitmap";
            uint64_t bits = entry >> 1;
            for (uint64_t slot = 0; bits != 0; ++slot, bits >>= 1) {
                if ((bits & 1) == 0) continue;
                if (std::string why = PackedSlot(*where + slot * word); !why.empty()) return why;
            }
            *where += (8 * word - 1) * word;
        }
        return "";
    }

    std::string PackedSlot(uint64_t address) {
        if (!Writable(address, layout_.word)) {
            return "DT_RELR writes outside the library's writable memory (" + Hex(address) + ")";
        }
        const std::optional<uint64_t> file = FileOffset(address, layout_.word);
        relocatedSlots_.push_back({address, file ? Word(*file) : 0, true, layout_.word});
        return "";
    }

    // The functions the loader calls itself once relocation is done.
    // No two relocations write the same bytes: a linker writes each place
    // once, and a second one moved onto a constructor's slot would pass for
    // it.
    std::string Overlaps() {
        std::vector<std::pair<uint64_t, uint64_t>> writes;
        for (const Slot &slot : relocatedSlots_) writes.push_back({slot.address, slot.width});
        std::sort(writes.begin(), writes.end());
        for (size_t i = 1; i < writes.size(); ++i) {
            if (writes[i - 1].first + writes[i - 1].second > writes[i].first) {
                return "two relocations write at " + Hex(writes[i].first);
            }
        }
        return "";
    }

    std::string Functions() {
        for (const auto &[tag, name] : {std::pair{kDtInit, "DT_INIT"}, {kDtFini, "DT_FINI"}}) {
            if (Has(tag) && !InExecutable(Value(tag))) return std::string(name) + " is not code";
        }
        for (const auto &[type, tag, sizeTag, name] :
             {std::tuple{kShtInitArray, kDtInitArray, kDtInitArraySize, "DT_INIT_ARRAY"},
              {kShtFiniArray, kDtFiniArray, kDtFiniArraySize, "DT_FINI_ARRAY"},
              {kShtPreinitArray, kDtPreinitArray, kDtPreinitArraySize, "DT_PREINIT_ARRAY"}}) {
            bool sectioned = false, matched = false;
            for (const FunctionArray &array : functionArrays_) {
                if (array.type != type) continue;
                sectioned = true;
                matched = matched || (array.address == Value(tag) && array.size == Value(sizeTag));
            }
            if (Has(tag) && sectioned && !matched) {
                return std::string(name) + " is not where its section is";
            }
        }
        for (const auto &[tag, sizeTag, name] :
             {std::tuple{kDtInitArray, kDtInitArraySize, "DT_INIT_ARRAY"},
              {kDtFiniArray, kDtFiniArraySize, "DT_FINI_ARRAY"}}) {
            if (!Has(tag)) continue;
            for (uint64_t slot = Value(tag); slot - Value(tag) < Value(sizeTag);
                 slot += layout_.word) {
                if (!SlotHoldsCode(slot)) {
                    return std::string(name) + " holds a function outside the code";
                }
            }
        }
        return "";
    }

    // A slot the loader fills by relocation holds code when its last
    // relative relocation points into code; one a symbol fills is the
    // symbol's; one no relocation fills keeps its file bytes, unrelocated.
    bool SlotHoldsCode(uint64_t slot) const {
        for (auto it = relocatedSlots_.rbegin(); it != relocatedSlots_.rend(); ++it) {
            if (it->address != slot) continue;
            return !it->relative || InExecutable(it->value);
        }
        // Left as the file has it, the slot holds an address the library
        // was linked at, not one it is loaded at.
        return false;
    }

    // ---- address lookups

    static constexpr uint64_t kPage = 4096;
    static constexpr uint64_t kAddressLimit = UINT64_C(1) << 47;

    static uint64_t RoundUp(uint64_t value, uint64_t unit) {
        return value + (unit - value % unit) % unit;
    }

    const Segment *LoadHolding(uint64_t address, uint64_t length) const {
        for (const Segment &load : loads_) {
            if (address >= load.address && address - load.address <= load.memorySize &&
                length <= load.memorySize - (address - load.address)) {
                return &load;
            }
        }
        return nullptr;
    }

    // The file offset of [address, address + length) when all of it lies in
    // one loadable segment's file bytes.
    std::optional<uint64_t> FileOffset(uint64_t address, uint64_t length) const {
        for (const Segment &load : loads_) {
            if (address >= load.address && address - load.address <= load.fileSize &&
                length <= load.fileSize - (address - load.address)) {
                return load.fileOffset + (address - load.address);
            }
        }
        return std::nullopt;
    }

    bool InExecutable(uint64_t address) const {
        const Segment *load = LoadHolding(address, 1);
        return load != nullptr && (load->flags & kPfExecute) != 0;
    }

    // Whether the loader may write [address, address + length): in a
    // writable segment, or any segment when the library asks for its code
    // to be relocated.
    bool Writable(uint64_t address, uint64_t length) const {
        const Segment *load = LoadHolding(address, length);
        return load != nullptr && (textRelocations_ || (load->flags & kPfWrite) != 0);
    }

    const RelocationKind *Kind(uint32_t type) const {
        for (const RelocationKind &kind : kRelocationKinds) {
            if (kind.type == type) return &kind;
        }
        return nullptr;
    }

    static bool IsStringTag(uint64_t tag) {
        return tag == kDtNeeded || tag == kDtSoname || tag == kDtRpath || tag == kDtRunpath ||
               tag == kDtAuxiliary || tag == kDtFilter || tag == kDtAudit || tag == kDtDepAudit;
    }

    // The dynamic values by tag; the loader keeps the last of each.
    bool Has(uint64_t tag) const { return dynamicValues_.count(tag) != 0; }
    uint64_t Value(uint64_t tag) const {
        auto found = dynamicValues_.find(tag);
        return found == dynamicValues_.end() ? 0 : found->second;
    }

    std::string String(uint64_t at) const {
        std::string text;
        for (uint64_t i = at; i < Value(kDtStrSize) && Field(stringsAt_ + i, 1) != 0; ++i) {
            text.push_back(static_cast<char>(Field(stringsAt_ + i, 1)));
        }
        return text;
    }

    struct FunctionArray {
        uint64_t type, address, size;
    };

    struct Slot {
        uint64_t address, value;
        bool relative;  // value is the address the slot is left holding
        uint64_t width;
    };

    Bytes bytes_;
    ElfLayout layout_;
    std::vector<Segment> loads_;
    std::vector<Segment> placed_;  // the others the loader reads
    std::optional<Segment> dynamic_;
    std::map<uint64_t, uint64_t> dynamicValues_;
    std::vector<uint64_t> needed_;
    std::vector<std::pair<uint64_t, uint64_t>> strings_;
    std::vector<Slot> relocatedSlots_;
    std::vector<FunctionArray> functionArrays_;
    uint64_t stringsAt_ = 0, symbolsAt_ = 0, symbols_ = 0;
    uint64_t tlsSize_ = 0;
    bool tls_ = false, textRelocations_ = false;
};

}  // namespace

std::string ElfImageProblem(std::span<const uint8_t> bytes) {
    return ElfCheck(bytes).Problem();
}

std::string ElfHeaderProblem(std::span<const uint8_t> header) {
    return ElfCheck(header).HeaderProblem();
}

std::vector<std::string> ElfNeededLibraries(std::span<const uint8_t> bytes) {
    ElfCheck check(bytes);
    if (!check.Problem().empty()) return {};
    return check.Needed();
}

}  // namespace emulator
