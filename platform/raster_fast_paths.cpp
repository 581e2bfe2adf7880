// Row loops specialised by (raster operation, source depth, destination
// depth) for the transfers the sprite engine repeats every frame.  Each one
// must give exactly what BlitRowGeneral gives for the same rows; the suites
// hold every row of the table below to that.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/raster_ops.h"
#include "platform/vector_width.h"

#if defined(TORV_X86_VECTOR_LOOPS)
#include <immintrin.h>
#endif

namespace torv::platform {

namespace {

// ---------------------------------------------------------------------------
// SSSE3 kernels for the conversions between 24- and 32-bit rows, which every
// frame of a 32-bit surface runs on every sprite (32 onto the 24-bit back
// buffer) and on every copied cell (24 onto the 32-bit window): four pixels
// a step, one shuffle each.  Each returns how many pixels it did; the caller
// finishes the row one pixel at a time.  A 24-bit row is read and written
// 12 bytes at a time (8 + 4), never past the block, so a 16-byte load of it
// is issued only while 6 or more pixels remain.

#if defined(TORV_X86_VECTOR_LOOPS)

// Bytes of four 24-bit pixels spread into four 32-bit ones, the unused byte 0.
[[gnu::target("ssse3")]] inline __m128i Spread24To32(__m128i packed) {
    return _mm_shuffle_epi8(packed,
                            _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}

// Four 32-bit pixels packed into the low 12 bytes, their unused bytes dropped.
[[gnu::target("ssse3")]] inline __m128i Pack32To24(__m128i spread) {
    return _mm_shuffle_epi8(spread,
                            _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
}

inline void Store12(uint8_t *destination, __m128i value) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(destination), value);
    const auto high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(value, 8)));
    std::memcpy(destination + 8, &high, 4);
}

inline __m128i Load12(const uint8_t *source) {
    uint32_t high;
    std::memcpy(&high, source + 8, 4);
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(source));
    return _mm_unpacklo_epi64(low, _mm_cvtsi32_si128(static_cast<int>(high)));
}

[[gnu::target("ssse3")]] int CopyPixels24To32Ssse3(const uint8_t *source, uint8_t *destination,
                                                   int width) {
    int done = 0;
    for (; done + 6 <= width; done += 4, source += 12, destination += 16) {
        const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(destination), Spread24To32(packed));
    }
    return done;
}

// Eight pixels a step, two such steps at a time (SpreadEight).  The loads
// of the 24-bit row are issued only where a 32-byte load would stay within
// the row; a row of 11 pixels or more ends with eight pixels loaded from 8
// bytes before them, split between the lanes by one permutation, the last
// eight rewriting some already written, with the same values: source and
// destination never share storage, one being 24-bit and the other 32-bit.
// Each lane's low 12 bytes, four 24-bit pixels, spread to its four 32-bit
// words.
[[gnu::target("avx2")]] inline __m256i SpreadLanes(__m256i lanes) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(lanes, spread);
}

[[gnu::target("avx2")]] inline __m256i Spread24To32(__m256i packed, __m256i split) {
    return SpreadLanes(_mm256_permutevar8x32_epi32(packed, split));
}

[[gnu::target("avx2")]] inline __m256i Load32(const uint8_t *bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
}

[[gnu::target("avx2")]] inline void Store32(uint8_t *bytes, __m256i value) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(bytes), value);
}

constexpr int kShortestAvx2Row = 11;

// Eight pixels from the 24 bytes at `from`: each lane loaded with its own
// four pixels (bytes 0-15 and 12-27), which costs this processor less than
// one load split between the lanes by a permutation.
[[gnu::target("avx2")]] inline __m256i SpreadEight(const uint8_t *from) {
    return SpreadLanes(_mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(from + 12),
                                           reinterpret_cast<const __m128i *>(from)));
}

