#include "sprite/in_place_blit.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "sprite/engine_paths.h"

#if defined(TORV_X86_VECTOR_LOOPS)
#include <immintrin.h>
#endif

namespace kestrune {

namespace {

// ---- Pixels and words ------------------------------------------------------------
//
// A row goes through in groups of pixels that fill whole 64-bit words of
// the destination: eight 8-bit pixels to a word, four 16-bit ones, two
// 32-bit ones, and eight 24-bit pixels to three words.  Each group is
// combined at once under the AND masks of its opacity bits; the pixels past
// the last whole group go one at a time.  Source pixels arrive in the
// destination's format: equal depths keep every byte, 32 onto 24 drops the
// unused byte.

template <int SourceBytes, int DestinationBytes>
struct DepthPair {
    static_assert(SourceBytes == DestinationBytes || (SourceBytes == 4 && DestinationBytes == 3));
    static constexpr int kSource = SourceBytes;
    static constexpr int kDestination = DestinationBytes;
    static constexpr int kGroup = DestinationBytes == 1 || DestinationBytes == 3 ? 8
                                  : DestinationBytes == 2                        ? 4
                                                                                 : 2;
    static constexpr int kWords = kGroup * DestinationBytes / 8;

    // The bits of one pixel that an AND with a mask's 1 bit keeps: all but
    // bit 15 of a 5-5-5 pixel and the unused byte of a 32-bit one.
    static constexpr uint64_t kColourBits = DestinationBytes == 1   ? 0xFF
                                            : DestinationBytes == 2 ? 0x7FFF
                                                                    : 0xFFFFFF;

    using Words = std::array<uint64_t, kWords>;

    // For each pattern of a group's opacity bits (bit p for pixel p, 1:
    // opaque), the AND masks of its words: a transparent pixel keeps its
    // colour bits, an opaque one is cleared.
    static constexpr std::array<Words, (1 << kGroup)> MakeKeepMasks() {
        std::array<Words, (1 << kGroup)> masks{};
        for (int pattern = 0; pattern < (1 << kGroup); ++pattern) {
            for (int pixel = 0; pixel < kGroup; ++pixel) {
                if ((pattern >> pixel) & 1) continue;
                for (int byte = 0; byte < DestinationBytes; ++byte) {
                    const uint64_t bits = (kColourBits >> (8 * byte)) & 0xFF;
                    const int at = pixel * DestinationBytes + byte;
                    masks[pattern][at / 8] |= bits << (8 * (at % 8));
                }
            }
        }
        return masks;
    }
    static constexpr std::array<Words, (1 << kGroup)> kKeepMasks = MakeKeepMasks();

    static uint64_t Load64(const uint8_t *bytes) {
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        return word;
    }

    // One group of source pixels, as destination words.
    static Words SourceWords(const uint8_t *source) {
        Words words;
        if constexpr (SourceBytes == DestinationBytes) {
            for (int w = 0; w < kWords; ++w) words[w] = Load64(source + 8 * w);
        } else {
            // Eight 32-bit pixels packed to 24 bytes: pixel k's three bytes
            // at byte 3k.
            uint64_t pixel[8];
            for (int k = 0; k < 8; k += 2) {
                const uint64_t pair = Load64(source + 4 * k);
                pixel[k] = pair & 0xFFFFFF;
                pixel[k + 1] = (pair >> 32) & 0xFFFFFF;
            }
            words[0] = pixel[0] | pixel[1] << 24 | pixel[2] << 48;
            words[1] = pixel[2] >> 16 | pixel[3] << 8 | pixel[4] << 32 | pixel[5] << 56;
            words[2] = pixel[5] >> 8 | pixel[6] << 16 | pixel[7] << 40;
        }
        return words;
    }

    // Word by word, never as one block: a block copy of words just computed
    // in registers goes through the stack and stalls on the store.
    static Words DestinationWords(const uint8_t *destination) {
        Words words;
        for (int w = 0; w < kWords; ++w) words[w] = Load64(destination + 8 * w);
        return words;
    }

    static void Store(uint8_t *destination, const Words &words) {
        for (int w = 0; w < kWords; ++w) std::memcpy(destination + 8 * w, &words[w], 8);
    }

