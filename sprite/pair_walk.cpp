#include "sprite/pair_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "platform/vector_width.h"

#if defined(TORV_X86_VECTOR_LOOPS)
#include <immintrin.h>
#endif

#include "sprite/collision.h"
#include "sprite/host_coordinates.h"
#include "sprite/offscreen_bitmap.h"
#include "sprite/rect_grid.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "sprite/surface_guard.h"

namespace kestrune {

namespace {

SpriteData *SpriteAt(const PairWalkInput &input, uint32_t index) {
    return static_cast<SpriteData *>(input.sprites[index]);
}

// Equal groups keep sprites apart only when the group is not negative: a
// negative group collides with everything, itself included.
bool GroupsMayCollide(int32_t a, int32_t b) {
    return !(a >= 0 && b >= 0 && a == b);
}

// What happened to a pair, for the walk that tested it.
enum class PairOutcome {
    Next,      // go on with the next pair of the row
    EndRow,    // the first sprite was closed or lost its picture
    EndCheck,  // the surface is closing
};

// One pair exactly as the plain walk tests it; `raised` is set when the
// program's handler ran.
PairOutcome TestPair(const PairWalkInput &input, SpriteData *a, int32_t groupA, SpriteData *b,
                     bool *raised) {
    if (b->bitmap == nullptr || !GroupsMayCollide(groupA, b->group)) return PairOutcome::Next;
    if (!SpritesCollide(a, b)) return PairOutcome::Next;
    *raised = true;
    input.raise(input.surface->control, a->self, b->self);
    if (SurfaceClosing(input.surface)) return PairOutcome::EndCheck;
    if (a->bitmap == nullptr) return PairOutcome::EndRow;
    return PairOutcome::Next;
}

// ---- The fast walk ----------------------------------------------------------------

// What the grid saw of the sprites: their positions (x in the low half of
// a word, y in the high) and bitmaps, in two arrays, so that a scan
// compares four of each with one load.  A bitmap's size goes with its
// pointer as long as no bitmap has been destroyed since (BitmapsDestroyed),
// which the walk checks for as well.
struct Records {
    std::vector<int64_t> positions;
    std::vector<const OffscreenBitmap *> bitmaps;
};

int64_t PositionOf(const void *sprite) {
    int64_t position;
    std::memcpy(&position, &static_cast<const SpriteData *>(sprite)->x, sizeof position);
    return position;
}

bool MatchesRecord(const SpriteData *sprite, const Records &records, uint32_t k) {
    return PositionOf(sprite) == records.positions[k] && sprite->bitmap == records.bitmaps[k];
}

// The rectangle of SpritesCollide as the grid holds it, its position taken
// modulo 65,536: false when it does not fit the grid's 16-bit coordinates
// (an edge past 32,767) or is empty in some direction; a sprite without a
// bitmap has an empty one.  Between rectangles that fit, the overlaps are
// those of CollisionBlockOf: neither passes the seam at 32,767.
bool EdgeRectOf(const SpriteData *sprite, EdgeRect *out) {
    if (sprite->bitmap == nullptr) {
        const auto left = static_cast<int16_t>(sprite->x);
        const auto top = static_cast<int16_t>(sprite->y);
        *out = {left, top, left, top};
        return true;
    }
    const int32_t left = static_cast<int16_t>(sprite->x);
    const int32_t top = static_cast<int16_t>(sprite->y);
    const int32_t right = left + static_cast<int16_t>(sprite->bitmap->width);
    const int32_t bottom = top + static_cast<int16_t>(sprite->bitmap->height);
    if (right > INT16_MAX || bottom > INT16_MAX) return false;
    *out = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
            static_cast<int16_t>(bottom)};
    return !IsOddEdgeRect(*out);
}

// What the grid and the scans hold for a sprite: its EdgeRectOf where it
// fits, else, for a sprite whose rectangle runs past 32,767 (one standing
// on the seam of the 16-bit ring), the whole 16-bit line in the direction
// it runs past: each of its partners lies somewhere on that line, so the
// rectangle overlaps every one of them, and the exact test decides.  One
// such sprite in a scene scrolled there must not send every pair of the
// check to the plain walk.  False only for a rectangle that is empty in
// some direction.
bool GridRectOf(const SpriteData *sprite, EdgeRect *out) {
    if (EdgeRectOf(sprite, out)) return true;
    if (sprite->bitmap == nullptr) return false;
    const auto width = static_cast<int16_t>(sprite->bitmap->width);
    const auto height = static_cast<int16_t>(sprite->bitmap->height);
    if (width <= 0 || height <= 0) return false;
    const int32_t left = static_cast<int16_t>(sprite->x);
    const int32_t top = static_cast<int16_t>(sprite->y);
    const bool pastRight = left + width > INT16_MAX;
    const bool pastBottom = top + height > INT16_MAX;
    *out = {static_cast<int16_t>(pastRight ? INT16_MIN : left),
            static_cast<int16_t>(pastBottom ? INT16_MIN : top),
            static_cast<int16_t>(pastRight ? INT16_MAX : left + width),
            static_cast<int16_t>(pastBottom ? INT16_MAX : top + height)};
    return true;
}

// Up to this many sprites, a row's candidates come from a scan of every
// recorded rectangle below it, eight at a time, rather than from the grid:
// at a hundred sprites the check then runs a third fewer instructions than
// building the grid and searching it for every row.  The scans grow with
// the square of the count, the grid with the count.
constexpr uint32_t kScanRowsUpTo = 256;

// Only the AVX2 walk scans: the scan one rectangle at a time costs more
// than the grid.
bool ScanRowsFor(bool vectorScan, uint32_t count) {
    return vectorScan && count <= kScanRowsUpTo;
}

#if defined(TORV_X86_VECTOR_LOOPS)
static_assert(sizeof(EdgeRect) == 8);

// The words right, bottom, left and top of `rect`, in every 64-bit lane:
// against these, a rectangle's words left, top, right and bottom are clear
// of it when left > rect.right or top > rect.bottom (the first two), or
// right < rect.left or bottom < rect.top (the last two).
[[gnu::target("avx2")]] inline __m256i BeyondOf(const EdgeRect &rect) {
    return _mm256_set1_epi64x(
        static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint16_t>(rect.right)) |
                             static_cast<uint64_t>(static_cast<uint16_t>(rect.bottom)) << 16 |
                             static_cast<uint64_t>(static_cast<uint16_t>(rect.left)) << 32 |
                             static_cast<uint64_t>(static_cast<uint16_t>(rect.top)) << 48));
}

