// The scroller: a ship flies over a world of 48 x 36 tiles (3072 x 2304
// pixels) seen through a 512 x 384 view.  The arrow keys steer it (KeyTest),
// the view follows it with Scroll once it nears an edge, space fires shots,
// saucers come in from beyond the view and home in on the ship.  Ship and
// shots are collision group 1 and saucers group 2, so only a shot or the ship
// meeting a saucer raises Collision; a hit saucer turns into a blast (group
// 0, a new Image) and is closed a few frames later.  The world's tiles come
// from the Backdrop picture (grass) and the PaintTile event (terrain and the
// tile's column and row).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "player/art.h"
#include "player/scene.h"

namespace player {

class ScrollerScene : public Scene {
  public:
    static constexpr int kViewWidth = 512;
    static constexpr int kViewHeight = 384;
    static constexpr int kWorldColumns = 48;
    static constexpr int kWorldRows = 36;

    explicit ScrollerScene(int depth = 32) : depth_(depth) {}
    ~ScrollerScene() override;

    int ViewWidth() const override { return kViewWidth; }
    int ViewHeight() const override { return kViewHeight; }
    InputScript DefaultScript() const override;

    void Prepare(emulator::Host &host, void *surface) override;
    void Start() override;
    void Step(int frame) override;
    int SpritesMoved() const override { return moved_; }
    void Finish() override;
    std::vector<PluginUse> Uses() const override;

    std::string Summary() const override;

  private:
    enum class Kind { Ship, Shot, Saucer, Blast };
    struct Actor {
        Kind kind;
        void *sprite;
        int32_t x, y;
        int32_t vx = 0, vy = 0;
        int age = 0;
        bool closed = false;
    };
    struct Pictures {
        void *backdrop = nullptr;
        std::array<void *, art::kHeadings> ship{}, shipFlash{};
        void *saucer = nullptr, *shot = nullptr, *blast = nullptr;
    };

    intptr_t OnCollision(emulator::EventArgs args);
    intptr_t OnPaintTile(emulator::EventArgs args);

    int depth_;  // the surface's Depth

    Actor *Find(void *sprite);
    Actor &Spawn(Kind kind, void *picture, int32_t x, int32_t y, int32_t priority, int32_t group);
    void CloseActor(Actor &actor);
    void TurnIntoBlast(Actor &saucer);
    void Place(Actor &actor);
    void ReleaseRetired();
    void DropClosedActors();

    void SteerShip();
    void FollowShip();
    void FireShots();
    void MoveShots();
    void SpawnSaucers(int frame);
    void MoveSaucers(int frame);
    void AgeBlasts();
    void FlashShip();
    void ShowShip();
    uint32_t Random();

    emulator::Host *host_ = nullptr;
    void *surface_ = nullptr;
    Pictures pictures_;
    std::vector<Actor> actors_;    // the ship first
    std::vector<void *> retired_;  // closed, their program reference still held
    int32_t scrollX_ = 0, scrollY_ = 0;
    int32_t facingX_ = 0, facingY_ = -1;
    int fireCooldown_ = 0;
    bool wantsShot_ = false;
    int flashFrames_ = 0;
    void *shipShown_ = nullptr;  // the ship's picture now
    uint32_t random_ = 2024;
    int moved_ = 0;
    int hits_ = 0;   // saucers shot
    int bumps_ = 0;  // saucers that met the ship
};

}  // namespace player
