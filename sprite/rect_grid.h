// A uniform grid over the 16-bit rectangles of sprites, so that the sprites
// whose rectangles overlap a given one are found without comparing it with
// every sprite of the list: with a thousand sprites a frame compares each
// moved sprite with every other two or three times (what its erasure
// uncovers, what lies over it, which pairs touch), a million comparisons
// where the grid looks at the few sprites in a few cells.
//
// Rectangles overlap as EdgeRectsOverlap decides it, in 16-bit signed
// comparisons of the edges.  A rectangle that does not start before it ends in
// some direction (empty, or wrapped past 32,767) can overlap in ways no cell
// holds, and is compared with every query.  Callers still confirm each
// sprite they are given with their own full test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "sprite/host_coordinates.h"

namespace kestrune {

class RectGrid {
  public:
    // Indexes items 0 to rects.size() - 1; `indexed[k]` false leaves item k
    // out of every answer.  `keys`, when given, is a number per item that a
    // query may ask to exceed.  False, and the grid empty, when there is no
    // memory for it.
    bool Build(const std::vector<EdgeRect> &rects, const std::vector<uint8_t> &indexed,
               const std::vector<int32_t> *keys = nullptr);

    // Calls visit(k) once for every indexed item k whose rectangle overlaps
    // `rect`, in no particular order.
    template <typename Visit>
    void ForEachOverlapping(const EdgeRect &rect, Visit visit) const {
        Search<false>(rect, 0, visit);
    }
    // The same for the items whose key is above `key` (signed).
    template <typename Visit>
    void ForEachOverlappingAbove(const EdgeRect &rect, int32_t key, Visit visit) const {
        Search<true>(rect, key, visit);
    }
    // Whether found(k) holds for some indexed item k whose rectangle overlaps
    // `rect`; the search ends at the first one.  In a dense crowd a sprite
    // overlaps hundreds of rectangles, and the first hit settles it.
    template <typename Found>
    bool AnyOverlapping(const EdgeRect &rect, Found found) const {
        return Search<false>(rect, 0, found);
    }

  private:
    struct CellSpan {
        int32_t first, last;  // inclusive; first > last when outside the grid
    };
    CellSpan Columns(const EdgeRect &rect) const;
    CellSpan Rows(const EdgeRect &rect) const;
    // A visit that answers bool ends the search when it answers true, and
    // the search answers whether one did.
    template <bool AboveKey, typename Visit>
    bool Search(const EdgeRect &rect, int32_t key, Visit visit) const;

    bool built_ = false;
    int32_t originX_ = 0, originY_ = 0;  // coordinates + 32768 of cell (0, 0)
    int32_t shift_ = 0;                  // cells are 2^shift pixels square
    int32_t columns_ = 0, rows_ = 0;
    // One entry for every cell an item lies in, cell by cell, with what a
    // query tests of the item, so that a cell is read front to back.
    struct CellEntry {
        EdgeRect rect;
        uint32_t item;
        int32_t firstColumn, firstRow;  // the item's first cell
        int32_t key;
    };
    static constexpr uint32_t kGatherBatch = 64;

    std::vector<EdgeRect> rects_;      // every item's rectangle
    std::vector<int32_t> keys_;        // every item's key, 0 without keys
    std::vector<uint32_t> cellStart_;  // columns_ * rows_ + 1 offsets into cellEntries_
    std::vector<CellEntry> cellEntries_;
    std::vector<uint32_t> everywhere_;  // indexed items with odd rectangles
    std::vector<uint32_t> all_;         // every indexed item
};

template <bool AboveKey, typename Visit>
bool RectGrid::Search(const EdgeRect &rect, int32_t key, Visit visit) const {
    if (!built_) return false;
    // Visits item k; true when the visit asks the search to end.
    auto stops = [&](uint32_t item) {
        if constexpr (std::is_same_v<std::invoke_result_t<Visit &, uint32_t>, bool>) {
            return visit(item);
        } else {
            visit(item);
            return false;
        }
    };
    // Read into locals once: `visit` writes sprite flags, which the
    // compiler must otherwise assume may change the grid's own fields.
    const EdgeRect *rects = rects_.data();
    const int32_t *keys = keys_.data();
    auto keyed = [&](uint32_t item) { return !AboveKey || keys[item] > key; };
    if (IsOddEdgeRect(rect)) {
        for (uint32_t item : all_) {
            if (EdgeRectsOverlap(rect, rects[item]) && keyed(item) && stops(item)) return true;
        }
        return false;
    }
    for (uint32_t item : everywhere_) {
        if (EdgeRectsOverlap(rect, rects[item]) && keyed(item) && stops(item)) return true;
    }
    const uint32_t *cellStart = cellStart_.data();
    const CellEntry *entries = cellEntries_.data();
    const int32_t originX = originX_, originY = originY_, shift = shift_, columns = columns_;
    const int32_t firstColumn = std::max((int32_t{rect.left} + 32768 - originX) >> shift, 0);
    const int32_t lastColumn =
        std::min((int32_t{rect.right} + 32767 - originX) >> shift, columns - 1);
    const int32_t firstRow = std::max((int32_t{rect.top} + 32768 - originY) >> shift, 0);
    const int32_t lastRow = std::min((int32_t{rect.bottom} + 32767 - originY) >> shift, rows_ - 1);
    // The items a cell yields, gathered without a branch per item (half of
    // the items of a cell overlap, which a branch would guess wrong half the
    // time) and visited afterwards.
    uint32_t found[kGatherBatch];
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            const size_t cell = static_cast<size_t>(row) * columns + column;
            // An item in several cells is yielded in the first cell that it
            // and the query share, and skipped in the others.
            const bool firstQueryColumn = column == firstColumn;
            const bool firstQueryRow = row == firstRow;
            uint32_t at = cellStart[cell];
            const uint32_t end = cellStart[cell + 1];
            while (at < end) {
                const uint32_t stop = std::min(end, at + kGatherBatch);
                uint32_t count = 0;
                for (; at < stop; ++at) {
                    const CellEntry &entry = entries[at];
                    const bool yields = EdgeRectsOverlapBranchless(rect, entry.rect) &
                                        (!AboveKey | (entry.key > key)) &
                                        (firstQueryColumn | (entry.firstColumn == column)) &
                                        (firstQueryRow | (entry.firstRow == row));
                    found[count] = entry.item;
                    count += yields ? 1 : 0;
                }
                for (uint32_t k = 0; k < count; ++k) {
                    if (stops(found[k])) return true;
                }
            }
        }
    }
    return false;
}

}  // namespace kestrune
