// The canvas through which a surface reaches its control's window: the
// window's graphics, held for as long as the canvas lives, and where the
// control stood when the canvas was made.  The blitter makes canvases and
// copies into them.
#pragma once

#include <cstdint>

namespace kestrune {

class CanvasBase {
  public:
    virtual ~CanvasBase() = default;
};

class ControlCanvas : public CanvasBase {
  public:
    ~ControlCanvas() override;  // gives back `graphics`
    // Holds one reference: a copy would give it back twice.
    ControlCanvas(const ControlCanvas &) = delete;
    ControlCanvas &operator=(const ControlCanvas &) = delete;

    int32_t left = 0, top = 0;      // the control's corner in its window when made
    int32_t width = 0, height = 0;  // the control's size when made
    void *graphics = nullptr;       // the window's graphics; one reference held

  private:
    friend class Blitter;
    ControlCanvas() = default;
};

}  // namespace kestrune
