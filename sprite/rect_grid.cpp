/*
 * Lays rectangles into square cells stored as one flat array, in the manner of a counting sort.
 * Build measures the bounds of the ordinary rectangles, lets ChooseShift settle the cell size from
 * them, then goes over the items twice: once to count entries per cell, once to write them at the
 * offsets summed from those counts. Both passes take their cells from Columns and Rows, which
 * depend on the origin, shift and grid size being set beforehand.
 */
#include "sprite/rect_grid.h"

#include <new>

namespace kestrune {

namespace {

// 16-bit coordinates moved onto 0 to 65,535, so that cells divide evenly.
int32_t Unsigned(int16_t coordinate) {
    return int32_t{coordinate} + 32768;
}

// Cells of about the size of the rectangles, so that most of them lie in
// one to four cells, but never more cells than four per item: a few
// sprites spread over the whole 16-bit plane must not build a grid of
// millions of empty cells.
int32_t ChooseShift(int64_t sumOfSides, size_t count, int32_t spanX, int32_t spanY) {
    // Ten rectangles of mean side 50 start at shift 6, 64-pixel cells. Spread over 6,400 by 6,400
    // they would need 101 x 101 cells against a limit of 64, so the shift grows to 10, giving 7 x
    // 7.
    const int64_t meanSide = count > 0 ? sumOfSides / static_cast<int64_t>(count) : 1;
    int32_t shift = 2;
    while (shift < 16 && (int64_t{1} << shift) < meanSide) ++shift;
    const int64_t mostCells = std::max<int64_t>(64, 4 * static_cast<int64_t>(count));
    while (shift < 16 &&
           (int64_t{spanX >> shift} + 1) * (int64_t{spanY >> shift} + 1) > mostCells) {
        ++shift;
    }
    return shift;
}

}  // namespace

// The right edge is exclusive, hence the 1 taken off: with 64-pixel cells, a rectangle ending at
// 128 from the origin stops in column 1, not 2. Search works out a query's cells by the same
// arithmetic, so the two must change together.
RectGrid::CellSpan RectGrid::Columns(const EdgeRect &rect) const {
    const int32_t first = (Unsigned(rect.left) - originX_) >> shift_;
    const int32_t last = (Unsigned(rect.right) - 1 - originX_) >> shift_;
    return {std::max(first, 0), std::min(last, columns_ - 1)};
}

RectGrid::CellSpan RectGrid::Rows(const EdgeRect &rect) const {
    const int32_t first = (Unsigned(rect.top) - originY_) >> shift_;
    const int32_t last = (Unsigned(rect.bottom) - 1 - originY_) >> shift_;
    return {std::max(first, 0), std::min(last, rows_ - 1)};
}

bool RectGrid::Build(const std::vector<EdgeRect> &rects, const std::vector<uint8_t> &indexed,
                     const std::vector<int32_t> *keys) {
    // Set again only at the very end, so that Search never reads arrays left half filled by a
    // failed allocation.
    built_ = false;
    try {
        everywhere_.clear();
        all_.clear();
        int32_t minX = 65536, minY = 65536, maxX = -1, maxY = -1;
        int64_t sumOfSides = 0;
        size_t placed = 0;
        for (uint32_t k = 0; k < rects.size(); ++k) {
            if (!indexed[k]) continue;
            all_.push_back(k);
            const EdgeRect &rect = rects[k];
            if (IsOddEdgeRect(rect)) {
                everywhere_.push_back(k);
                continue;
            }
            minX = std::min(minX, Unsigned(rect.left));
            minY = std::min(minY, Unsigned(rect.top));
            maxX = std::max(maxX, Unsigned(rect.right) - 1);
            maxY = std::max(maxY, Unsigned(rect.bottom) - 1);
            sumOfSides += std::max(rect.right - rect.left, rect.bottom - rect.top);
            ++placed;
        }
        // Without this the starting extremes would give negative spans; zeros make a grid of one
        // empty cell.
        if (placed == 0) minX = minY = maxX = maxY = 0;
        originX_ = minX;
        originY_ = minY;
        shift_ = ChooseShift(sumOfSides, placed, maxX - minX, maxY - minY);
        columns_ = ((maxX - minX) >> shift_) + 1;
        rows_ = ((maxY - minY) >> shift_) + 1;
        const size_t cells = static_cast<size_t>(columns_) * rows_;
        cellStart_.assign(cells + 1, 0);
        // Counted first, then placed: one allocation for all the cells.
        for (uint32_t k : all_) {
            if (IsOddEdgeRect(rects[k])) continue;
            const CellSpan columns = Columns(rects[k]);
            const CellSpan rows = Rows(rects[k]);
            for (int32_t row = rows.first; row <= rows.last; ++row) {
                for (int32_t column = columns.first; column <= columns.last; ++column) {
                    // Counted one slot late, so that the sums below turn counts 2, 0, 3 into
                    // starts 0, 2, 2 and the end 5.
                    ++cellStart_[static_cast<size_t>(row) * columns_ + column + 1];
                }
            }
        }
        for (size_t cell = 0; cell < cells; ++cell) cellStart_[cell + 1] += cellStart_[cell];
        cellEntries_.resize(cellStart_[cells]);
        // Write positions that advance per cell, leaving cellStart_ intact for queries.
        std::vector<uint32_t> next(cellStart_.begin(), cellStart_.end() - 1);
        for (uint32_t k : all_) {
            if (IsOddEdgeRect(rects[k])) continue;
            const CellSpan columns = Columns(rects[k]);
            const CellSpan rows = Rows(rects[k]);
            for (int32_t row = rows.first; row <= rows.last; ++row) {
                for (int32_t column = columns.first; column <= columns.last; ++column) {
                    cellEntries_[next[static_cast<size_t>(row) * columns_ + column]++] = {
                        rects[k], k, columns.first, rows.first, keys != nullptr ? (*keys)[k] : 0};
                }
            }
        }
        rects_ = rects;
        if (keys != nullptr) {
            keys_ = *keys;
        } else {
            keys_.assign(rects.size(), 0);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    built_ = true;
    return true;
}

}  // namespace kestrune
