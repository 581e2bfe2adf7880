/*
 * Runs a small shooting game in which a steered ship is chased by saucers across a tiled world
 * larger than the view. The game's state is a list of actors in world pixels, with the ship in
 * front, and each change is pushed to the plug-in's sprites by name. Step moves everything once,
 * while the PaintTile and Collision handlers run when the surface raises them and work on the same
 * list. Closing an actor just marks it: Step later drops it from the list, and the sprite's
 * reference is given back at the start of the following Step or in Finish.
 */
#include "player/scene_scroller.h"

#include <algorithm>

#include "player/art.h"
#include "player/terrain.h"

namespace player {

namespace {

// World size in pixels. Actor positions and the scroll offsets are measured in this space, not
// from the corner of the view.
constexpr int32_t kWorldWidth = ScrollerScene::kWorldColumns * kTileSize;
constexpr int32_t kWorldHeight = ScrollerScene::kWorldRows * kTileSize;

// Speeds are pixels per Step on each axis, so a ship on a diagonal moves 4 across and 4 down.
constexpr int32_t kShipSpeed = 4;
constexpr int32_t kShotSpeed = 9;
constexpr int kShotLife = 45;     // frames
constexpr int kFireInterval = 6;  // frames between shots while space is held
constexpr int kBlastLife = 10;    // frames a blast shows before it is closed
constexpr int kFlashLife = 12;    // frames the ship flashes after a bump
constexpr int kMaxSaucers = 8;
constexpr int kSpawnInterval = 15;       // frames between saucer arrivals
constexpr int kAimInterval = 8;          // frames between saucers' changes of course
constexpr int32_t kFollowMarginX = 176;  // the view scrolls when the ship comes nearer its edge
constexpr int32_t kFollowMarginY = 128;
constexpr int32_t kFarAway = 384;  // a saucer this far outside the view leaves

// Drawing order: shots under saucers under blasts under the ship.
constexpr int32_t kShotPriority = 10;
constexpr int32_t kSaucerPriority = 20;
constexpr int32_t kBlastPriority = 30;
constexpr int32_t kShipPriority = 100;

// Collision groups: friends share a group and never collide.
constexpr int32_t kFriendGroup = 1;
constexpr int32_t kSaucerGroup = 2;
constexpr int32_t kNoCollisions = 0;

// Needs low <= high; otherwise low wins, because the max is taken last.
int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return std::max(low, std::min(value, high));
}

// Gives -1, 0 or 1, by subtracting two comparisons that each count as 0 or 1.
int32_t SignOf(int32_t value) {
    return (value > 0) - (value < 0);
}

}  // namespace

// Finish calls the host, so the host must still exist when a scene that was not finished is
// destroyed.
ScrollerScene::~ScrollerScene() {
    Finish();
}

std::string ScrollerScene::Summary() const {
    return std::to_string(hits_) + " saucers shot, " + std::to_string(bumps_) +
           " met the ship, view at " + std::to_string(scrollX_) + "," + std::to_string(scrollY_);
}

// A key stays down from its Press to its Release, so the ship runs diagonally between frames 50
// and 90, when Right and Down are both held.
InputScript ScrollerScene::DefaultScript() const {
    using Do = InputAction::Kind;
    // East along the top of the world, down, back west firing, up and east.
    return InputScript({
        {1, Do::Press, InputKey::Right},
        {1, Do::Press, InputKey::Space},
        {50, Do::Press, InputKey::Down},
        {90, Do::Release, InputKey::Right},
        {120, Do::Release, InputKey::Space},
        {130, Do::Release, InputKey::Down},
        {130, Do::Press, InputKey::Left},
        {135, Do::Press, InputKey::Space},
        {170, Do::Press, InputKey::Up},
        {200, Do::Release, InputKey::Left},
        {215, Do::Release, InputKey::Up},
        {215, Do::Press, InputKey::Right},
        {240, Do::Release, InputKey::Right},
        {240, Do::Release, InputKey::Space},
    });
}

// The handlers capture this, so the scene must outlive any event the surface raises. The backdrop
// is drawn before it is handed over as a property.
void ScrollerScene::Prepare(emulator::Host &host, void *surface) {
    host_ = &host;
    surface_ = surface;
    pictures_.backdrop = host.NewPicture(kTileSize, kTileSize);
    DrawGrassBackdrop(host.PictureSurface(pictures_.backdrop));
    host.Set(surface, "Depth", int32_t{depth_});
    host.Set(surface, "Backdrop", pictures_.backdrop);
    host.SetHandler(surface, "PaintTile",
                    [this](void *, emulator::EventArgs args) { return OnPaintTile(args); });
    host.SetHandler(surface, "Collision",
                    [this](void *, emulator::EventArgs args) { return OnCollision(args); });
}