    // One pixel, for what is left after the whole groups.
    static uint64_t SourcePixel(const uint8_t *source) {
        uint64_t value = 0;
        std::memcpy(&value, source, DestinationBytes);
        return value;
    }
    static uint64_t DestinationPixel(const uint8_t *destination) {
        uint64_t value = 0;
        std::memcpy(&value, destination, DestinationBytes);
        return value;
    }
    static void StorePixel(uint8_t *destination, uint64_t value) {
        std::memcpy(destination, &value, DestinationBytes);
    }
};

// ---- Rows --------------------------------------------------------------------

template <void (*Row)(const BlockRow &)>
void ForEachRow(const BlockRows &rows) {
    BlockRow row = rows.first;
    for (int32_t y = 0; y < rows.height; ++y) {
        Row(row);
        row.source += rows.sourceStep;
        row.destination += rows.destinationStep;
        ++row.opacityY;
    }
}

// The combination of one copy, on words or on single pixels: what the
// destination becomes from itself, the AND mask of the opacity bits and the
// source (already in the destination's format).
struct CopyOp {
    static uint64_t Apply(uint64_t, uint64_t, uint64_t source) { return source; }
};
struct MaskedOp {  // D = D & mask | S: the AND of the mask, then the OR
    static uint64_t Apply(uint64_t destination, uint64_t keep, uint64_t source) {
        return (destination & keep) | source;
    }
};
struct ColourPassOp {  // D = D | S
    static uint64_t Apply(uint64_t destination, uint64_t, uint64_t source) {
        return destination | source;
    }
};

template <class Pair, class Op, bool UsesMask>
void CombineRow(const BlockRow &row) {
    const uint8_t *source = row.source;
    uint8_t *destination = row.destination;
    int32_t done = 0;
    uint64_t opacity = 0;
    for (; done + Pair::kGroup <= row.width; done += Pair::kGroup) {
        if (UsesMask && done % 64 == 0)
            opacity = row.opacity->WordAt(row.opacityX + done, row.opacityY);
        typename Pair::Words keep{};
        if constexpr (UsesMask) {
            keep = Pair::kKeepMasks[(opacity >> (done % 64)) & ((1u << Pair::kGroup) - 1)];
        }
        const typename Pair::Words from = Pair::SourceWords(source);
        typename Pair::Words to = Pair::DestinationWords(destination);
        for (int w = 0; w < Pair::kWords; ++w) to[w] = Op::Apply(to[w], keep[w], from[w]);
        Pair::Store(destination, to);
        source += Pair::kGroup * Pair::kSource;
        destination += Pair::kGroup * Pair::kDestination;
    }
    for (; done < row.width; ++done) {
        uint64_t keep = 0;
        if constexpr (UsesMask) {
            const bool opaque = (row.opacity->WordAt(row.opacityX + done, row.opacityY) & 1) != 0;
            keep = opaque ? 0 : Pair::kColourBits;
        }
        Pair::StorePixel(destination, Op::Apply(Pair::DestinationPixel(destination), keep,
                                                Pair::SourcePixel(source)));
        source += Pair::kSource;
        destination += Pair::kDestination;
    }
}

// What a wider loop leaves of a row, from pixel `done` on, by the word loop.
template <class Pair, class Op, bool UsesMask>
void CombineRowFrom(const BlockRow &row, int32_t done) {
    if (done >= row.width) return;
    BlockRow rest = row;
    rest.source += static_cast<ptrdiff_t>(done) * Pair::kSource;
    rest.destination += static_cast<ptrdiff_t>(done) * Pair::kDestination;
    rest.opacityX = row.opacityX + done;
    rest.width = row.width - done;
    CombineRow<Pair, Op, UsesMask>(rest);
}

template <class Pair>
void CopyRow(const BlockRow &row) {
    if constexpr (Pair::kSource == Pair::kDestination) {
        std::memcpy(row.destination, row.source, static_cast<size_t>(row.width) * Pair::kSource);
    } else {
        CombineRow<Pair, CopyOp, false>(row);
    }
}

// ---- SSSE3 rows for 32 onto 24 bits -------------------------------------------------
//
// A 32-bit surface blits every sprite from 32 bits onto its 24-bit back
// buffer, where the word loop spends three cycles a pixel packing bytes.
// Sixteen pixels a step: four shuffles pack the 64 source bytes into 48,
// which meet the destination as three whole 16-byte words, ANDed with the
// masks of the sixteen opacity bits and ORed with the source.

#if defined(TORV_X86_VECTOR_LOOPS)

// Per pattern of `Pixels` opacity bits, the AND mask of the pixels'
// 3 * Pixels bytes (a transparent pixel's three bytes kept, an opaque one's
// cleared), packed from the first byte on, and 0 in the bytes past them up
// to `Bytes`, where the next group's mask is ORed in.
template <int Pixels, int Bytes>
constexpr std::array<std::array<uint8_t, Bytes>, (1 << Pixels)> MakeKeepMasks24() {
    std::array<std::array<uint8_t, Bytes>, (1 << Pixels)> masks{};
    for (int pattern = 0; pattern < (1 << Pixels); ++pattern) {
        for (int byte = 0; byte < 3 * Pixels; ++byte) {
            masks[pattern][byte] = ((pattern >> (byte / 3)) & 1) == 0 ? 0xFF : 0x00;
        }
    }
    return masks;
}

alignas(16) constexpr auto kKeepMasks24 = MakeKeepMasks24<4, 16>();

// Four 12-byte groups (each in the low bytes of its word, 0 above) laid
// end to end as three 16-byte words.
struct Packed48 {
    __m128i word[3];
};

[[gnu::target("ssse3")]] inline Packed48 Join(__m128i g0, __m128i g1, __m128i g2, __m128i g3) {
    return {{_mm_or_si128(g0, _mm_slli_si128(g1, 12)),
             _mm_or_si128(_mm_srli_si128(g1, 4), _mm_slli_si128(g2, 8)),
             _mm_or_si128(_mm_srli_si128(g2, 8), _mm_slli_si128(g3, 4))}};
}

[[gnu::target("ssse3")]] inline __m128i KeepMask(unsigned pattern) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(kKeepMasks24[pattern & 0xF].data()));
}