// Bit k set when rectangle first + k (of four) is not clear of the one
// `beyond` was made from: every rectangle that overlaps it, and some that
// only touch it.
[[gnu::target("avx2")]] inline unsigned NotClearOfFour(const EdgeRect *rects, uint32_t first,
                                                       __m256i beyond) {
    const __m256i rect = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rects + first));
    const __m256i clearWords = _mm256_blend_epi16(_mm256_cmpgt_epi16(rect, beyond),
                                                  _mm256_cmpgt_epi16(beyond, rect), 0xCC);
    const __m256i notClear = _mm256_cmpeq_epi64(clearWords, _mm256_setzero_si256());
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(notClear)));
}

// What the grid answers for row i, in the walk's order: the indexed
// sprites below i whose recorded rectangles overlap i's, later ones first.
// The lanes not clear are confirmed by EdgeRectsOverlap, the grid's own test.
[[gnu::target("avx2")]] void ScanRowCandidatesAvx2(const EdgeRect *rects, const uint8_t *indexed,
                                                   uint32_t i, std::vector<uint32_t> *candidates) {
    const EdgeRect rectA = rects[i];
    const __m256i beyond = BeyondOf(rectA);
    const auto take = [&](uint32_t first, unsigned lanes) {
        while (lanes != 0) {
            const int lane = 31 - __builtin_clz(lanes);
            const uint32_t at = first + static_cast<uint32_t>(lane);
            if (indexed[at] && EdgeRectsOverlap(rectA, rects[at])) candidates->push_back(at);
            lanes &= ~(1u << lane);
        }
    };
    uint32_t j = i;
    // Eight a step, with one branch for all of them: most rectangles of a
    // row are clear of i's.
    for (; j >= 8; j -= 8) {
        const unsigned lanes =
            NotClearOfFour(rects, j - 8, beyond) | NotClearOfFour(rects, j - 4, beyond) << 4;
        if (lanes != 0) take(j - 8, lanes);
    }
    if (j >= 4) {
        take(j - 4, NotClearOfFour(rects, j - 4, beyond));
        j -= 4;
    }
    for (; j > 0; --j) {
        if (indexed[j - 1] && EdgeRectsOverlap(rectA, rects[j - 1])) candidates->push_back(j - 1);
    }
}
#endif