// Needs Prepare first, for host_ and surface_. It makes every picture once, so that later changes
// of look just switch the Image property.
void ScrollerScene::Start() {
    emulator::Host &host = *host_;
    using art::MakePicture;
    for (int turn = 0; turn < art::kHeadings; ++turn) {
        auto heading = static_cast<art::Heading>(turn);
        pictures_.ship[turn] =
            MakePicture(host, art::kShipSize, art::kShipSize,
                        [&](emulator::PixelSurface &p) { art::DrawShip(p, heading, false); });
        pictures_.shipFlash[turn] =
            MakePicture(host, art::kShipSize, art::kShipSize,
                        [&](emulator::PixelSurface &p) { art::DrawShip(p, heading, true); });
    }
    pictures_.saucer = MakePicture(host, art::kSaucerSize, art::kSaucerSize, art::DrawSaucer);
    pictures_.shot = MakePicture(host, art::kShotSize, art::kShotSize, art::DrawShot);
    pictures_.blast = MakePicture(host, art::kBlastSize, art::kBlastSize, art::DrawBlast);
    shipShown_ = pictures_.ship[0];
    // The ship must be the first actor spawned: the other methods reach it as actors_.front(), and
    // later actors are added behind it.
    Spawn(Kind::Ship, shipShown_, 240, 176, kShipPriority, kFriendGroup);
}

// The order matters. Sprites retired since the last Step began are released before this one
// retires more. The view follows the ship after it has moved, and saucers then arrive around the
// new view. Closed actors are dropped last, when no loop is walking the list. Resetting moved_
// here lets collisions raised after this Step returns still count until the next one.
void ScrollerScene::Step(int frame) {
    moved_ = 0;
    ReleaseRetired();
    SteerShip();
    FollowShip();
    FireShots();
    MoveShots();
    SpawnSaucers(frame);
    MoveSaucers(frame);
    AgeBlasts();
    FlashShip();
    DropClosedActors();
}

// Keep this in step with the names passed to Set, Call and SetHandler: a name newly used there
// needs an entry here.
std::vector<PluginUse> ScrollerScene::Uses() const {
    using Use = PluginUse::Kind;
    return {{Use::Property, "SpriteSurface", "Depth"},
            {Use::Property, "SpriteSurface", "Backdrop"},
            {Use::Event, "SpriteSurface", "PaintTile",
             "PaintTile(g As Graphics, xpos As Integer, ypos as Integer)"},
            {Use::Event, "SpriteSurface", "Collision", "Collision(s1 as Sprite, s2 as Sprite)"},
            {Use::Method, "SpriteSurface", "NewSprite",
             "NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite"},
            {Use::Method, "SpriteSurface", "KeyTest", "KeyTest(KeyCode as Integer) as Boolean"},
            {Use::Method, "SpriteSurface", "Scroll", "Scroll(dx as Integer, dy as Integer)"},
            {Use::Class, "Sprite", "Sprite"},
            {Use::Property, "Sprite", "Priority"},
            {Use::Property, "Sprite", "Group"},
            {Use::Property, "Sprite", "Image"},
            {Use::Property, "Sprite", "X"},
            {Use::Property, "Sprite", "Y"},
            {Use::Method, "Sprite", "Close", "Close"}};
}

// Can be called twice, as the destructor does after a normal end: the cleared host_ makes the
// second call return at once.
void ScrollerScene::Finish() {
    if (host_ == nullptr) return;
    for (Actor &actor : actors_) CloseActor(actor);
    actors_.clear();
    // Closing the actors above has just filled retired_, and no later Step will empty it.
    ReleaseRetired();
    std::vector<void *> pictures = {pictures_.backdrop, pictures_.saucer, pictures_.shot,
                                    pictures_.blast};
    pictures.insert(pictures.end(), pictures_.ship.begin(), pictures_.ship.end());
    pictures.insert(pictures.end(), pictures_.shipFlash.begin(), pictures_.shipFlash.end());
    for (void *picture : pictures) {
        // Pictures are null when Start has not run, and are skipped.
        if (picture != nullptr) host_->Release(picture);
    }
    pictures_ = {};
    host_ = nullptr;
}