// Four 32-bit pixels packed into the low 12 bytes of a word.
[[gnu::target("ssse3")]] inline __m128i PackGroup(const uint8_t *source, __m128i pack) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source)), pack);
}

[[gnu::target("ssse3")]] inline void MaskedRow32To24Ssse3(const BlockRow &row) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const uint8_t *source = row.source;
    uint8_t *destination = row.destination;
    int32_t done = 0;
    uint64_t opacity = 0;
    for (; done + 16 <= row.width; done += 16, source += 64, destination += 48) {
        if (done % 64 == 0) opacity = row.opacity->WordAt(row.opacityX + done, row.opacityY);
        const auto bits = static_cast<unsigned>(opacity >> (done % 64));
        const Packed48 from = Join(PackGroup(source, pack), PackGroup(source + 16, pack),
                                   PackGroup(source + 32, pack), PackGroup(source + 48, pack));
        const Packed48 keep =
            Join(KeepMask(bits), KeepMask(bits >> 4), KeepMask(bits >> 8), KeepMask(bits >> 12));
        for (int w = 0; w < 3; ++w) {
            auto *at = reinterpret_cast<__m128i *>(destination + 16 * w);
            const __m128i old = _mm_loadu_si128(at);
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(old, keep.word[w]), from.word[w]));
        }
    }
    CombineRowFrom<DepthPair<4, 3>, MaskedOp, true>(row, done);
}
// The same sixteen pixels a step with AVX2: each half packs its eight
// pixels in one shuffle and one permutation, and the 48 bytes go out as one
// 32-byte and one 16-byte word.

// The same masks for eight opacity bits, 24 bytes of a 32-byte word.
alignas(32) constexpr auto kKeepMasks24x8 = MakeKeepMasks24<8, 32>();

// Eight 32-bit pixels packed into the low 24 bytes of a 32-byte word.
[[gnu::target("avx2")]] inline __m256i Pack8(__m256i spread) {
    const __m256i inLanes = _mm256_shuffle_epi8(
        spread, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    return _mm256_permutevar8x32_epi32(inLanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

// Two 24-byte halves as the 32 + 16 bytes they fill end to end.
struct Joined48 {
    __m256i low;
    __m128i high;
};

[[gnu::target("avx2")]] inline Joined48 Join48(__m256i first, __m256i second) {
    const __m256i secondUp =
        _mm256_permutevar8x32_epi32(second, _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1));
    const __m256i rest =
        _mm256_permutevar8x32_epi32(second, _mm256_setr_epi32(2, 3, 4, 5, 0, 0, 0, 0));
    return {_mm256_blend_epi32(first, secondUp, 0xC0), _mm256_castsi256_si128(rest)};
}

[[gnu::target("avx2")]] inline __m256i KeepMask8(unsigned pattern) {
    return _mm256_load_si256(
        reinterpret_cast<const __m256i *>(kKeepMasks24x8[pattern & 0xFF].data()));
}

// Thirty-two pixels a step, for rows as wide as a sprite commonly is: the
// 128 source bytes packed into three whole 32-byte words, and the AND
// masks of the 32 opacity bits made in registers, each byte of a mask
// picking its pixel's bit out of the broadcast word (byte k of a row
// belongs to pixel k / 3), rather than looked up and shifted into place.
struct Bytes96 {
    __m256i word[3];
};

// For the bytes of `Words` 32-byte words of pixels `PixelBytes` bytes
// wide: which byte of a broadcast 32-bit word of opacity bits holds the bit
// of byte k's pixel (pixel k / PixelBytes), and which bit of that byte.
template <int Words>
struct OpacityBytePicks {
    std::array<std::array<uint8_t, 32>, Words> byteOf;
    std::array<std::array<uint8_t, 32>, Words> bitOf;
};

template <int PixelBytes, int Words>
constexpr OpacityBytePicks<Words> MakeOpacityBytePicks() {
    OpacityBytePicks<Words> picks{};
    for (int word = 0; word < Words; ++word) {
        for (int byte = 0; byte < 32; ++byte) {
            const int pixel = (32 * word + byte) / PixelBytes;
            picks.byteOf[word][byte] = static_cast<uint8_t>(pixel / 8);
            picks.bitOf[word][byte] = static_cast<uint8_t>(1u << (pixel % 8));
        }
    }
    return picks;
}

alignas(32) constexpr auto kPicks24 = MakeOpacityBytePicks<3, 3>();

[[gnu::target("avx2")]] inline __m256i LoadTableWord(const std::array<uint8_t, 32> &table) {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(table.data()));
}

// 0xFF in every byte of word w whose pixel is transparent (bit clear), 0
// in an opaque one's, from the opacity bits broadcast to every 32 bits.
template <int Words>
[[gnu::target("avx2")]] inline __m256i TransparentBytes(__m256i broadcast,
                                                        const OpacityBytePicks<Words> &picks,
                                                        int w) {
    const __m256i byteOfPixel = _mm256_shuffle_epi8(broadcast, LoadTableWord(picks.byteOf[w]));
    const __m256i bit = _mm256_and_si256(byteOfPixel, LoadTableWord(picks.bitOf[w]));
    return _mm256_cmpeq_epi8(bit, _mm256_setzero_si256());
}

[[gnu::target("avx2")]] inline Bytes96 KeepMasks32(uint32_t bits) {
    const __m256i broadcast = _mm256_set1_epi32(static_cast<int32_t>(bits));
    Bytes96 keep;
    for (int w = 0; w < 3; ++w) keep.word[w] = TransparentBytes(broadcast, kPicks24, w);
    return keep;
}

// Each 128-bit lane's four pixels packed to its low 12 bytes: 32-bit words
// 0-2 and 4-6 of the result hold the eight pixels' 24 bytes.
[[gnu::target("avx2")]] inline __m256i PackInLanes(const uint8_t *source) {
    return _mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source)),
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                         8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
}