class FastWalk {
  public:
    // `vectorScan`: with AVX2, the pairs between a row's candidates are
    // scanned eight at a time, and up to kScanRowsUpTo sprites the candidates
    // come from a scan of the recorded rectangles instead of the grid; else
    // the grid, and one pair at a time.
    FastWalk(const PairWalkInput &input, bool vectorScan)
        : input_(input), vectorScan_(vectorScan) {}

    // False, before any pair is tested, when no grid can be had; the
    // caller then walks plainly.
    bool Run();

  private:
    // Records sprites 0 to count - 1 as they are now and indexes their
    // rectangles.  False without memory, or when a sprite's rectangle is
    // empty in some direction although it has a bitmap.
    bool Build(uint32_t count);
    // Into candidates_: the sprites below i whose recorded rectangles
    // overlap its own, in the walk's order, later sprites first.  Asked
    // row by row, as the walk reaches a row it trusts the grid for: once a
    // handler has run in every row, as when sprites touch everywhere, most
    // rows never are.
    void FindCandidates(uint32_t i);
    // The row of sprite i from the grid; false once the check must end.
    // Leaves *untrustedFrom at the index from which the row's remaining
    // pairs must be tested one by one (0 when none remain).
    bool WalkTrustedRow(uint32_t i, SpriteData *a, int32_t groupA, uint32_t *untrustedFrom,
                        bool *raised);
    // Pairs (i, j) for j from `from` - 1 down to 0, each tested; notes in
    // *allMatch whether every sprite read after the row's last event still
    // matched its record.  False once the check must end.
    bool WalkPlainRow(SpriteData *a, int32_t groupA, uint32_t from, bool *raised, bool *allMatch);

    const PairWalkInput &input_;
    bool vectorScan_;
    // True when the rows' candidates are found by comparing every recorded
    // rectangle below the row (ScanRowCandidates) rather than by the grid.
    bool scanRows_ = false;
    Records records_;
    uint64_t bitmapsDestroyedAtBuild_ = 0;
    uint64_t bitmapChangesAtBuild_ = 0;
    std::vector<uint32_t> candidates_;  // of one row; room for every sprite
    std::vector<EdgeRect> rects_;
    std::vector<uint8_t> indexed_;
    std::vector<uint8_t> gridIndexed_;  // indexed_, less the sprites on the seam
    std::vector<uint32_t> straddling_;  // the sprites on the seam, in order
    RectGrid grid_;
};