// The arguments arrive as raw integers in the order of the declaration in Uses: graphics, then x,
// then y. It reads host_, so it works between Prepare and Finish.
intptr_t ScrollerScene::OnPaintTile(emulator::EventArgs args) {
    void *graphics = reinterpret_cast<void *>(args[0]);
    PaintTerrainTile(host_->GraphicsSurface(graphics), static_cast<int32_t>(args[1]),
                     static_cast<int32_t>(args[2]), kWorldColumns, kWorldRows);
    return 0;
}

// Handles one pair, in whichever order the surface names the two sprites. A shot that touches two
// saucers at once takes just one: the first event closes it, and Find then returns null for the
// second.
intptr_t ScrollerScene::OnCollision(emulator::EventArgs args) {
    Actor *first = Find(reinterpret_cast<void *>(args[0]));
    Actor *second = Find(reinterpret_cast<void *>(args[1]));
    if (first == nullptr || second == nullptr) return 0;
    // After this swap a saucer, if there is one, is in second, so the cases below need to look at
    // first alone.
    if (first->kind == Kind::Saucer) std::swap(first, second);
    if (second->kind != Kind::Saucer) return 0;  // groups keep everything else apart
    if (first->kind == Kind::Shot) {
        CloseActor(*first);
        ++hits_;
    } else if (first->kind == Kind::Ship) {
        flashFrames_ = kFlashLife;
        // Shows the flash at once instead of waiting for FlashShip in the next Step.
        ShowShip();
        ++bumps_;
    }
    TurnIntoBlast(*second);
    return 0;
}

// Skips closed actors, which can stay listed until the end of a Step, so a late event about one is
// ignored.
ScrollerScene::Actor *ScrollerScene::Find(void *sprite) {
    for (Actor &actor : actors_) {
        if (actor.sprite == sprite && !actor.closed) return &actor;
    }
    return nullptr;
}

// Adds an actor and its sprite, whose reference the scene then owns until ReleaseRetired. Use the
// returned reference before the next Spawn, since adding to the list may move its elements. Do not
// call this from inside a loop over actors_.
ScrollerScene::Actor &ScrollerScene::Spawn(Kind kind, void *picture, int32_t x, int32_t y,
                                           int32_t priority, int32_t group) {
    emulator::Value made = host_->Call(surface_, "NewSprite", {picture, x, y});
    void *const *sprite = std::get_if<void *>(&made);
    actors_.push_back({kind, sprite != nullptr ? *sprite : nullptr, x, y});
    Actor &actor = actors_.back();
    if (actor.sprite != nullptr) {
        host_->Set(actor.sprite, "Priority", priority);
        // After NewSprite: the collision detector learns of a sprite through
        // its group, and a new sprite starts in group 0.
        host_->Set(actor.sprite, "Group", group);
    } else {
        // With no sprite to work on, the actor counts as closed from the start, so CloseActor and
        // Place leave it alone and it never reaches retired_.
        actor.closed = true;
    }
    ++moved_;
    return actor;
}

// Marks the actor but leaves it in actors_, so callers may close while looping over the list. The
// closed flag also makes sure that a sprite enters retired_ once and is released once.
void ScrollerScene::CloseActor(Actor &actor) {
    if (actor.closed) return;
    actor.closed = true;
    host_->Call(actor.sprite, "Close");
    // The program's reference goes at the next Step: the frame that closed
    // the sprite may still be walking a collision list that names it.
    retired_.push_back(actor.sprite);
    ++moved_;
}

// Reuses the saucer's own sprite for the blast. The new kind takes it out of MoveSaucers and the
// saucer count, and age restarts so that AgeBlasts times the blast and not the saucer's life.
void ScrollerScene::TurnIntoBlast(Actor &saucer) {
    saucer.kind = Kind::Blast;
    saucer.age = 0;
    saucer.vx = saucer.vy = 0;
    // Without this the blast would stay in the saucers' group and could still collide with the
    // ship or shots.
    host_->Set(saucer.sprite, "Group", kNoCollisions);
    host_->Set(saucer.sprite, "Image", pictures_.blast);
    host_->Set(saucer.sprite, "Priority", kBlastPriority);
    ++moved_;
}

// Moves an actor by its velocity. The actor's x and y are the master copy and are written to the
// sprite, never read back. An actor at rest costs no host calls and is not counted as moved.
void ScrollerScene::Place(Actor &actor) {
    if (actor.closed) return;
    if (actor.vx == 0 && actor.vy == 0) return;
    actor.x += actor.vx;
    actor.y += actor.vy;
    host_->Set(actor.sprite, "X", actor.x);
    host_->Set(actor.sprite, "Y", actor.y);
    ++moved_;
}

void ScrollerScene::ReleaseRetired() {
    for (void *sprite : retired_) host_->Release(sprite);
    retired_.clear();
}