// Four groups of eight pixels laid end to end as three whole words, each
// word gathered from two groups' lanes by one permute apiece.
[[gnu::target("avx2")]] inline Bytes96 Pack32(const uint8_t *source) {
    const __m256i p0 = PackInLanes(source);
    const __m256i p1 = PackInLanes(source + 32);
    const __m256i p2 = PackInLanes(source + 64);
    const __m256i p3 = PackInLanes(source + 96);
    Bytes96 packed;
    // The three outputs take words 0-2, 4-6 of p0 and 0-1 of p1; 2, 4-6 of
    // p1 and 0-2, 4 of p2; 5-6 of p2 and 0-2, 4-6 of p3.
    packed.word[0] = _mm256_blend_epi32(
        _mm256_permutevar8x32_epi32(p0, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0)),
        _mm256_permutevar8x32_epi32(p1, _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1)), 0xC0);
    packed.word[1] = _mm256_blend_epi32(
        _mm256_permutevar8x32_epi32(p1, _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0)),
        _mm256_permutevar8x32_epi32(p2, _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 4)), 0xF0);
    packed.word[2] = _mm256_blend_epi32(
        _mm256_permutevar8x32_epi32(p2, _mm256_setr_epi32(5, 6, 0, 0, 0, 0, 0, 0)),
        _mm256_permutevar8x32_epi32(p3, _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6)), 0xFC);
    return packed;
}

[[gnu::target("avx2")]] inline void MaskedStep32To24Avx2(const uint8_t *source,
                                                         uint8_t *destination, uint32_t bits) {
    const Bytes96 from = Pack32(source);
    const Bytes96 keep = KeepMasks32(bits);
    for (int w = 0; w < 3; ++w) {
        auto *at = reinterpret_cast<__m256i *>(destination + 32 * w);
        _mm256_storeu_si256(
            at,
            _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at), keep.word[w]), from.word[w]));
    }
}

// What is left of a row after its steps of 32: at most one step of 16, then
// single pixels.
[[gnu::target("avx2")]] void MaskedRest32To24Avx2(const BlockRow &row, int32_t done) {
    const uint8_t *source = row.source + static_cast<ptrdiff_t>(done) * 4;
    uint8_t *destination = row.destination + static_cast<ptrdiff_t>(done) * 3;
    if (done + 16 <= row.width) {
        const auto bits =
            static_cast<unsigned>(row.opacity->WordAt(row.opacityX + done, row.opacityY));
        const Joined48 from =
            Join48(Pack8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(source))),
                   Pack8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + 32))));
        const Joined48 keep = Join48(KeepMask8(bits), KeepMask8(bits >> 8));
        auto *low = reinterpret_cast<__m256i *>(destination);
        auto *high = reinterpret_cast<__m128i *>(destination + 32);
        _mm256_storeu_si256(
            low, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(low), keep.low), from.low));
        _mm_storeu_si128(high,
                         _mm_or_si128(_mm_and_si128(_mm_loadu_si128(high), keep.high), from.high));
        done += 16;
    }
    CombineRowFrom<DepthPair<4, 3>, MaskedOp, true>(row, done);
}