// Pixels first to first + 7 from a load 8 bytes before them: their 24
// bytes are its dwords 2 to 7.
[[gnu::target("avx2")]] inline void CopyEightEndingLoad(const uint8_t *source, uint8_t *destination,
                                                        ptrdiff_t first) {
    const __m256i splitEnding = _mm256_setr_epi32(2, 3, 4, 5, 5, 6, 7, 7);
    Store32(destination + first * 4, Spread24To32(Load32(source + first * 3 - 8), splitEnding));
}

[[gnu::target("avx2")]] int CopyPixels24To32Avx2(const uint8_t *source, uint8_t *destination,
                                                 int width) {
    if (width < kShortestAvx2Row) return 0;
    int done = 0;
    for (; done + 19 <= width; done += 16) {
        const uint8_t *from = source + static_cast<ptrdiff_t>(done) * 3;
        uint8_t *to = destination + static_cast<ptrdiff_t>(done) * 4;
        Store32(to, SpreadEight(from));
        Store32(to + 32, SpreadEight(from + 24));
    }
    for (; done + kShortestAvx2Row <= width; done += 8) {
        Store32(destination + static_cast<ptrdiff_t>(done) * 4,
                SpreadEight(source + static_cast<ptrdiff_t>(done) * 3));
    }
    // Up to ten pixels are left, and done is 8 or more: eight of them at a
    // time from loads that end with them.
    if (width - done > 8) {
        CopyEightEndingLoad(source, destination, done);
        done += 8;
    }
    if (done < width) CopyEightEndingLoad(source, destination, width - 8);
    return width;
}

// For a byte permutation: byte k of sixteen 32-bit pixels from byte
// 3 (k / 4) + k % 4 of their 48 packed bytes (the unused bytes, k % 4 == 3,
// cleared by the permutation's mask).
constexpr std::array<uint8_t, 64> MakeSpread24To32() {
    std::array<uint8_t, 64> picks{};
    for (int k = 0; k < 64; ++k) {
        picks[k] = static_cast<uint8_t>(k % 4 == 3 ? 0 : 3 * (k / 4) + k % 4);
    }
    return picks;
}

constexpr std::array<uint8_t, 64> kSpread24To32 = MakeSpread24To32();

// For two-source byte permutations of 64 pixels from three 64-byte loads
// of their 192 packed bytes: group g (pixels 16 g to 16 g + 15) picks from
// the two loads that start at 64 (g - 1) bytes (the first two for g = 0
// and 1), an index of 64 or more naming the second.
constexpr std::array<std::array<uint8_t, 64>, 4> MakeSpread64Pixels() {
    std::array<std::array<uint8_t, 64>, 4> picks{};
    constexpr int kFirstLoad[4] = {0, 0, 64, 128};
    for (int group = 0; group < 4; ++group) {
        for (int k = 0; k < 64; ++k) {
            const int byte = 3 * (16 * group + k / 4) + k % 4 - kFirstLoad[group];
            picks[group][k] = static_cast<uint8_t>(k % 4 == 3 ? 0 : byte);
        }
    }
    return picks;
}

constexpr std::array<std::array<uint8_t, 64>, 4> kSpread64Pixels = MakeSpread64Pixels();

// Sixteen pixels a step, one byte permutation each, and the rest of the row
// by the same step under byte masks: the masked loads and stores touch no
// byte outside the row, so the whole row is done here.  Half the stores of
// the AVX2 loop, each a whole cache line where the row starts on one.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] int CopyPixels24To32Avx512(const uint8_t *source,
                                                                          uint8_t *destination,
                                                                          int width) {
    const __m512i spread = _mm512_loadu_si512(kSpread24To32.data());
    constexpr __mmask64 kColourBytes = 0x7777777777777777ull;  // the unused byte cleared
    int done = 0;
    for (; done + 16 <= width; done += 16) {
        const __m512i packed =
            _mm512_maskz_loadu_epi8(0xFFFFFFFFFFFFull, source + static_cast<ptrdiff_t>(done) * 3);
        _mm512_storeu_si512(destination + static_cast<ptrdiff_t>(done) * 4,
                            _mm512_maskz_permutexvar_epi8(kColourBytes, spread, packed));
    }
    const int left = width - done;
    if (left > 0) {
        const __mmask64 loaded = (__mmask64{1} << (3 * left)) - 1;
        const __mmask64 stored = (__mmask64{1} << (4 * left)) - 1;
        const __m512i packed =
            _mm512_maskz_loadu_epi8(loaded, source + static_cast<ptrdiff_t>(done) * 3);
        _mm512_mask_storeu_epi8(destination + static_cast<ptrdiff_t>(done) * 4, stored,
                                _mm512_maskz_permutexvar_epi8(kColourBytes, spread, packed));
    }
    return width;
}