void ScrollerScene::DropClosedActors() {
    std::erase_if(actors_, [](const Actor &actor) { return actor.closed; });
}

// Turns held keys into one move and perhaps a request to shoot, which FireShots carries out later
// in the Step. Opposite keys cancel out.
void ScrollerScene::SteerShip() {
    Actor &ship = actors_.front();
    auto held = [&](int32_t key) {
        emulator::Value down = host_->Call(surface_, "KeyTest", {key});
        const bool *answer = std::get_if<bool>(&down);
        // An answer that is not a boolean counts as a key that is up.
        return answer != nullptr && *answer;
    };
    int32_t dx = (held(kHostKeyRight) ? 1 : 0) - (held(kHostKeyLeft) ? 1 : 0);
    int32_t dy = (held(kHostKeyDown) ? 1 : 0) - (held(kHostKeyUp) ? 1 : 0);
    // Facing keeps its last value while the ship rests, so shots still have a direction to go.
    if (dx != 0 || dy != 0) {
        facingX_ = dx;
        facingY_ = dy;
    }
    int32_t x = Clamp(ship.x + dx * kShipSpeed, 0, kWorldWidth - art::kShipSize);
    int32_t y = Clamp(ship.y + dy * kShipSpeed, 0, kWorldHeight - art::kShipSize);
    // Velocity comes from the clamped target, so the ship stops at the world's edge: at x 0 with
    // Left held, vx is 0.
    ship.vx = x - ship.x;
    ship.vy = y - ship.y;
    Place(ship);
    // Counts down whether or not space is held. After a shot sets it to 6, it reaches 0 again six
    // Steps later, which allows the next one.
    fireCooldown_ = std::max(0, fireCooldown_ - 1);
    if (held(kHostKeySpace) && fireCooldown_ == 0) {
        fireCooldown_ = kFireInterval;
        wantsShot_ = true;
    }
}

// Scrolls just enough to keep the ship outside the margins. With scrollX_ at 100 and the ship at x
// 272, the gap is 172, under 176, so wantX becomes 96 and the view moves by -4.
void ScrollerScene::FollowShip() {
    const Actor &ship = actors_.front();
    int32_t wantX = scrollX_, wantY = scrollY_;
    if (ship.x - scrollX_ < kFollowMarginX) wantX = ship.x - kFollowMarginX;
    if (ship.x + art::kShipSize - scrollX_ > kViewWidth - kFollowMarginX) {
        wantX = ship.x + art::kShipSize - (kViewWidth - kFollowMarginX);
    }
    if (ship.y - scrollY_ < kFollowMarginY) wantY = ship.y - kFollowMarginY;
    if (ship.y + art::kShipSize - scrollY_ > kViewHeight - kFollowMarginY) {
        wantY = ship.y + art::kShipSize - (kViewHeight - kFollowMarginY);
    }
    // Near the world's edge the view stops here and the ship may enter the margin.
    wantX = Clamp(wantX, 0, kWorldWidth - kViewWidth);
    wantY = Clamp(wantY, 0, kWorldHeight - kViewHeight);
    int32_t dx = wantX - scrollX_, dy = wantY - scrollY_;
    if (dx == 0 && dy == 0) return;
    // Scroll takes a distance, not a position, so scrollX_ and scrollY_ must be updated with each
    // call to stay equal to where the view is.
    host_->Call(surface_, "Scroll", {dx, dy});
    scrollX_ = wantX;
    scrollY_ = wantY;
}

void ScrollerScene::FireShots() {
    if (!wantsShot_) return;
    wantsShot_ = false;
    const Actor &ship = actors_.front();
    // Centres the shot on the ship.
    int32_t x = ship.x + (art::kShipSize - art::kShotSize) / 2;
    int32_t y = ship.y + (art::kShipSize - art::kShotSize) / 2;
    Actor &shot = Spawn(Kind::Shot, pictures_.shot, x, y, kShotPriority, kFriendGroup);
    // Diagonal shots are a little slower per axis, about as fast overall.
    int32_t speed = (facingX_ != 0 && facingY_ != 0) ? kShotSpeed * 2 / 3 : kShotSpeed;
    shot.vx = facingX_ * speed;
    shot.vy = facingY_ * speed;
}

void ScrollerScene::MoveShots() {
    for (Actor &actor : actors_) {
        if (actor.kind != Kind::Shot || actor.closed) continue;
        // A shot makes 45 moves, the first in the Step that fired it, and is closed on the 46th
        // count. Flying straight it covers 405 pixels.
        if (++actor.age > kShotLife) {
            CloseActor(actor);
            continue;
        }
        Place(actor);
    }
}