// Whole blocks, so that each row's steps are inlined into one function of
// its instruction set: a call per row costs a third of a 32-pixel row.
[[gnu::target("avx2")]] void MaskedBlock32To24Avx2(const BlockRows &rows) {
    BlockRow row = rows.first;
    const int32_t whole = row.width - row.width % 32;
    const OpacityColumn column(*row.opacity, row.opacityX, row.opacityY);
    for (int32_t y = 0; y < rows.height; ++y) {
        for (int32_t done = 0; done < whole; done += 32) {
            // A step of 32 takes half a word: the odd steps the high half.
            const uint64_t word = column.BitsAt(y, done / 64);
            MaskedStep32To24Avx2(row.source + static_cast<ptrdiff_t>(done) * 4,
                                 row.destination + static_cast<ptrdiff_t>(done) * 3,
                                 static_cast<uint32_t>(word >> (done % 64)));
        }
        if (whole < row.width) MaskedRest32To24Avx2(row, whole);
        row.source += rows.sourceStep;
        row.destination += rows.destinationStep;
        ++row.opacityY;
    }
}

[[gnu::target("ssse3")]] void MaskedBlock32To24Ssse3(const BlockRows &rows) {
    BlockRow row = rows.first;
    for (int32_t y = 0; y < rows.height; ++y) {
        MaskedRow32To24Ssse3(row);
        row.source += rows.sourceStep;
        row.destination += rows.destinationStep;
        ++row.opacityY;
    }
}

// A plain copy of 32 onto 24 bits (backdrop tiles and unmasked pictures of
// a 32-bit surface), sixteen pixels a step as the masked copy packs them.
[[gnu::target("avx2")]] void CopyBlock32To24Avx2(const BlockRows &rows) {
    BlockRow row = rows.first;
    for (int32_t y = 0; y < rows.height; ++y) {
        const uint8_t *source = row.source;
        uint8_t *destination = row.destination;
        int32_t done = 0;
        for (; done + 16 <= row.width; done += 16, source += 64, destination += 48) {
            const Joined48 from =
                Join48(Pack8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(source))),
                       Pack8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + 32))));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination), from.low);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + 32), from.high);
        }
        CombineRowFrom<DepthPair<4, 3>, CopyOp, false>(row, done);
        row.source += rows.sourceStep;
        row.destination += rows.destinationStep;
    }
}

// A plain copy between equal formats, row by row: the erase of every moved
// sprite is one, 32 rows of 96 bytes at 24 bits, where a call of memcpy
// per row costs as much as the bytes.  32 bytes a step, the last step of a
// row ending on the row's last byte (and so writing some bytes twice, with
// the same values, as source and destination are different bitmaps).  A
// row of 64 to 96 bytes goes in three such steps without a loop (from its
// first byte, its 33rd, and the one that ends on its end), a row of 97 to
// 128 bytes in four: every step that may miss the cache counts, as the
// stores of a block's rows queue up waiting for their lines.
[[gnu::target("avx2")]] inline void Copy32At(const uint8_t *source, uint8_t *destination,
                                             size_t at) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + at),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + at)));
}

template <int Steps>
[[gnu::target("avx2")]] void CopyShortRowsAvx2(const BlockRows &rows, size_t rowBytes) {
    static_assert(Steps == 3 || Steps == 4);
    const uint8_t *source = rows.first.source;
    uint8_t *destination = rows.first.destination;
    for (int32_t y = 0; y < rows.height; ++y) {
        Copy32At(source, destination, 0);
        Copy32At(source, destination, 32);
        if constexpr (Steps == 4) Copy32At(source, destination, 64);
        Copy32At(source, destination, rowBytes - 32);
        source += rows.sourceStep;
        destination += rows.destinationStep;
    }
}

[[gnu::target("avx2")]] void CopyBlockAvx2(const BlockRows &rows, size_t rowBytes) {
    if (rowBytes >= 64 && rowBytes <= 96) {
        CopyShortRowsAvx2<3>(rows, rowBytes);
        return;
    }
    if (rowBytes > 96 && rowBytes <= 128) {
        CopyShortRowsAvx2<4>(rows, rowBytes);
        return;
    }
    const uint8_t *source = rows.first.source;
    uint8_t *destination = rows.first.destination;
    for (int32_t y = 0; y < rows.height; ++y) {
        size_t at = 0;
        for (; at + 32 <= rowBytes; at += 32) Copy32At(source, destination, at);
        if (at < rowBytes) {
            if (rowBytes >= 32) {
                Copy32At(source, destination, rowBytes - 32);
            } else {
                std::memcpy(destination + at, source + at, rowBytes - at);
            }
        }
        source += rows.sourceStep;
        destination += rows.destinationStep;
    }
}
// Equal depths of 8 and 16 bits, 32 bytes a step: 32 indices or sixteen
// 5-5-5 pixels, their AND masks made in registers from the opacity bits as
// for 32 onto 24 bits (a transparent 16-bit pixel keeps all but bit 15, as
// the word loop's masks do).
alignas(32) constexpr std::array<uint16_t, 16> kBitOfPixel16 = {
    1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};