[[gnu::target("ssse3")]] int CopyPixels32To24Ssse3(const uint8_t *source, uint8_t *destination,
                                                   int width) {
    int done = 0;
    for (; done + 4 <= width; done += 4, source += 16, destination += 12) {
        const __m128i spread = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source));
        Store12(destination, Pack32To24(spread));
    }
    return done;
}

[[gnu::target("ssse3")]] int OrPixels32To24Ssse3(const uint8_t *source, uint8_t *destination,
                                                 int width) {
    int done = 0;
    for (; done + 4 <= width; done += 4, source += 16, destination += 12) {
        const __m128i spread = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source));
        Store12(destination, _mm_or_si128(Load12(destination), Pack32To24(spread)));
    }
    return done;
}

[[gnu::target("avx2")]] inline __m256i Widen5(__m256i channel) {
    return _mm256_or_si256(_mm256_slli_epi32(channel, 3), _mm256_srli_epi32(channel, 2));
}

// 5-5-5 onto 32 bits, eight pixels a step: each widened into its own
// 32-bit lane, every channel's top bits repeated below it as
// WidenChannel5 does.
[[gnu::target("avx2")]] int CopyPixels16To32Avx2(const uint8_t *source, uint8_t *destination,
                                                 int width) {
    const __m256i five = _mm256_set1_epi32(31);
    int done = 0;
    for (; done + 8 <= width; done += 8) {
        const __m256i pixels = _mm256_cvtepu16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 2 * done)));
        const __m256i blue = _mm256_and_si256(pixels, five);
        const __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, 5), five);
        const __m256i red = _mm256_and_si256(_mm256_srli_epi32(pixels, 10), five);
        const __m256i colour = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(Widen5(red), 16),
                                                               _mm256_slli_epi32(Widen5(green), 8)),
                                               Widen5(blue));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + 4 * done), colour);
    }
    return done;
}

#endif

int CopyPixels24To32Vector(const uint8_t *source, uint8_t *destination, int width) {
#if defined(TORV_X86_VECTOR_LOOPS)
    if (UsingAvx512()) return CopyPixels24To32Avx512(source, destination, width);
    if (UsingAvx2()) {
        const int done = CopyPixels24To32Avx2(source, destination, width);
        if (done == width) return done;
        return done +
               CopyPixels24To32Ssse3(source + 3 * done, destination + 4 * done, width - done);
    }
    if (UsingSsse3()) return CopyPixels24To32Ssse3(source, destination, width);
#endif
    (void)source, (void)destination, (void)width;
    return 0;
}

int CopyPixels32To24Vector(const uint8_t *source, uint8_t *destination, int width) {
#if defined(TORV_X86_VECTOR_LOOPS)
    if (UsingSsse3()) return CopyPixels32To24Ssse3(source, destination, width);
#endif
    (void)source, (void)destination, (void)width;
    return 0;
}

int OrPixels32To24Vector(const uint8_t *source, uint8_t *destination, int width) {
#if defined(TORV_X86_VECTOR_LOOPS)
    if (UsingSsse3()) return OrPixels32To24Ssse3(source, destination, width);
#endif
    (void)source, (void)destination, (void)width;
    return 0;
}

// Byte-addressed pixel formats; the one-bit format is handled bit by bit.
template <int Bytes>
struct ByteFormat {
    static constexpr int kBytes = Bytes;