// A linear congruential generator: unsigned arithmetic wraps by design, and the high bits are
// returned because the low ones repeat after short periods. The sequence depends on nothing but
// the starting random_, so adding or removing a call changes all later saucers.
uint32_t ScrollerScene::Random() {
    random_ = random_ * 1103515245u + 12345u;
    return random_ >> 16;
}

void ScrollerScene::SpawnSaucers(int frame) {
    if (frame % kSpawnInterval != 0) return;
    int saucers =
        static_cast<int>(std::count_if(actors_.begin(), actors_.end(), [](const Actor &a) {
            return a.kind == Kind::Saucer && !a.closed;
        }));
    // At the limit this arrival is skipped, not postponed; the next chance comes 15 frames later.
    if (saucers >= kMaxSaucers) return;
    // Just outside one edge of the view, anywhere along it.
    int32_t along = static_cast<int32_t>(Random() % 1000);
    int32_t x = 0, y = 0;
    switch (Random() % 4) {
        case 0:  // above
            x = scrollX_ + along * kViewWidth / 1000;
            y = scrollY_ - art::kSaucerSize - 8;
            break;
        case 1:  // below
            x = scrollX_ + along * kViewWidth / 1000;
            y = scrollY_ + kViewHeight + 8;
            break;
        case 2:  // left
            x = scrollX_ - art::kSaucerSize - 8;
            y = scrollY_ + along * kViewHeight / 1000;
            break;
        default:  // right
            x = scrollX_ + kViewWidth + 8;
            y = scrollY_ + along * kViewHeight / 1000;
            break;
    }
    Spawn(Kind::Saucer, pictures_.saucer, x, y, kSaucerPriority, kSaucerGroup);
}

void ScrollerScene::MoveSaucers(int frame) {
    // A copy, taken after SteerShip, so saucers aim at where the ship is now.
    const Actor ship = actors_.front();
    for (Actor &actor : actors_) {
        if (actor.kind != Kind::Saucer || actor.closed) continue;
        ++actor.age;
        // A new saucer has no course yet, so it gets one on its first count instead of waiting for
        // the next multiple of 8.
        if (actor.age == 1 || frame % kAimInterval == 0) {
            // Home in on the ship, with a wobble of one pixel either way.
            int32_t wobble = static_cast<int32_t>(Random() % 3) - 1;
            // The wobble is added on one axis and taken off the other, which bends the course.
            // With the ship to the lower right, a wobble of 1 gives 3 across and 1 down, and -1
            // gives 1 across and 3 down.
            actor.vx = Clamp(SignOf(ship.x - actor.x) * 2 + wobble, -3, 3);
            actor.vy = Clamp(SignOf(ship.y - actor.y) * 2 - wobble, -3, 3);
        }
        // ("far" would be the Windows headers' old pointer qualifier.)
        bool strayed = actor.x < scrollX_ - kFarAway ||
                       actor.x > scrollX_ + kViewWidth + kFarAway ||
                       actor.y < scrollY_ - kFarAway || actor.y > scrollY_ + kViewHeight + kFarAway;
        if (strayed) {
            CloseActor(actor);
            continue;
        }
        Place(actor);
    }
}

void ScrollerScene::AgeBlasts() {
    for (Actor &actor : actors_) {
        // The age grows only for open blasts, because the tests before it stop the increment for
        // other actors.
        if (actor.kind == Kind::Blast && !actor.closed && ++actor.age > kBlastLife) {
            CloseActor(actor);
        }
    }
}

// A bump sets the count to 12, so the plain picture returns in the twelfth Step after it; another
// bump meanwhile starts the count again.
void ScrollerScene::FlashShip() {
    if (flashFrames_ > 0) --flashFrames_;
    ShowShip();
}

void ScrollerScene::ShowShip() {
    // The nose follows the last way the ship went, sideways winning over
    // up and down on a diagonal.
    art::Heading heading = facingX_ > 0   ? art::Heading::Right
                           : facingX_ < 0 ? art::Heading::Left
                           : facingY_ > 0 ? art::Heading::Down
                                          : art::Heading::Up;
    const auto &pictures = flashFrames_ > 0 ? pictures_.shipFlash : pictures_.ship;
    void *wanted = pictures[static_cast<size_t>(heading)];
    // Called at least once a Step, so the Image is set only when the picture really changes.
    if (wanted == shipShown_) return;
    shipShown_ = wanted;
    host_->Set(actors_.front().sprite, "Image", wanted);
    ++moved_;
}

}  // namespace player