[[gnu::target("avx2")]] inline __m256i KeepMask16x16(uint32_t bits) {
    const __m256i broadcast = _mm256_set1_epi16(static_cast<int16_t>(bits));
    const __m256i bit = _mm256_and_si256(
        broadcast, _mm256_load_si256(reinterpret_cast<const __m256i *>(kBitOfPixel16.data())));
    const __m256i transparent = _mm256_cmpeq_epi16(bit, _mm256_setzero_si256());
    return _mm256_and_si256(transparent, _mm256_set1_epi16(0x7FFF));
}

alignas(32) constexpr auto kPicks8 = MakeOpacityBytePicks<1, 1>();

[[gnu::target("avx2")]] inline __m256i KeepMask8x32(uint32_t bits) {
    return TransparentBytes(_mm256_set1_epi32(static_cast<int32_t>(bits)), kPicks8, 0);
}

template <class Pair>
[[gnu::target("avx2")]] void MaskedBlockEqualAvx2(const BlockRows &rows) {
    static_assert(Pair::kSource == Pair::kDestination && Pair::kSource <= 2);
    constexpr int32_t kStep = 32 / Pair::kSource;  // pixels a step
    BlockRow row = rows.first;
    const int32_t whole = row.width - row.width % kStep;
    const OpacityColumn column(*row.opacity, row.opacityX, row.opacityY);
    for (int32_t y = 0; y < rows.height; ++y) {
        for (int32_t done = 0; done < whole; done += kStep) {
            const auto bits = static_cast<uint32_t>(column.BitsAt(y, done / 64) >> (done % 64));
            const __m256i keep = Pair::kSource == 1 ? KeepMask8x32(bits) : KeepMask16x16(bits);
            const auto *from = reinterpret_cast<const __m256i *>(row.source + done * Pair::kSource);
            auto *to = reinterpret_cast<__m256i *>(row.destination + done * Pair::kSource);
            _mm256_storeu_si256(to, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(to), keep),
                                                    _mm256_loadu_si256(from)));
        }
        CombineRowFrom<Pair, MaskedOp, true>(row, whole);
        row.source += rows.sourceStep;
        row.destination += rows.destinationStep;
        ++row.opacityY;
    }
}
#endif

template <class Pair>
void MaskedRowWords(const BlockRow &row) {
    CombineRow<Pair, MaskedOp, true>(row);
}

// The OR of the pixels alone, when the platform refused the AND's contexts.
template <class Pair>
void ColourPassRow(const BlockRow &row) {
    CombineRow<Pair, ColourPassOp, false>(row);
}

// ---- The copy ------------------------------------------------------------------

void RunRows(BlockLoop loop, const OffscreenBitmap &source, const BlitBlock &block,
             const OffscreenBitmap &destination, const OpacityRows *opacity) {
    BlockRows rows;
    rows.first.source = source.bits + static_cast<ptrdiff_t>(block.sy) * source.rowBytes +
                        static_cast<ptrdiff_t>(block.sx) * (source.depth / 8);
    rows.first.destination = destination.bits +
                             static_cast<ptrdiff_t>(block.dy) * destination.rowBytes +
                             static_cast<ptrdiff_t>(block.dx) * (destination.depth / 8);
    rows.first.opacity = opacity;
    rows.first.opacityX = block.sx;
    rows.first.opacityY = block.sy;
    rows.first.width = block.w;
    rows.sourceStep = source.rowBytes;
    rows.destinationStep = destination.rowBytes;
    rows.height = block.h;
    loop(rows);
}

// ---- Packed sprites ----------------------------------------------------------------
//
// A sprite of a 32-bit surface drawn from its packed pixels: each byte of
// the destination becomes (byte AND keep) OR colour.  That is the same
// whether done once or twice, so a row is done in whole words, the last
// one ending on the row's last byte and redoing some bytes of the one
// before.

inline void CombineKeepWord(const uint8_t *colour, const uint8_t *keep, uint8_t *destination) {
    uint64_t c, k, d;
    std::memcpy(&c, colour, sizeof c);
    std::memcpy(&k, keep, sizeof k);
    std::memcpy(&d, destination, sizeof d);
    d = (d & k) | c;
    std::memcpy(destination, &d, sizeof d);
}

template <void (*Row)(const uint8_t *, const uint8_t *, uint8_t *, size_t)>
inline void ForEachPackedRow(const PackedBlock &block) {
    const uint8_t *colour = block.colour;
    const uint8_t *keep = block.keep;
    uint8_t *destination = block.destination;
    for (int32_t y = 0; y < block.height; ++y) {
        Row(colour, keep, destination, block.bytes);
        colour += block.packedStep;
        keep += block.packedStep;
        destination += block.destinationStep;
    }
}