    static uint32_t Load(const uint8_t *p) {
        uint32_t value = 0;
        for (int i = 0; i < Bytes; ++i) value |= uint32_t{p[i]} << (8 * i);
        return value;
    }
};

using Indexed8 = ByteFormat<1>;
using Rgb555 = ByteFormat<2>;
using Rgb24 = ByteFormat<3>;
using Rgb32 = ByteFormat<4>;

// ---------------------------------------------------------------------------
// Equal formats: the source pixel is unchanged by conversion, so the
// operation runs on whole bytes.

template <int Bytes>
void CopyRowSameFormat(const RowContext &, const uint8_t *sourceRow, int sourceX,
                       uint8_t *destinationRow, int destinationX, int width) {
    std::memmove(destinationRow + static_cast<ptrdiff_t>(destinationX) * Bytes,
                 sourceRow + static_cast<ptrdiff_t>(sourceX) * Bytes,
                 static_cast<size_t>(width) * Bytes);
}

template <int Bytes>
void OrRowSameFormat(const RowContext &, const uint8_t *sourceRow, int sourceX,
                     uint8_t *destinationRow, int destinationX, int width) {
    const uint8_t *source = sourceRow + static_cast<ptrdiff_t>(sourceX) * Bytes;
    uint8_t *destination = destinationRow + static_cast<ptrdiff_t>(destinationX) * Bytes;
    const size_t count = static_cast<size_t>(width) * Bytes;
    for (size_t i = 0; i < count; ++i) destination[i] |= source[i];
}

// ---------------------------------------------------------------------------
// 32 and 24 bits: the unused byte is dropped going down and cleared going up.

void CopyRow32To24(const RowContext &, const uint8_t *sourceRow, int sourceX,
                   uint8_t *destinationRow, int destinationX, int width) {
    const uint8_t *source = sourceRow + static_cast<ptrdiff_t>(sourceX) * 4;
    uint8_t *destination = destinationRow + static_cast<ptrdiff_t>(destinationX) * 3;
    const int done = CopyPixels32To24Vector(source, destination, width);
    source += static_cast<ptrdiff_t>(done) * 4;
    destination += static_cast<ptrdiff_t>(done) * 3;
    for (int i = done; i < width; ++i, source += 4, destination += 3) {
        destination[0] = source[0];
        destination[1] = source[1];
        destination[2] = source[2];
    }
}

void OrRow32To24(const RowContext &, const uint8_t *sourceRow, int sourceX, uint8_t *destinationRow,
                 int destinationX, int width) {
    const uint8_t *source = sourceRow + static_cast<ptrdiff_t>(sourceX) * 4;
    uint8_t *destination = destinationRow + static_cast<ptrdiff_t>(destinationX) * 3;
    const int done = OrPixels32To24Vector(source, destination, width);
    source += static_cast<ptrdiff_t>(done) * 4;
    destination += static_cast<ptrdiff_t>(done) * 3;
    for (int i = done; i < width; ++i, source += 4, destination += 3) {
        destination[0] |= source[0];
        destination[1] |= source[1];
        destination[2] |= source[2];
    }
}

// Out of line, so that a row the widest kernel does whole costs the row
// loop no more than a call: inlined, the narrower kernels and the pixel
// loop made every row save and restore six registers.
[[gnu::noinline]] void CopyPixels24To32(const uint8_t *source, uint8_t *destination, int width) {
    const int done = CopyPixels24To32Vector(source, destination, width);
    source += static_cast<ptrdiff_t>(done) * 3;
    destination += static_cast<ptrdiff_t>(done) * 4;
    for (int i = done; i < width; ++i, source += 3, destination += 4) {
        destination[0] = source[0];
        destination[1] = source[1];
        destination[2] = source[2];
        destination[3] = 0;
    }
}

