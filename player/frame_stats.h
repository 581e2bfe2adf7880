// Per-run figures: how long the frames took, how many sprites the scene
// moved and how many 128 x 128 cells of the view changed on screen.
//
// Two times a frame: its work, from the scene's step in NextFrame to the end
// of the frame's composition (the step, collisions, composition), and its
// period, from its NextFrame to the next frame's, start to start (the work,
// the player's picture, window update and input, and the loop's waiting for
// the next frame to be due).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/pixel_surface.h"

namespace player {

inline constexpr int kCellSize = 128;  // the surface copies whole cells of this size

struct FrameSample {
    double workMilliseconds = -1;    // below 0 when the end of composition went unseen
    double periodMilliseconds = -1;  // below 0 for the last frame, which has no next start
    int spritesMoved = 0;
    int cellsChanged = 0;
};

class FrameStats {
  public:
    void Add(const FrameSample &sample) { samples_.push_back(sample); }
    int frames() const { return static_cast<int>(samples_.size()); }
    const std::vector<FrameSample> &samples() const { return samples_; }

    // Over the frames whose work was seen.
    double MeanWorkMilliseconds() const;
    double WorstWorkMilliseconds() const;
    int WorstWorkFrame() const;  // 1-based, 0 when none was seen
    int FramesWithWork() const;
    double MeanPeriodMilliseconds() const;  // over the frames with a period
    double MeanSpritesMoved() const;
    int MostSpritesMoved() const;
    double MeanCellsChanged() const;
    int MostCellsChanged() const;

  private:
    std::vector<FrameSample> WithWork() const;

    std::vector<FrameSample> samples_;
};

// Counts the cells of a view (a rectangle of the window) whose pixels differ
// from the previous look.  Only what reached the window counts: a cell that
// the surface copied again with the same pixels is not seen.
class CellChangeCounter {
  public:
    CellChangeCounter(int left, int top, int width, int height);
    int columns() const { return (width_ + kCellSize - 1) / kCellSize; }
    int rows() const { return (height_ + kCellSize - 1) / kCellSize; }

    // Remembers the window's look without counting.
    void Reset(const emulator::PixelSurface &window);
    // Cells changed since the last Reset or Count; remembers the new look.
    int Count(const emulator::PixelSurface &window);

  private:
    bool CellChanged(const emulator::PixelSurface &window, int column, int row) const;
    void Remember(const emulator::PixelSurface &window);

    int left_, top_, width_, height_;
    std::vector<uint32_t> previous_;
};

std::string DescribeStats(const FrameStats &stats, int cellsInView);

}  // namespace player