// Rows of fewer than 32 bytes, and every row without AVX2, in 64-bit words
// (bytes one by one below 8).
inline void CombineKeepRowWords(const uint8_t *colour, const uint8_t *keep, uint8_t *destination,
                                size_t bytes) {
    if (bytes < 8) {
        for (size_t i = 0; i < bytes; ++i) {
            destination[i] = static_cast<uint8_t>((destination[i] & keep[i]) | colour[i]);
        }
        return;
    }
    for (size_t at = 0; at + 8 < bytes; at += 8) {
        CombineKeepWord(colour + at, keep + at, destination + at);
    }
    const size_t last = bytes - 8;
    CombineKeepWord(colour + last, keep + last, destination + last);
}

void CombineKeepBlockWords(const PackedBlock &block) {
    ForEachPackedRow<CombineKeepRowWords>(block);
}

#if defined(TORV_X86_VECTOR_LOOPS)
[[gnu::target("avx2")]] inline void CombineKeep32(const uint8_t *colour, const uint8_t *keep,
                                                  uint8_t *destination) {
    auto *at = reinterpret_cast<__m256i *>(destination);
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(colour));
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(keep));
    _mm256_storeu_si256(at, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at), k), c));
}

[[gnu::target("avx2")]] inline void CombineKeepRowAvx2(const uint8_t *colour, const uint8_t *keep,
                                                       uint8_t *destination, size_t bytes) {
    for (size_t at = 0; at + 32 < bytes; at += 32) {
        CombineKeep32(colour + at, keep + at, destination + at);
    }
    const size_t last = bytes - 32;
    CombineKeep32(colour + last, keep + last, destination + last);
}

// Flattened, so that the loop and the row are one function of AVX2 code.
[[gnu::target("avx2"), gnu::flatten]] void CombineKeepBlockAvx2(const PackedBlock &block) {
    ForEachPackedRow<CombineKeepRowAvx2>(block);
}

#endif

bool DrawsFromPackedPixels(const OffscreenBitmap &source, const OffscreenBitmap &destination) {
    return source.depth == 32 && destination.depth == 24 && !source.packed.empty() &&
           source.packed.width() == source.width && source.packed.height() == source.height;
}

void DrawPackedRows(PackedLoop loop, const PackedPixels &packed, const BlitBlock &block,
                    const OffscreenBitmap &destination) {
    const size_t from = static_cast<size_t>(block.sx) * 3;
    PackedBlock rows;
    rows.colour = packed.ColourRow(block.sy) + from;
    rows.keep = packed.KeepRow(block.sy) + from;
    rows.packedStep = packed.RowStep();
    rows.destination = destination.bits + static_cast<ptrdiff_t>(block.dy) * destination.rowBytes +
                       static_cast<ptrdiff_t>(block.dx) * 3;
    rows.destinationStep = destination.rowBytes;
    rows.bytes = static_cast<size_t>(block.w) * 3;
    rows.height = block.h;
    loop(rows);
}

// Whether the copy can be made on the storage in place, depths aside.
bool InPlaceStorage(const OffscreenBitmap &source, const OffscreenBitmap &destination,
                    bool masked) {
    if (source.bits == nullptr || destination.bits == nullptr) return false;
    if (source.pixels == nullptr || destination.pixels == nullptr) return false;
    if (source.pixels == destination.pixels) return false;
    return !masked || !source.opacity.empty();
}

template <int SourceBits, int DestinationBits>
using PairOf = DepthPair<SourceBits / 8, DestinationBits / 8>;

}  // namespace

// ---- The rows of the table (engine_paths.h) -----------------------------------------

template <int SourceBits, int DestinationBits>
void CopyRowsWords(const BlockRows &rows) {
    ForEachRow<CopyRow<PairOf<SourceBits, DestinationBits>>>(rows);
}

template <int SourceBits, int DestinationBits>
void MaskedRowsWords(const BlockRows &rows) {
    ForEachRow<MaskedRowWords<PairOf<SourceBits, DestinationBits>>>(rows);
}

template <int SourceBits, int DestinationBits>
void ColourPassWords(const BlockRows &rows) {
    ForEachRow<ColourPassRow<PairOf<SourceBits, DestinationBits>>>(rows);
}

template void CopyRowsWords<32, 24>(const BlockRows &);
template void CopyRowsWords<24, 24>(const BlockRows &);
template void CopyRowsWords<32, 32>(const BlockRows &);
template void CopyRowsWords<16, 16>(const BlockRows &);
template void CopyRowsWords<8, 8>(const BlockRows &);
template void MaskedRowsWords<32, 24>(const BlockRows &);
template void MaskedRowsWords<24, 24>(const BlockRows &);
template void MaskedRowsWords<32, 32>(const BlockRows &);
template void MaskedRowsWords<16, 16>(const BlockRows &);
template void MaskedRowsWords<8, 8>(const BlockRows &);
template void ColourPassWords<32, 24>(const BlockRows &);
template void ColourPassWords<24, 24>(const BlockRows &);
template void ColourPassWords<32, 32>(const BlockRows &);
template void ColourPassWords<16, 16>(const BlockRows &);
template void ColourPassWords<8, 8>(const BlockRows &);

