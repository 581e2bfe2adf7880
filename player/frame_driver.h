// The program's NextFrame handler and everything the player does around one
// frame: it takes the picture of the frame before (window, GIF, figures),
// feeds that frame's input, lets the scene step, and stops the loop when
// enough frames have run.
//
// Frame k's picture is what the surface composed after the k-th NextFrame;
// it is taken at the start of NextFrame k + 1, or after Run for the last.
// Frame k's work runs from the scene's step in NextFrame k to the end of its
// composition, which a message posted at the end of NextFrame marks: the
// loop dispatches it in the same pass, right after composing (one pass later
// when another message was queued before it).  Frame k's period runs from
// the start of NextFrame k to the start of NextFrame k + 1, the player's own
// work there (the picture, the window's update, input) included, so that
// the periods add up to the run's time; that work is not in the frame's
// work.  The last frame has no period.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "emulator/host_emulator.h"
#include "player/frame_stats.h"
#include "player/gif_writer.h"
#include "player/input_router.h"
#include "player/input_script.h"
#include "player/scene.h"
#include "player/view_window.h"

namespace player {

struct DriverSettings {
    std::optional<int> frames;  // stop after this many; unset: until the loop ends otherwise
    int32_t frameSpeed = 2;
    bool progress = false;  // a line on stderr now and then
};

class FrameDriver {
  public:
    FrameDriver(emulator::Host &host, void *window, void *surface, Scene &scene, InputScript script,
                DriverSettings settings);
    ~FrameDriver();
    FrameDriver(const FrameDriver &) = delete;
    FrameDriver &operator=(const FrameDriver &) = delete;

    // Where the pictures go besides the figures; either may be null.  The
    // view window's input goes to this driver's router until it is gone.
    void ShowIn(ViewWindow *window);
    void RecordInto(GifWriter *gif) { gif_ = gif; }

    // Call once the control is painted, before Run.
    void Begin();
    // The NextFrame handler's body.
    void OnNextFrame();
    // Call after Run returned: takes the last frame's picture.
    void End();

    const FrameStats &stats() const { return stats_; }
    int frame() const { return frame_; }
    const InputRouter &router() const { return router_; }
    // The first failure of the GIF writer, or "".
    const std::string &recordingError() const { return recordingError_; }
    int CellsInView() const { return cells_.columns() * cells_.rows(); }

  private:
    using Clock = std::chrono::steady_clock;
    void TakePicture(std::optional<Clock::time_point> nextEntered);
    void MarkComposed(int frame);
    void FeedInput();
    int GifDelay() const;

    emulator::Host &host_;
    void *window_;
    void *surface_;
    Scene &scene_;
    InputScript script_;
    DriverSettings settings_;
    InputRouter router_;
    CellChangeCounter cells_;
    FrameStats stats_;
    ViewWindow *view_ = nullptr;
    GifWriter *gif_ = nullptr;
    std::string recordingError_;
    int frame_ = 0;
    Clock::time_point frameEntered_;  // NextFrame's start
    Clock::time_point frameStart_;    // the scene's step
    int composedFrame_ = 0;           // the last frame whose composition was marked
    Clock::time_point composedAt_;
};

}  // namespace player