void CopyRow24To32(const RowContext &, const uint8_t *sourceRow, int sourceX,
                   uint8_t *destinationRow, int destinationX, int width) {
    const uint8_t *source = sourceRow + static_cast<ptrdiff_t>(sourceX) * 3;
    uint8_t *destination = destinationRow + static_cast<ptrdiff_t>(destinationX) * 4;
#if defined(TORV_X86_VECTOR_LOOPS)
    if (UsingAvx512()) {
        CopyPixels24To32Avx512(source, destination, width);
        return;
    }
#endif
    CopyPixels24To32(source, destination, width);
}

#if defined(TORV_X86_VECTOR_LOOPS)

// The whole block by the widest kernel: the permutation and the masks of the
// rows' end set up once for all rows, and no call per row, which in the
// window copy of a 128-pixel cell cost a row a fifth of its pixels' time.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void CopyBlock24To32Avx512(const BlitJob &job) {
    const __m512i spread = _mm512_loadu_si512(kSpread24To32.data());
    const __m512i spread0 = _mm512_loadu_si512(kSpread64Pixels[0].data());
    const __m512i spread1 = _mm512_loadu_si512(kSpread64Pixels[1].data());
    const __m512i spread2 = _mm512_loadu_si512(kSpread64Pixels[2].data());
    const __m512i spread3 = _mm512_loadu_si512(kSpread64Pixels[3].data());
    constexpr __mmask64 kColourBytes = 0x7777777777777777ull;  // the unused byte cleared
    const ptrdiff_t sixtyFours = job.width / 64;
    const ptrdiff_t whole = job.width % 64 / 16;
    const int left = job.width % 16;
    const __mmask64 loaded = (__mmask64{1} << (3 * left)) - 1;
    const __mmask64 stored = (__mmask64{1} << (4 * left)) - 1;
    for (int row = 0; row < job.height; ++row) {
        const uint8_t *source =
            job.source.Row(job.sourceY + row) + static_cast<ptrdiff_t>(job.sourceX) * 3;
        uint8_t *destination = job.destination.Row(job.destinationY + row) +
                               static_cast<ptrdiff_t>(job.destinationX) * 4;
        for (ptrdiff_t step = 0; step < sixtyFours; ++step, source += 192, destination += 256) {
            const __m512i first = _mm512_loadu_si512(source);
            const __m512i second = _mm512_loadu_si512(source + 64);
            const __m512i third = _mm512_loadu_si512(source + 128);
            _mm512_storeu_si512(destination,
                                _mm512_maskz_permutexvar_epi8(kColourBytes, spread0, first));
            _mm512_storeu_si512(destination + 64, _mm512_maskz_permutex2var_epi8(
                                                      kColourBytes, first, spread1, second));
            _mm512_storeu_si512(destination + 128, _mm512_maskz_permutex2var_epi8(
                                                       kColourBytes, second, spread2, third));
            _mm512_storeu_si512(destination + 192,
                                _mm512_maskz_permutexvar_epi8(kColourBytes, spread3, third));
        }
        for (ptrdiff_t step = 0; step < whole; ++step, source += 48, destination += 64) {
            const __m512i packed = _mm512_maskz_loadu_epi8(0xFFFFFFFFFFFFull, source);
            _mm512_storeu_si512(destination,
                                _mm512_maskz_permutexvar_epi8(kColourBytes, spread, packed));
        }
        if (left > 0) {
            const __m512i packed = _mm512_maskz_loadu_epi8(loaded, source);
            _mm512_mask_storeu_epi8(destination, stored,
                                    _mm512_maskz_permutexvar_epi8(kColourBytes, spread, packed));
        }
    }
}

#endif

void CopyBlock24To32(const BlitJob &job) {
#if defined(TORV_X86_VECTOR_LOOPS)
    if (UsingAvx512()) {
        CopyBlock24To32Avx512(job);
        return;
    }
#endif
    BlitRows(job, CopyRow24To32);
}

// ---------------------------------------------------------------------------
// 8 and 16 bits onto a 32-bit window: each pixel through its colour, the
// unused byte clear; indices by the source's table, 5-5-5 widened.