bool FastWalk::Build(uint32_t count) {
    try {
        records_.positions.resize(count);
        records_.bitmaps.resize(count);
        rects_.resize(count);
        indexed_.resize(count);
        gridIndexed_.resize(count);
        candidates_.clear();
        candidates_.reserve(count);  // so that no row's search allocates
        straddling_.clear();
        bitmapsDestroyedAtBuild_ = BitmapsDestroyed();
        bitmapChangesAtBuild_ = SpriteBitmapChanges();
        for (uint32_t k = 0; k < count; ++k) {
            const SpriteData *sprite = SpriteAt(input_, k);
            records_.positions[k] = PositionOf(sprite);
            records_.bitmaps[k] = sprite->bitmap;
            indexed_[k] = records_.bitmaps[k] != nullptr ? 1 : 0;
            const bool fits = EdgeRectOf(sprite, &rects_[k]);
            gridIndexed_[k] = fits ? indexed_[k] : 0;
            if (fits || !indexed_[k]) continue;
            if (!GridRectOf(sprite, &rects_[k])) return false;
            straddling_.push_back(k);
        }
        scanRows_ = ScanRowsFor(vectorScan_, count);
        // A rectangle as long as the whole line would lie in a whole row or
        // column of cells and make the cells coarse: the grid holds the
        // others, and each row asks the few such sprites itself.
        if (!scanRows_ && !grid_.Build(rects_, gridIndexed_)) return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void FastWalk::FindCandidates(uint32_t i) {
    candidates_.clear();
    if (!indexed_[i]) return;
#if defined(TORV_X86_VECTOR_LOOPS)
    if (scanRows_) {
        ScanRowCandidatesAvx2(rects_.data(), indexed_.data(), i, &candidates_);
        return;
    }
#endif
    grid_.ForEachOverlapping(rects_[i], [&](uint32_t other) {
        if (other < i) candidates_.push_back(other);
    });
    for (const uint32_t other : straddling_) {
        if (other >= i) break;
        if (EdgeRectsOverlap(rects_[i], rects_[other])) candidates_.push_back(other);
    }
    std::sort(candidates_.begin(), candidates_.end(), [](uint32_t p, uint32_t q) { return p > q; });
}

bool FastWalk::WalkTrustedRow(uint32_t i, SpriteData *a, int32_t groupA, uint32_t *untrustedFrom,
                              bool *raised) {
    *untrustedFrom = 0;
    FindCandidates(i);
    for (const uint32_t j : candidates_) {
        bool raisedHere = false;
        const PairOutcome outcome = TestPair(input_, a, groupA, SpriteAt(input_, j), &raisedHere);
        if (outcome == PairOutcome::EndCheck) return false;
        if (raisedHere) {
            // The program ran: what the grid says about the rest of the
            // row may no longer hold.
            *raised = true;
            *untrustedFrom = outcome == PairOutcome::EndRow ? 0 : j;
            return true;
        }
    }
    return true;
}

// How many sprites ahead of the one read the scan asks for: the sprites'
// data lies wherever the host put each instance, and a row reads hundreds.
constexpr uint32_t kReadAhead = 16;

// The pairs of a row, from j = from - 1 down to 0, up to the first that
// must be tested: one whose sprite no longer matches its record, or whose
// recorded rectangle may collide with `rectA`.  Answers that pair's j + 1,
// or 0 when none is left; *matched is cleared when a sprite read did not
// match.  No program code runs here, and out of line the loop has every
// register to itself: inlined into the walk it spilled half its values.
[[gnu::noinline]] uint32_t NextPairToTestScalar(void *const *sprites, const Records &records,
                                                const EdgeRect *rects, const EdgeRect &rectA,
                                                uint32_t from, bool *matched) {
    bool allSame = true;
    uint32_t j = from;
    for (; j > 0; --j) {
        if (j > kReadAhead) __builtin_prefetch(sprites[j - 1 - kReadAhead]);
        const auto *b = static_cast<const SpriteData *>(sprites[j - 1]);
        // Without a branch: nearly every sprite matches its record.
        const uint64_t differs = static_cast<uint64_t>(PositionOf(b) ^ records.positions[j - 1]) |
                                 (reinterpret_cast<uintptr_t>(b->bitmap) ^
                                  reinterpret_cast<uintptr_t>(records.bitmaps[j - 1]));
        const bool same = differs == 0;
        allSame &= same;
        if (!same || EdgeRectsMayCollide(rectA, rects[j - 1])) break;
    }
    if (!allSame) *matched = false;
    return j;
}

#if defined(TORV_X86_VECTOR_LOOPS)
// The same scan by steps of four sprites: each sprite's position (and its
// bitmap, once any sprite's has been written since the records were taken)
// read from wherever its data lies, by four plain loads, which this
// processor runs faster than one gather; compared with the four records at
// once, and the four recorded rectangles tested against `rectA` in 16-bit
// lanes.  A step stops at its highest sprite that differs from its record
// or whose rectangle is not clear of `rectA`; the exact test of
// RectanglesMayCollide then decides, as rectangles that only meet on an
// edge are not clear of each other but cannot collide.
static_assert(offsetof(SpriteData, y) == offsetof(SpriteData, x) + 4);
static_assert(sizeof(EdgeRect) == 8);

// A bitmap's address as a 64-bit lane, on 32-bit targets widened with zeros.
inline long long BitmapOf(const void *sprite) {
    return static_cast<long long>(
        reinterpret_cast<uintptr_t>(static_cast<const SpriteData *>(sprite)->bitmap));
}

// Four recorded bitmaps from `first`, as BitmapOf widens them.
[[gnu::target("avx2")]] inline __m256i RecordedBitmaps(const Records &records, uint32_t first) {
    const auto *at = records.bitmaps.data() + first;
    if constexpr (sizeof(void *) == 8) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    } else {
        return _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
    }
}

// Of four sprites from `first`: bit k of `differing` set when sprite
// first + k differs from its record, of `notClear` when its recorded
// rectangle is not clear of the one `beyond` was made from.
struct FourLanes {
    unsigned differing;
    unsigned notClear;
};

[[gnu::target("avx2")]] inline FourLanes ScanFour(void *const *sprites, const Records &records,
                                                  const EdgeRect *rects, __m256i beyond,
                                                  uint32_t first, bool compareBitmaps) {
    const __m256i positions =
        _mm256_setr_epi64x(PositionOf(sprites[first]), PositionOf(sprites[first + 1]),
                           PositionOf(sprites[first + 2]), PositionOf(sprites[first + 3]));
    const __m256i recordedPositions =
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(records.positions.data() + first));
    __m256i same = _mm256_cmpeq_epi64(positions, recordedPositions);
    if (compareBitmaps) {
        const __m256i bitmaps =
            _mm256_setr_epi64x(BitmapOf(sprites[first]), BitmapOf(sprites[first + 1]),
                               BitmapOf(sprites[first + 2]), BitmapOf(sprites[first + 3]));
        const __m256i recordedBitmaps = RecordedBitmaps(records, first);
        same = _mm256_and_si256(same, _mm256_cmpeq_epi64(bitmaps, recordedBitmaps));
    }
    const __m256i rect = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rects + first));
    const __m256i clearWords = _mm256_blend_epi16(_mm256_cmpgt_epi16(rect, beyond),
                                                  _mm256_cmpgt_epi16(beyond, rect), 0xCC);
    const __m256i notClear = _mm256_cmpeq_epi64(clearWords, _mm256_setzero_si256());
    const auto sameLanes = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same)));
    return {~sameLanes & 0xFu,
            static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(notClear)))};
}

