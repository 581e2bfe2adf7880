/*
 * Turns per-frame samples into means, maxima and a text report, and counts the grid cells of the
 * view that differ between one picture and the next. A negative work time or period counts as not
 * measured and stays out of the figures for that quantity. The cell counter keeps its own copy of
 * the last picture, so Reset has to supply a first copy before Count can compare anything.
 */
#include "player/frame_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace player {

namespace {

template <typename Field>
double Mean(const std::vector<FrameSample> &samples, Field field) {
    // Without samples the mean is 0, which avoids dividing by zero.
    if (samples.empty()) return 0;
    double total = 0;
    for (const FrameSample &sample : samples) total += field(sample);
    return total / static_cast<double>(samples.size());
}

template <typename Field>
auto Most(const std::vector<FrameSample> &samples, Field field) -> decltype(field(samples[0])) {
    // Starts from zero, so an empty list answers 0 and a negative value can never be the result.
    decltype(field(samples[0])) most{};
    for (const FrameSample &sample : samples) most = std::max(most, field(sample));
    return most;
}

}  // namespace

// The filtered copies no longer tell which frame they came from, so WorstWorkFrame searches
// samples_ itself.
std::vector<FrameSample> FrameStats::WithWork() const {
    std::vector<FrameSample> seen;
    for (const FrameSample &sample : samples_) {
        if (sample.workMilliseconds >= 0) seen.push_back(sample);
    }
    return seen;
}

double FrameStats::MeanWorkMilliseconds() const {
    return Mean(WithWork(), [](const FrameSample &s) { return s.workMilliseconds; });
}

double FrameStats::WorstWorkMilliseconds() const {
    return Most(WithWork(), [](const FrameSample &s) { return s.workMilliseconds; });
}

int FrameStats::WorstWorkFrame() const {
    auto worst = std::max_element(samples_.begin(), samples_.end(),
                                  [](const FrameSample &a, const FrameSample &b) {
                                      return a.workMilliseconds < b.workMilliseconds;
                                  });
    // A negative maximum means no frame had its work measured, and 0 is free to say so because
    // frames count from 1. Work times of -1, 3.2, 5.0 and 4.1 peak at index 2, which answers frame
    // 3; a tie names the earliest frame.
    if (worst == samples_.end() || worst->workMilliseconds < 0) return 0;
    return static_cast<int>(worst - samples_.begin()) + 1;
}

int FrameStats::FramesWithWork() const {
    return static_cast<int>(WithWork().size());
}

// Frames without a period, such as the last one, would pull the mean down: 30, 34 and -1 average
// 32 here instead of 21.
double FrameStats::MeanPeriodMilliseconds() const {
    std::vector<FrameSample> timed;
    for (const FrameSample &sample : samples_) {
        if (sample.periodMilliseconds >= 0) timed.push_back(sample);
    }
    return Mean(timed, [](const FrameSample &s) { return s.periodMilliseconds; });
}

double FrameStats::MeanSpritesMoved() const {
    return Mean(samples_, [](const FrameSample &s) { return s.spritesMoved; });
}

int FrameStats::MostSpritesMoved() const {
    return Most(samples_, [](const FrameSample &s) { return s.spritesMoved; });
}

double FrameStats::MeanCellsChanged() const {
    return Mean(samples_, [](const FrameSample &s) { return s.cellsChanged; });
}

int FrameStats::MostCellsChanged() const {
    return Most(samples_, [](const FrameSample &s) { return s.cellsChanged; });
}

CellChangeCounter::CellChangeCounter(int left, int top, int width, int height)
    : left_(left), top_(top), width_(width), height_(height) {}

// Packs the view's rows without gaps, so view pixel (x, y) sits at y * width_ + x however long the
// window's rows are. The whole view must lie inside the window, since width_ pixels are copied
// from each row.
void CellChangeCounter::Remember(const emulator::PixelSurface &window) {
    previous_.resize(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        const uint32_t *row = window.Row(top_ + y) + left_;
        std::memcpy(&previous_[static_cast<size_t>(y) * width_], row, width_ * sizeof(uint32_t));
    }
}

void CellChangeCounter::Reset(const emulator::PixelSurface &window) {
    Remember(window);
}

bool CellChangeCounter::CellChanged(const emulator::PixelSurface &window, int column,
                                    int row) const {
    int x0 = column * kCellSize, y0 = row * kCellSize;
    // Cells at the right and bottom edges may be partial: with cells of 32, a view 100 wide leaves
    // 4 pixels for the cell at x0 = 96. Without the clamp the comparison would run past the view.
    int cellWidth = std::min(kCellSize, width_ - x0);
    int cellHeight = std::min(kCellSize, height_ - y0);
    for (int y = y0; y < y0 + cellHeight; ++y) {
        const uint32_t *now = window.Row(top_ + y) + left_ + x0;
        const uint32_t *before = &previous_[static_cast<size_t>(y) * width_ + x0];
        // The comparison covers all 32 bits of each pixel, and the first differing row settles the
        // cell.
        if (std::memcmp(now, before, cellWidth * sizeof(uint32_t)) != 0) return true;
    }
    return false;
}

int CellChangeCounter::Count(const emulator::PixelSurface &window) {
    int changed = 0;
    for (int row = 0; row < rows(); ++row) {
        for (int column = 0; column < columns(); ++column) {
            if (CellChanged(window, column, row)) ++changed;
        }
    }
    // Must follow the loops, as it overwrites the pixels they compare with. Each count is
    // therefore relative to the previous Count or Reset.
    Remember(window);
    return changed;
}

namespace {

// A run that ends inside its first frame (a script's "1 close") has frames
// but none whose work or period was seen: those lines say so instead of
// naming a worst frame that does not exist.
std::string DescribeWork(const FrameStats &stats) {
    char text[160];
    if (stats.FramesWithWork() == 0)
        return "frame work: none seen (no frame composed to its end)\n";
    std::snprintf(text, sizeof text,
                  "frame work: mean %.3f ms, worst %.3f ms (frame %d), over %d frames\n",
                  stats.MeanWorkMilliseconds(), stats.WorstWorkMilliseconds(),
                  stats.WorstWorkFrame(), stats.FramesWithWork());
    return text;
}

std::string DescribePeriod(const FrameStats &stats) {
    // The mean answers 0 when nothing was timed, which would read like a real period, so presence
    // is tested separately.
    const bool anyPeriod =
        std::any_of(stats.samples().begin(), stats.samples().end(),
                    [](const FrameSample &sample) { return sample.periodMilliseconds >= 0; });
    if (!anyPeriod) return "frame period: none seen (no frame followed by another)\n";
    char text[80];
    std::snprintf(text, sizeof text, "frame period: mean %.3f ms\n",
                  stats.MeanPeriodMilliseconds());
    return text;
}

}  // namespace

std::string DescribeStats(const FrameStats &stats, int cellsInView) {
    char text[256];
    // Formatted first but appended last, after the frame count, work and period lines.
    std::snprintf(text, sizeof text,
                  "sprites moved per frame: mean %.1f, most %d\n"
                  "cells changed per frame: mean %.2f, most %d, of %d in the view\n",
                  stats.MeanSpritesMoved(), stats.MostSpritesMoved(), stats.MeanCellsChanged(),
                  stats.MostCellsChanged(), cellsInView);
    return "frames: " + std::to_string(stats.frames()) + "\n" + DescribeWork(stats) +
           DescribePeriod(stats) + text;
}

}  // namespace player