void CopyRow8To32(const RowContext &context, const uint8_t *sourceRow, int sourceX,
                  uint8_t *destinationRow, int destinationX, int width) {
    const uint8_t *source = sourceRow + sourceX;
    uint8_t *destination = destinationRow + static_cast<ptrdiff_t>(destinationX) * 4;
    for (int i = 0; i < width; ++i, destination += 4) {
        const Rgb colour = context.colourOfIndex[source[i]];
        std::memcpy(destination, &colour, 4);
    }
}

void CopyRow16To32(const RowContext &, const uint8_t *sourceRow, int sourceX,
                   uint8_t *destinationRow, int destinationX, int width) {
    const uint8_t *source = sourceRow + static_cast<ptrdiff_t>(sourceX) * 2;
    uint8_t *destination = destinationRow + static_cast<ptrdiff_t>(destinationX) * 4;
    int i = 0;
#if defined(TORV_X86_VECTOR_LOOPS)
    if (UsingAvx2()) i = CopyPixels16To32Avx2(source, destination, width);
#endif
    source += static_cast<ptrdiff_t>(i) * 2;
    destination += static_cast<ptrdiff_t>(i) * 4;
    for (; i < width; ++i, source += 2, destination += 4) {
        const Rgb colour = RgbFrom555(Rgb555::Load(source));
        std::memcpy(destination, &colour, 4);
    }
}

// ---------------------------------------------------------------------------
// A one-bit mask ANDed onto colour: a 0 bit clears the pixel, a 1 bit keeps
// its meaningful bits (all of them at 8 and 24 bits; at 16 and 32 the unused
// bit or byte is cleared, as ANDing with "all meaningful bits set" does).

template <class Format>
constexpr void KeepMeaningfulBits(uint8_t *pixel) {
    if constexpr (Format::kBytes == 2) pixel[1] &= 0x7F;
    if constexpr (Format::kBytes == 4) pixel[3] = 0;
}

// For every mask byte, the bytes to AND onto the eight pixels it covers:
// each pixel's meaningful bits under a 1 bit (its most significant first),
// nothing under a 0 bit.  6 KB at 24 bits, which a sprite's mixed edge bytes
// index instead of going bit by bit.
template <class Format>
using MaskExpansion = std::array<std::array<uint8_t, 8 * Format::kBytes>, 256>;

template <class Format>
constexpr MaskExpansion<Format> MakeMaskExpansion() {
    MaskExpansion<Format> table{};
    for (int mask = 0; mask < 256; ++mask) {
        for (int pixel = 0; pixel < 8; ++pixel) {
            if (((mask >> (7 - pixel)) & 1) == 0) continue;
            uint8_t *bytes = table[mask].data() + pixel * Format::kBytes;
            for (int i = 0; i < Format::kBytes; ++i) bytes[i] = 0xFF;
            KeepMeaningfulBits<Format>(bytes);
        }
    }
    return table;
}

template <class Format>
constexpr MaskExpansion<Format> kMaskExpansion = MakeMaskExpansion<Format>();

// The eight mask bits from bit `bit` of the row on, lined up as one byte;
// all eight lie inside the block, so the second byte is read only when they
// reach into it.
inline uint8_t MaskByteAt(const uint8_t *row, int64_t bit) {
    const uint8_t *first = row + (bit >> 3);
    const int offset = static_cast<int>(bit & 7);
    if (offset == 0) return *first;
    return static_cast<uint8_t>((first[0] << offset) | (first[1] >> (8 - offset)));
}