// The pair to test among the lanes of a step from `first`, highest lane
// first, as j + 1; 0 when every stop was a rectangle only touching rectA.
inline uint32_t FirstStop(const EdgeRect *rects, const EdgeRect &rectA, uint32_t first,
                          unsigned differing, unsigned stops, bool *matched) {
    while (stops != 0) {
        const int lane = 31 - __builtin_clz(stops);
        const uint32_t at = first + static_cast<uint32_t>(lane);
        const bool differs = ((differing >> lane) & 1u) != 0;
        if (differs || EdgeRectsMayCollide(rectA, rects[at])) {
            // Every lane above this one matched: it was no stop, or a
            // rectangle only touching.
            if (differs) *matched = false;
            return at + 1;
        }
        stops &= ~(1u << lane);
    }
    return 0;
}

[[gnu::target("avx2")]] uint32_t NextPairToTestAvx2(void *const *sprites, const Records &records,
                                                    const EdgeRect *rects, const EdgeRect &rectA,
                                                    uint32_t from, bool compareBitmaps,
                                                    bool *matched) {
    // Per sprite, the rectangle's words left, top, right, bottom are clear
    // of rectA when left > rectA.right or top > rectA.bottom (the first two
    // against these words of `beyond`), or right < rectA.left or bottom <
    // rectA.top (the last two).
    const __m256i beyond = _mm256_set1_epi64x(
        static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint16_t>(rectA.right)) |
                             static_cast<uint64_t>(static_cast<uint16_t>(rectA.bottom)) << 16 |
                             static_cast<uint64_t>(static_cast<uint16_t>(rectA.left)) << 32 |
                             static_cast<uint64_t>(static_cast<uint16_t>(rectA.top)) << 48));
    uint32_t j = from;
    // Eight sprites a step, with one branch for all of them: nearly every
    // step of a row stops nowhere.
    while (j >= 8) {
        const uint32_t first = j - 8;  // lanes 0 to 7: sprites first to j - 1
        const FourLanes low = ScanFour(sprites, records, rects, beyond, first, compareBitmaps);
        const FourLanes high = ScanFour(sprites, records, rects, beyond, first + 4, compareBitmaps);
        const unsigned differing = low.differing | high.differing << 4;
        const unsigned stops = differing | low.notClear | high.notClear << 4;
        if (stops != 0) {
            const uint32_t stop = FirstStop(rects, rectA, first, differing, stops, matched);
            if (stop != 0) return stop;
        }
        j = first;
    }
    if (j >= 4) {
        const uint32_t first = j - 4;
        const FourLanes lanes = ScanFour(sprites, records, rects, beyond, first, compareBitmaps);
        const unsigned stops = lanes.differing | lanes.notClear;
        if (stops != 0) {
            const uint32_t stop = FirstStop(rects, rectA, first, lanes.differing, stops, matched);
            if (stop != 0) return stop;
        }
        j = first;
    }
    return NextPairToTestScalar(sprites, records, rects, rectA, j, matched);
}
#endif

// `compareBitmaps` false: no sprite's bitmap has been written since the
// records were taken (SpriteBitmapChanges), so positions alone can differ.
uint32_t NextPairToTest(bool vectorScan, void *const *sprites, const Records &records,
                        const EdgeRect *rects, const EdgeRect &rectA, uint32_t from,
                        bool compareBitmaps, bool *matched) {
#if defined(TORV_X86_VECTOR_LOOPS)
    if (vectorScan) {
        return NextPairToTestAvx2(sprites, records, rects, rectA, from, compareBitmaps, matched);
    }
#else
    (void)vectorScan, (void)compareBitmaps;
#endif
    return NextPairToTestScalar(sprites, records, rects, rectA, from, matched);
}

