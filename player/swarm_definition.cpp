/*
 * Draws bodies from a fixed seed, moves them in integer arithmetic and mirrors them as sprites on
 * a host's surface, so that equal counts give equal motion. Build makes the pictures, then the
 * bodies, then a sprite for each body; Step moves the bodies and copies their positions out; Close
 * lets go of sprites and pictures but keeps the bodies. Bodies and sprites share one index, so
 * Step belongs between Build and Close.
 */
#include "player/swarm_definition.h"

namespace swarm {

namespace {

constexpr std::array<emulator::Rgb, kColourCount> kDiscColours = {{
    {255, 0, 0},      // red
    {0, 160, 0},      // green
    {0, 0, 255},      // blue
    {255, 160, 0},    // orange
    {160, 0, 160},    // purple
    {0, 160, 160},    // teal
    {128, 128, 128},  // grey
    {0, 0, 0},        // black
}};

constexpr emulator::Rgb kTransparent = {255, 255, 255};

int32_t DrawVelocity(SwarmGenerator &generator) {
    // The speed is drawn before the sign, in two statements, because swapping the draws would
    // change the scene.
    int32_t speed = static_cast<int32_t>(generator.Draw() % 3) + 1;
    return (generator.Draw() % 2 == 1) ? speed : -speed;
}

}  // namespace

uint32_t SwarmGenerator::Draw() {
    // Unsigned overflow is the mod 2^32. The first draw leaves state 87628868 and answers 1337, so
    // the first body starts at x = 1337 mod 609 = 119.
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 16;
}

std::vector<SwarmBody> InitialSwarm(int count) {
    SwarmGenerator generator;
    // A negative count gives an empty swarm instead of a huge size.
    std::vector<SwarmBody> bodies(count > 0 ? count : 0);
    for (SwarmBody &body : bodies) {
        body.x = static_cast<int32_t>(generator.Draw() % (kMaxX + 1));
        body.y = static_cast<int32_t>(generator.Draw() % (kMaxY + 1));
        body.vx = DrawVelocity(generator);
        body.vy = DrawVelocity(generator);
    }
    return bodies;
}

void StepSwarmAxis(int32_t &position, int32_t &velocity, int32_t limit) {
    position += velocity;
    if (position < 0) {
        position = -position;
        velocity = -velocity;
    } else if (position > limit) {
        // One reflection is enough, as a speed of at most 3 is far below the limit: 607 + 3 = 610
        // comes back as 1216 - 610 = 606. Landing exactly on the limit keeps the velocity until
        // the next step.
        position = 2 * limit - position;
        velocity = -velocity;
    }
}

void StepSwarmBody(SwarmBody &body) {
    StepSwarmAxis(body.x, body.vx, kMaxX);
    StepSwarmAxis(body.y, body.vy, kMaxY);
}

emulator::Rgb SwarmBackdropPixel(int u, int v) {
    bool odd = (((u >> 3) ^ (v >> 3)) & 1) != 0;
    return {static_cast<uint8_t>(4 * u), static_cast<uint8_t>(4 * v),
            static_cast<uint8_t>(odd ? 160 : 96)};
}

bool SwarmDiscCovers(int x, int y) {
    // Doubling turns the centre, 15.5, into a whole number. The outermost rows and columns stay
    // clear: at (15, 0) the sum is 1 + 961 = 962.
    int dx = 2 * x - 31;
    int dy = 2 * y - 31;
    return dx * dx + dy * dy <= 961;
}

emulator::Rgb SwarmDiscColour(int spriteIndex) {
    return kDiscColours[static_cast<size_t>(spriteIndex % kColourCount)];
}

void *MakeSwarmBackdrop(emulator::Host &host) {
    void *picture = host.NewPicture(kBackdropSize, kBackdropSize);
    emulator::PixelSurface &pixels = host.PictureSurface(picture);
    for (int v = 0; v < kBackdropSize; ++v) {
        for (int u = 0; u < kBackdropSize; ++u) pixels.SetPixel(u, v, SwarmBackdropPixel(u, v));
    }
    return picture;
}

void *MakeSwarmDisc(emulator::Host &host, int colour) {
    void *picture = host.NewPicture(kSpriteSize, kSpriteSize);
    emulator::PixelSurface &pixels = host.PictureSurface(picture);
    for (int y = 0; y < kSpriteSize; ++y) {
        for (int x = 0; x < kSpriteSize; ++x) {
            pixels.SetPixel(x, y, SwarmDiscCovers(x, y) ? SwarmDiscColour(colour) : kTransparent);
        }
    }
    return picture;
}

SwarmScene::SwarmScene(emulator::Host &host, void *surface, int count, int depth)
    : host_(host),
      propertyX_(host.FindProperty("Sprite", "X")),
      propertyY_(host.FindProperty("Sprite", "Y")),
      surface_(surface),
      count_(count),
      depth_(depth) {}

SwarmScene::~SwarmScene() {
    Close();
}

void SwarmScene::Build(const Progress &progress) {
    backdrop_ = MakeSwarmBackdrop(host_);
    for (int colour = 0; colour < kColourCount; ++colour)
        discs_[colour] = MakeSwarmDisc(host_, colour);
    host_.Set(surface_, "Depth", int32_t{depth_});
    host_.Set(surface_, "Backdrop", backdrop_);

    bodies_ = InitialSwarm(count_);
    sprites_.reserve(bodies_.size());
    for (size_t i = 0; i < bodies_.size(); ++i) {
        emulator::Value made =
            host_.Call(surface_, "NewSprite",
                       {discs_[i % kColourCount], int32_t{bodies_[i].x}, int32_t{bodies_[i].y}});
        void *const *sprite = std::get_if<void *>(&made);
        // A sprite that was not made keeps its place as null, so later indices still match their
        // bodies.
        sprites_.push_back(sprite != nullptr ? *sprite : nullptr);
        if (progress) progress(i + 1, bodies_.size());
    }
}

void SwarmScene::Step() {
    for (size_t i = 0; i < bodies_.size(); ++i) {
        StepSwarmBody(bodies_[i]);
        if (sprites_[i] == nullptr) continue;
        host_.Set(sprites_[i], propertyX_, int32_t{bodies_[i].x});
        host_.Set(sprites_[i], propertyY_, int32_t{bodies_[i].y});
    }
}

void SwarmScene::Close(const Progress &progress) {
    for (size_t i = 0; i < sprites_.size(); ++i) {
        if (sprites_[i] != nullptr) {
            host_.Call(sprites_[i], "Close");
            host_.Release(sprites_[i]);
        }
        if (progress) progress(i + 1, sprites_.size());
    }
    // The cleared list and the nulled pointers below leave a second Close, such as the
    // destructor's, nothing to do.
    sprites_.clear();
    for (void *&disc : discs_) {
        if (disc != nullptr) host_.Release(disc);
        disc = nullptr;
    }
    if (backdrop_ != nullptr) host_.Release(backdrop_);
    backdrop_ = nullptr;
}

}  // namespace swarm
