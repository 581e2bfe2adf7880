#include "player/frame_driver.h"

#include <cstdio>

#include "platform/win32.h"

namespace player {

namespace {

constexpr int kProgressEvery = 60;  // frames between progress lines

// Centiseconds from the start of the run to the end of `frames` frames of
// FrameSpeed sixtieths of a second, rounded; successive differences give
// each frame a whole number of centiseconds that never drifts.
int CentisecondsAfter(int frames, int32_t frameSpeed) {
    int64_t sixtieths = static_cast<int64_t>(frames) * frameSpeed;
    return static_cast<int>((sixtieths * 100 + 30) / 60);
}

// GIF viewers show delays below 2 centiseconds as 10; 2 is the fastest.
constexpr int kFastestGifDelay = 2;

}  // namespace

FrameDriver::FrameDriver(emulator::Host &host, void *window, void *surface, Scene &scene,
                         InputScript script, DriverSettings settings)
    : host_(host),
      window_(window),
      surface_(surface),
      scene_(scene),
      script_(std::move(script)),
      settings_(settings),
      router_(host, surface),
      cells_(0, 0, scene.ViewWidth(), scene.ViewHeight()) {}

FrameDriver::~FrameDriver() {
    if (view_ != nullptr) view_->Detach();
}

void FrameDriver::ShowIn(ViewWindow *window) {
    if (view_ != nullptr) view_->Detach();
    view_ = window;
    if (view_ != nullptr) view_->RouteInputTo(&router_);
}

void FrameDriver::Begin() {
    cells_.Reset(host_.WindowSurface(window_));
}

int FrameDriver::GifDelay() const {
    if (settings_.frameSpeed <= 0) return kFastestGifDelay;
    int delay = CentisecondsAfter(frame_, settings_.frameSpeed) -
                CentisecondsAfter(frame_ - 1, settings_.frameSpeed);
    return std::max(delay, kFastestGifDelay);
}

void FrameDriver::TakePicture(std::optional<Clock::time_point> nextEntered) {
    using Milliseconds = std::chrono::duration<double, std::milli>;
    emulator::PixelSurface &window = host_.WindowSurface(window_);
    // The plug-in draws through GDI, which may hold drawing back on Windows;
    // the pixels are read directly.
    GdiFlush();
    FrameSample sample;
    if (composedFrame_ == frame_)
        sample.workMilliseconds = Milliseconds(composedAt_ - frameStart_).count();
    if (nextEntered) {
        sample.periodMilliseconds = Milliseconds(*nextEntered - frameEntered_).count();
    }
    sample.spritesMoved = scene_.SpritesMoved();
    sample.cellsChanged = cells_.Count(window);
    stats_.Add(sample);
    if (gif_ != nullptr && recordingError_.empty()) {
        gif_->AddFrame(window.Row(0), GifDelay(), &recordingError_);
    }
    if (view_ != nullptr) view_->Present(window, 0, 0);
    if (settings_.progress && frame_ % kProgressEvery == 0) {
        if (settings_.frames) {
            std::fprintf(stderr, "frame %d of %d\n", frame_, *settings_.frames);
        } else {
            std::fprintf(stderr, "frame %d\n", frame_);
        }
    }
}

void FrameDriver::FeedInput() {
    for (const InputAction &action : script_.At(frame_)) {
        if (view_ != nullptr) {
            view_->Inject(action);
        } else {
            router_.Apply(EventFor(action));
        }
    }
    if (view_ != nullptr) view_->PollInput();
}

void FrameDriver::OnNextFrame() {
    InputRouter::Busy busy(router_);
    Clock::time_point entered = Clock::now();
    if (frame_ > 0) TakePicture(entered);
    frameEntered_ = entered;
    ++frame_;
    FeedInput();
    frameStart_ = Clock::now();
    scene_.Step(frame_);
    if (settings_.frames && frame_ >= *settings_.frames) host_.Call(surface_, "Stop");
    host_.PostToProgram([this, frame = frame_] { MarkComposed(frame); });
}

void FrameDriver::MarkComposed(int frame) {
    composedFrame_ = frame;
    composedAt_ = Clock::now();
}

void FrameDriver::End() {
    // The last frame has no next start, hence no period.
    if (frame_ > 0) TakePicture(std::nullopt);
}

}  // namespace player
