#include "sprite/dirty_cells.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sprite/host_coordinates.h"
#include "sprite/surface_data.h"
#include "sprite/surface_guard.h"

namespace kestrune {

namespace {

int32_t CellsAcross(int32_t viewSide) {
    return (viewSide + kCellSize - 1) / kCellSize;
}

}  // namespace

size_t DirtyCells::Count() const {
    if (cols <= 0 || rows <= 0) return 0;
    return static_cast<size_t>(cols) * static_cast<size_t>(rows);
}

void DirtyCells::Replace(SurfaceData *owner, int32_t viewWidth, int32_t viewHeight) {
    if (cells != nullptr) {
        DestroyLater(owner, cells, [](void *old) { std::free(old); });
        cells = nullptr;
    }
    cols = CellsAcross(viewWidth);
    rows = CellsAcross(viewHeight);
    const size_t count = static_cast<size_t>(cols) * rows;
    if (count == 0) return;
    auto *grid = static_cast<uint8_t *>(std::malloc(count));
    if (grid == nullptr) return;
    std::memset(grid, 1, count);
    cells = grid;
}

void DirtyCells::Release() {
    std::free(cells);
    cells = nullptr;
    cols = 0;
    rows = 0;
}

void DirtyCells::Mark(int16_t x, int16_t y, int16_t w, int16_t h) {
    if (cells == nullptr) return;
    // The far edge is included, so a rectangle ending on a cell boundary
    // also marks the next cell; the clamping keeps every index in the grid.
    const int32_t firstCol = std::max(GridIndex(x, kCellSize), 0);
    const int32_t lastCol = std::min(GridIndex(WrapToBitmapCoord(x + w), kCellSize), cols - 1);
    const int32_t firstRow = std::max(GridIndex(y, kCellSize), 0);
    const int32_t lastRow = std::min(GridIndex(WrapToBitmapCoord(y + h), kCellSize), rows - 1);
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t col = firstCol; col <= lastCol; ++col) {
            cells[col + static_cast<size_t>(row) * cols] = 1;
        }
    }
}

void DirtyCells::SetAll() {
    if (cells == nullptr) return;
    std::memset(cells, 1, static_cast<size_t>(cols) * static_cast<size_t>(rows));
}

void DirtyCells::ClearAll() {
    if (cells == nullptr) return;
    for (size_t i = 0; i < Count(); ++i) cells[i] = 0;
}

// Examined from the last cell, where a partial update is least likely to
// reach, so that the usual answer comes early.
bool DirtyCells::AllSet() const {
    for (size_t i = Count(); i > 0; --i) {
        if (cells[i - 1] == 0) return false;
    }
    return true;
}

void MarkDirty(SurfaceData *surface, int16_t x, int16_t y, int16_t w, int16_t h) {
    if (surface != nullptr) surface->dirty.Mark(x, y, w, h);
}

}  // namespace kestrune