bool FastWalk::WalkPlainRow(SpriteData *a, int32_t groupA, uint32_t from, bool *raised,
                            bool *allMatch) {
    // Copied into locals: the handler may change anything in memory, so
    // the compiler would otherwise read these again for every pair.
    void *const *sprites = input_.sprites;
    const EdgeRect *rects = rects_.data();
    bool matched = BitmapsDestroyed() == bitmapsDestroyedAtBuild_;
    // The scan compares recorded rectangles with a's in the grid's 16-bit
    // coordinates; while a reaches beyond them, every pair is tested.
    EdgeRect rectA;
    bool scanning = EdgeRectOf(a, &rectA);
    CollisionBlock block;
    for (uint32_t j = from; j > 0; --j) {
        SpriteData *b = nullptr;
        if (scanning) {
            // Most pairs of a row lie apart: SpritesCollide's own rectangle
            // test, made first on the recorded rectangle (empty without a
            // bitmap), answers them without the call.
            j = NextPairToTest(vectorScan_, sprites, records_, rects, rectA, j,
                               SpriteBitmapChanges() != bitmapChangesAtBuild_, &matched);
            if (j == 0) break;
            b = static_cast<SpriteData *>(sprites[j - 1]);
            if (!MatchesRecord(b, records_, j - 1) && !CollisionBlockOf(a, b, &block)) {
                continue;
            }
        } else {
            matched = false;  // records not compared: the row proves nothing
            b = static_cast<SpriteData *>(sprites[j - 1]);
        }
        bool raisedHere = false;
        const PairOutcome outcome = TestPair(input_, a, groupA, b, &raisedHere);
        if (outcome == PairOutcome::EndCheck) return false;
        if (raisedHere) {
            *raised = true;
            // Only what is read from here on counts.
            matched = BitmapsDestroyed() == bitmapsDestroyedAtBuild_;
            if (outcome == PairOutcome::EndRow) {
                // The rest of the row goes unread: the row proves nothing.
                *allMatch = false;
                return true;
            }
            scanning = EdgeRectOf(a, &rectA);  // the handler may have moved it
        }
    }
    *allMatch = matched;
    return true;
}

bool FastWalk::Run() {
    if (!Build(input_.count)) return false;
    // True while every sprite at or below the row matches its record, so
    // that the pairs the grid leaves out cannot touch.
    bool trusted = true;
    // Set when the grid could not be built again: the rest is walked pair
    // by pair.
    bool lost = false;
    for (uint32_t i = input_.count; i > 0; --i) {
        const uint32_t row = i - 1;
        SpriteData *a = SpriteAt(input_, row);
        const int32_t groupA = a->group;
        if (groupA == 0 || a->bitmap == nullptr) continue;
        bool raised = false;
        uint32_t plainFrom = row;  // pairs (row, j) for j below this go one by one
        if (trusted) {
            if (!WalkTrustedRow(row, a, groupA, &plainFrom, &raised)) return true;
            if (!raised) continue;
        }
        trusted = false;
        bool allMatch = false;
        if (!WalkPlainRow(a, groupA, plainFrom, &raised, &allMatch)) return true;
        // Only a row read whole with nothing run shows that every sprite
        // below it is as recorded; sprites that changed before it are
        // recorded afresh.
        if (raised || lost) continue;
        if (allMatch || Build(row)) {
            trusted = true;
        } else {
            lost = true;
        }
    }
    return true;
}

}  // namespace

void WalkPairsPlain(const PairWalkInput &input) {
    for (uint32_t i = input.count; i > 0; --i) {
        SpriteData *a = SpriteAt(input, i - 1);
        const int32_t groupA = a->group;
        if (groupA == 0 || a->bitmap == nullptr) continue;
        for (uint32_t j = i - 1; j > 0; --j) {
            bool raised = false;
            const PairOutcome outcome = TestPair(input, a, groupA, SpriteAt(input, j - 1), &raised);
            if (outcome == PairOutcome::EndCheck) return;
            if (outcome == PairOutcome::EndRow) break;
        }
    }
}

bool WalkPairsByGrid(const PairWalkInput &input) {
    return FastWalk(input, false).Run();
}

// Elsewhere than on x86 never chosen, and the scan one at a time.
bool WalkPairsAvx2(const PairWalkInput &input) {
    return FastWalk(input, true).Run();
}

}  // namespace kestrune