template <class Format>
void AndMonoOnto(const RowContext &, const uint8_t *sourceRow, int sourceX, uint8_t *destinationRow,
                 int destinationX, int width) {
    constexpr int kBytes = Format::kBytes;
    constexpr int kGroupBytes = 8 * kBytes;
    uint8_t *destination = destinationRow + static_cast<ptrdiff_t>(destinationX) * kBytes;
    int done = 0;
    // Eight pixels a step, by their mask byte: masks are mostly whole runs
    // of opaque (0x00) or transparent (0xFF) pixels.
    for (; done + 8 <= width; done += 8, destination += kGroupBytes) {
        const uint8_t mask = MaskByteAt(sourceRow, int64_t{sourceX} + done);
        if (mask == 0x00) {
            std::memset(destination, 0, kGroupBytes);
        } else if (mask != 0xFF || kBytes == 2 || kBytes == 4) {
            const uint8_t *keep = kMaskExpansion<Format>[mask].data();
            for (int i = 0; i < kGroupBytes; ++i) destination[i] &= keep[i];
        }
    }
    for (; done < width; ++done, destination += kBytes) {
        const int64_t bit = int64_t{sourceX} + done;
        if ((sourceRow[bit >> 3] >> (7 - (bit & 7))) & 1) {
            KeepMeaningfulBits<Format>(destination);
        } else {
            std::memset(destination, 0, kBytes);
        }
    }
}

// ---------------------------------------------------------------------------
// Colour into one bit: 1 where the whole stored source value is the
// background colour as the source stores it (inverted for NOTSRCCOPY).

template <class Format>
bool IsBackgroundPixel(const RowContext &context, const uint8_t *pixel) {
    return Format::Load(pixel) == context.sourceKeyPixel;
}

template <class Format, bool Inverted>
void ColourToMono(const RowContext &context, const uint8_t *sourceRow, int sourceX,
                  uint8_t *destinationRow, int destinationX, int width) {
    const uint8_t *source = sourceRow + static_cast<ptrdiff_t>(sourceX) * Format::kBytes;
    uint8_t *out = destinationRow + (destinationX >> 3);
    int bit = 7 - (destinationX & 7);
    uint8_t byte = *out;
    for (int i = 0; i < width; ++i, source += Format::kBytes) {
        const bool set = IsBackgroundPixel<Format>(context, source) != Inverted;
        const auto bitMask = static_cast<uint8_t>(1u << bit);
        byte = set ? (byte | bitMask) : (byte & ~bitMask);
        if (--bit < 0) {
            *out++ = byte;
            bit = 7;
            if (i + 1 < width) byte = *out;
        }
    }
    if (bit != 7) *out = byte;
}

// ---------------------------------------------------------------------------
// One bit onto one bit: eight source bits are lined up with each destination
// byte and combined by the operation under the mask of the bits in the run.

template <RasterOp Op>
void MonoOntoMono(const RowContext &, const uint8_t *sourceRow, int sourceX,
                  uint8_t *destinationRow, int destinationX, int width) {
    const int64_t shift = int64_t{sourceX} - destinationX;
    const int64_t firstSourceByte = sourceX >> 3;
    const int64_t lastSourceByte = (int64_t{sourceX} + width - 1) >> 3;
    const auto sourceByte = [&](int64_t index) -> uint32_t {
        return index >= firstSourceByte && index <= lastSourceByte ? sourceRow[index] : 0u;
    };
    const int64_t end = int64_t{destinationX} + width;
    for (int64_t byteIndex = destinationX >> 3; byteIndex <= (end - 1) >> 3; ++byteIndex) {
        const int64_t byteStart = byteIndex * 8;
        const int64_t low = std::max<int64_t>(destinationX, byteStart) - byteStart;
        const int64_t high = std::min<int64_t>(end, byteStart + 8) - byteStart;
        const auto runMask = static_cast<uint8_t>((0xFFu >> low) & (0xFFu << (8 - high)));
        const int64_t sourceBit = byteStart + shift;
        const int64_t sourceIndex = sourceBit >= 0 ? sourceBit / 8 : (sourceBit - 7) / 8;
        const auto offset = static_cast<int>(sourceBit - sourceIndex * 8);
        const uint32_t pair = (sourceByte(sourceIndex) << 8) | sourceByte(sourceIndex + 1);
        const auto source = static_cast<uint8_t>((pair << offset) >> 8);
        uint8_t &destination = destinationRow[byteIndex];
        const auto result =
            static_cast<uint8_t>(ApplyRasterOp(Op, source, destination, 0xFFu) & 0xFFu);
        destination = static_cast<uint8_t>((destination & ~runMask) | (result & runMask));
    }
}

