// The swarm: N bouncing discs over a checked backdrop, defined exactly so
// that the player and the benchmarks show and time the same scene.
//
//   view      640 x 480 at depth 32, the control at the window's top left
//   backdrop  a 64 x 64 picture; pixel (u, v) is red 4u, green 4v and blue
//             160 where ((u >> 3) xor (v >> 3)) is odd, else 96
//   sprites   32 x 32 pictures, pure white (transparent) around an opaque
//             disc where (2x - 31)^2 + (2y - 31)^2 <= 961; sprite i shows
//             the disc of colour i mod 8 and has priority i, because the
//             sprites are made in order with NewSprite
//   motion    from SwarmGenerator: for each sprite in order x = draw mod 609,
//             y = draw mod 449, then a = draw mod 3 + 1 and vx = a when the
//             next draw is odd, else -a; then vy the same way.  Every frame
//             x += vx, reflected at 0 and 608 (y at 0 and 448), the
//             velocity reversing at each reflection.
//
// The pure definition (SwarmGenerator, InitialSwarm, StepSwarmBody, the
// pixel rules) needs no host; SwarmScene puts it on a host's surface.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "emulator/host_emulator.h"

namespace swarm {

inline constexpr int kViewWidth = 640;
inline constexpr int kViewHeight = 480;
inline constexpr int kDepth = 32;
inline constexpr int kBackdropSize = 64;
inline constexpr int kSpriteSize = 32;
inline constexpr int kMaxX = kViewWidth - kSpriteSize;   // 608
inline constexpr int kMaxY = kViewHeight - kSpriteSize;  // 448
inline constexpr int kColourCount = 8;

// The linear congruential generator s <- s * 1664525 + 1013904223 (mod 2^32),
// seeded with 12345.  Each draw advances s first and answers s >> 16.
class SwarmGenerator {
  public:
    uint32_t Draw();

  private:
    uint32_t state_ = 12345;
};

struct SwarmBody {
    int32_t x = 0, y = 0;    // world position of the sprite's top left
    int32_t vx = 0, vy = 0;  // pixels per frame, each of magnitude 1 to 3
    bool operator==(const SwarmBody &) const = default;
};

std::vector<SwarmBody> InitialSwarm(int count);
// One frame of motion of one coordinate, reflected into [0, limit].
void StepSwarmAxis(int32_t &position, int32_t &velocity, int32_t limit);
void StepSwarmBody(SwarmBody &body);

emulator::Rgb SwarmBackdropPixel(int u, int v);
bool SwarmDiscCovers(int x, int y);
emulator::Rgb SwarmDiscColour(int spriteIndex);

// The scene's pictures as new host pictures, one program reference each:
// the 64 x 64 backdrop, and the disc of a colour (0 to kColourCount - 1) on
// pure white.
void *MakeSwarmBackdrop(emulator::Host &host);
void *MakeSwarmDisc(emulator::Host &host, int colour);

// The swarm on a host's SpriteSurface.  The caller makes the 640 x 480
// window and the control (see SwarmControlBounds) and opens it; Build sets
// Depth (the scene's kDepth unless another is given, for the benchmarks'
// depths 8 and 16) and Backdrop and makes the sprites, Step moves them one frame (call
// it from NextFrame), Close closes the sprites and gives back every program
// reference that the scene holds.  The destructor closes what is still open.
class SwarmScene {
  public:
    SwarmScene(emulator::Host &host, void *surface, int count, int depth = kDepth);
    ~SwarmScene();
    SwarmScene(const SwarmScene &) = delete;
    SwarmScene &operator=(const SwarmScene &) = delete;

    // Told after each sprite made or closed: how many so far, of how many.
    using Progress = std::function<void(size_t done, size_t total)>;
    void Build(const Progress &progress = {});
    void Step();
    void Close(const Progress &progress = {});

    const std::vector<SwarmBody> &bodies() const { return bodies_; }
    const std::vector<void *> &sprites() const { return sprites_; }

  private:
    emulator::Host &host_;
    // Found once, as a compiled program refers to them.
    emulator::PropertyRef propertyX_;
    emulator::PropertyRef propertyY_;
    void *surface_;
    int count_;
    int depth_;
    std::vector<SwarmBody> bodies_;
    std::vector<void *> sprites_;
    void *backdrop_ = nullptr;
    std::array<void *, kColourCount> discs_{};
};

inline HostRect SwarmControlBounds() {
    return HostRect{0, 0, kViewHeight, kViewWidth};
}

}  // namespace swarm
