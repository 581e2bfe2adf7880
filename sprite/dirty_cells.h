// The dirty-cell grid: the view in 128-pixel cells, each set once a copy
// into the back buffer touched it since the last copy to the window, so
// that a frame copies only the set cells to the window (or, every cell set,
// the whole view in one copy).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sprite/grid_index.h"

namespace kestrune {

struct SurfaceData;

// Part of the surface's host instance data, handed out cleared: all zero is
// a grid without storage, for which every frame copies the whole view.
struct DirtyCells {
    int32_t cols;
    int32_t rows;
    uint8_t *cells;  // cols x rows, index col + row * cols; none without storage
    // The part of the view, from its top-left corner, that the window shows
    // as the clear cells say: a copy cut to a smaller control leaves the
    // rest of the window stale, so a frame at a larger size copies it all.
    int32_t shownWidth;
    int32_t shownHeight;

    bool HasStorage() const { return cells != nullptr; }

    // Cells for a view of the given size, every one set, so that the next
    // frame copies the whole view; the old storage goes once no operation
    // of `owner` is on the stack.  Without storage the grid stays absent.
    void Replace(SurfaceData *owner, int32_t viewWidth, int32_t viewHeight);
    // Frees the storage at once, for a surface that draws no more.
    void Release();

    // Sets the cells under the rectangle, in view coordinates.
    void Mark(int16_t x, int16_t y, int16_t w, int16_t h);
    void SetAll();
    void ClearAll();
    bool AllSet() const;

    // Calls copy(x, y) with the view coordinates of every set cell, row by
    // row from the top, and clears the cell after it.
    template <typename Copy>
    void TakeEachSet(Copy copy) {
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t col = 0; col < cols; ++col) {
                uint8_t &cell = cells[col + static_cast<size_t>(row) * cols];
                if (cell == 0) continue;
                copy(col * kCellSize, row * kCellSize);
                cell = 0;
            }
        }
    }

  private:
    size_t Count() const;
};

// DirtyCells::Mark on the surface's grid; nothing without a surface.
void MarkDirty(SurfaceData *surface, int16_t x, int16_t y, int16_t w, int16_t h);

}  // namespace kestrune