using Op = RasterOp;

// Each row: operation, source bits, destination bits, loop; and the transfer
// of the sprite engine that it serves.
constexpr FastPath kFastPaths[] = {
    // Sprites of a 32-bit surface into its 24-bit buffers: D = S, D = S | D.
    {Op::Copy, 32, 24, CopyRow32To24, "copy_32_24"},
    {Op::Or, 32, 24, OrRow32To24, "or_32_24"},
    // A back buffer onto a 32-bit window: D = S, unused byte cleared (a cell
    // of the window copy in one call).
    {Op::Copy, 24, 32, CopyRow24To32, "copy_24_32", CopyBlock24To32},
    {Op::Copy, 16, 32, CopyRow16To32, "copy_16_32"},
    {Op::Copy, 8, 32, CopyRow8To32, "copy_8_32"},
    // The mask pass of a masked blit at each depth: D = mask ? D : 0.
    {Op::And, 1, 8, AndMonoOnto<Indexed8>, "and_mono_onto_8"},
    {Op::And, 1, 16, AndMonoOnto<Rgb555>, "and_mono_onto_16"},
    {Op::And, 1, 24, AndMonoOnto<Rgb24>, "and_mono_onto_24"},
    {Op::And, 1, 32, AndMonoOnto<Rgb32>, "and_mono_onto_32"},
    // Tiles, scrolling and unmasked sprites within one depth: D = S.
    {Op::Copy, 8, 8, CopyRowSameFormat<1>, "copy_8_8"},  // equal colour tables only
    {Op::Copy, 16, 16, CopyRowSameFormat<2>, "copy_16_16"},
    {Op::Copy, 24, 24, CopyRowSameFormat<3>, "copy_24_24"},
    {Op::Copy, 32, 32, CopyRowSameFormat<4>, "copy_32_32"},
    // The colour pass of a masked blit within one depth: D = S | D.
    {Op::Or, 8, 8, OrRowSameFormat<1>, "or_8_8"},  // equal colour tables only
    {Op::Or, 16, 16, OrRowSameFormat<2>, "or_16_16"},
    {Op::Or, 24, 24, OrRowSameFormat<3>, "or_24_24"},
    {Op::Or, 32, 32, OrRowSameFormat<4>, "or_32_32"},
    // Making a picture's mask: D = (S == white), and its inverse D = (S != white).
    {Op::Copy, 8, 1, ColourToMono<Indexed8, false>, "mask_of_8"},
    {Op::InvertedCopy, 8, 1, ColourToMono<Indexed8, true>, "inverse_mask_of_8"},
    {Op::Copy, 16, 1, ColourToMono<Rgb555, false>, "mask_of_16"},
    {Op::InvertedCopy, 16, 1, ColourToMono<Rgb555, true>, "inverse_mask_of_16"},
    {Op::Copy, 24, 1, ColourToMono<Rgb24, false>, "mask_of_24"},
    {Op::InvertedCopy, 24, 1, ColourToMono<Rgb24, true>, "inverse_mask_of_24"},
    {Op::Copy, 32, 1, ColourToMono<Rgb32, false>, "mask_of_32"},
    {Op::InvertedCopy, 32, 1, ColourToMono<Rgb32, true>, "inverse_mask_of_32"},
    // Masks onto masks, bit for bit: D = S, ~S, S & D, S | D.
    {Op::Copy, 1, 1, MonoOntoMono<Op::Copy>, "copy_mono_mono"},
    {Op::InvertedCopy, 1, 1, MonoOntoMono<Op::InvertedCopy>, "invert_mono_mono"},
    {Op::And, 1, 1, MonoOntoMono<Op::And>, "and_mono_mono"},
    {Op::Or, 1, 1, MonoOntoMono<Op::Or>, "or_mono_mono"},
};

}  // namespace

std::span<const FastPath> FastPaths() {
    return kFastPaths;
}

}  // namespace torv::platform