void DrawPackedWords(const PackedBlock &rows) {
    CombineKeepBlockWords(rows);
}

#if defined(TORV_X86_VECTOR_LOOPS)
template <int SourceBits, int DestinationBits>
void CopyRowsAvx2(const BlockRows &rows) {
    if constexpr (SourceBits == DestinationBits) {
        CopyBlockAvx2(rows, static_cast<size_t>(rows.first.width) * (SourceBits / 8));
    } else {
        CopyBlock32To24Avx2(rows);
    }
}

template <int SourceBits, int DestinationBits>
void MaskedRowsAvx2(const BlockRows &rows) {
    if constexpr (SourceBits == 32 && DestinationBits == 24) {
        MaskedBlock32To24Avx2(rows);
    } else {
        MaskedBlockEqualAvx2<PairOf<SourceBits, DestinationBits>>(rows);
    }
}

void MaskedRows32To24Ssse3(const BlockRows &rows) {
    MaskedBlock32To24Ssse3(rows);
}

// Rows shorter than one 32-byte step go by words.
void DrawPackedAvx2(const PackedBlock &rows) {
    if (rows.bytes < 32) {
        CombineKeepBlockWords(rows);
        return;
    }
    CombineKeepBlockAvx2(rows);
}
#else
// Never chosen: no processor but x86 has the instructions.  The table names
// these on every processor alike.
template <int SourceBits, int DestinationBits>
void CopyRowsAvx2(const BlockRows &rows) {
    CopyRowsWords<SourceBits, DestinationBits>(rows);
}

template <int SourceBits, int DestinationBits>
void MaskedRowsAvx2(const BlockRows &rows) {
    MaskedRowsWords<SourceBits, DestinationBits>(rows);
}

void MaskedRows32To24Ssse3(const BlockRows &rows) {
    MaskedRowsWords<32, 24>(rows);
}

void DrawPackedAvx2(const PackedBlock &rows) {
    DrawPackedWords(rows);
}
#endif

template void CopyRowsAvx2<32, 24>(const BlockRows &);
template void CopyRowsAvx2<24, 24>(const BlockRows &);
template void CopyRowsAvx2<32, 32>(const BlockRows &);
template void CopyRowsAvx2<16, 16>(const BlockRows &);
template void CopyRowsAvx2<8, 8>(const BlockRows &);
template void MaskedRowsAvx2<32, 24>(const BlockRows &);
template void MaskedRowsAvx2<16, 16>(const BlockRows &);
template void MaskedRowsAvx2<8, 8>(const BlockRows &);

// ---- The copy ------------------------------------------------------------------

// The depths choose the rows: the table has none for a pair that only the
// plain copy serves.  A masked 32-bit sprite with packed pixels is drawn
// from them onto a 24-bit buffer, so its masked rows are not looked for; the
// colour pass has rows wherever the masked copy or the packed draw has.
bool MaskedBlockInPlace(const OffscreenBitmap &source, const BlitBlock &block,
                        const OffscreenBitmap &destination) {
    const bool masked = source.hasMask && source.mask != nullptr;
    if (!InPlaceStorage(source, destination, masked)) return false;
    const FastStep *packed = masked && DrawsFromPackedPixels(source, destination)
                                 ? FindFastStep(Step::PackedSpriteDraw, 32, 24)
                                 : nullptr;
    const FastStep *row = nullptr;
    if (packed == nullptr) {
        row = FindFastStep(masked ? Step::MaskedCopyInPlace : Step::CopyInPlace, source.depth,
                           destination.depth);
        if (row == nullptr) return false;
    }
    // Both transfers of a masked copy clip alike: the mask has the pixels' size.
    BlitBlock clipped = block;
    if (!ClipToSource(&clipped, source.width, source.height) ||
        !ClipToDestination(&clipped, destination.width, destination.height)) {
        return true;
    }
    if (!masked) {
        if (!TransferContextsExist()) return true;
        GdiFlush();  // whatever the platform still owes these bitmaps lands first
        RunRows(FunctionsOf<BlockLoops>(*row).fast, source, clipped, destination, nullptr);
        return true;
    }
    const MaskedPasses passes = MaskedTransferContexts();
    if (!passes.colour) return true;  // the AND never runs without the OR
    GdiFlush();
    if (passes.mask && packed != nullptr) {
        DrawPackedRows(FunctionsOf<PackedLoops>(*packed).fast, source.packed, clipped, destination);
        return true;
    }
    if (!passes.mask) row = FindFastStep(Step::ColourPassInPlace, source.depth, destination.depth);
    RunRows(FunctionsOf<BlockLoops>(*row).fast, source, clipped, destination, &source.opacity);
    return true;
}

}  // namespace kestrune
