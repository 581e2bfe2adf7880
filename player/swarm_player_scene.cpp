// The swarm (swarm_definition.h) as a player scene.
#include "player/swarm_player_scene.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace player {

int SwarmPlayerScene::ViewWidth() const {
    return swarm::kViewWidth;
}

int SwarmPlayerScene::ViewHeight() const {
    return swarm::kViewHeight;
}

void SwarmPlayerScene::Prepare(emulator::Host &host, void *surface) {
    host_ = &host;
    scene_ = std::make_unique<swarm::SwarmScene>(host, surface, count_, depth_);
    if (!collisions_) return;
    // The handler captures this, so this object must outlive the surface's last Collision event.
    host.SetHandler(surface, "Collision",
                    [this](void *, emulator::EventArgs args) { return OnCollision(args); });
}

namespace {

// Fewer sprites than this are made and closed in a moment.
constexpr size_t kSpritesWorthTelling = 5000;

}  // namespace

swarm::SwarmScene::Progress SwarmPlayerScene::Tenths(const char *stage, const char *verb) const {
    // An empty function means no reports; Build and Close test for it before calling.
    if (!progress_ || static_cast<size_t>(count_) < kSpritesWorthTelling) return {};
    return [this, stage, verb](size_t done, size_t total) {
        // At least 1, so the remainder below never divides by zero. With 5005 sprites a tenth is
        // 500, giving lines at 500 to 5000 and a last one at 5005.
        const size_t tenth = std::max<size_t>(total / 10, 1);
        if (done % tenth != 0 && done != total) return;
        progress_(std::string(stage) + ": " + std::to_string(done) + " of " +
                  std::to_string(total) + " sprites " + verb);
    };
}

void SwarmPlayerScene::Start() {
    scene_->Build(Tenths("set-up", "made"));
    if (!collisions_) return;
    // A group of its own for every disc, as the benchmarks' collision run
    // does, so that every touching pair raises Collision.
    for (size_t i = 0; i < scene_->sprites().size(); ++i) {
        // The event hands over sprite pointers, which can differ between runs; the index does not.
        indexOfSprite_[scene_->sprites()[i]] = static_cast<uint32_t>(i);
        host_->Set(scene_->sprites()[i], "Group", static_cast<int32_t>(i + 1));
    }
}

void SwarmPlayerScene::Step(int frame) {
    // Set before the move, so an event raised during it carries the new frame number.
    frame_ = frame;
    scene_->Step();
}

intptr_t SwarmPlayerScene::OnCollision(emulator::EventArgs args) {
    auto indexOf = [this](intptr_t sprite) {
        // A sprite that is not in the map is digested as UINT32_MAX rather than skipped.
        auto found = indexOfSprite_.find(reinterpret_cast<void *>(sprite));
        return found != indexOfSprite_.end() ? found->second : UINT32_MAX;
    };
    for (uint32_t word : {static_cast<uint32_t>(frame_), indexOf(args[0]), indexOf(args[1])}) {
        for (int byte = 0; byte < 4; ++byte) {
            // Low byte first whatever the machine's byte order: frame 258 goes in as 2, 1, 0, 0.
            // The exclusive or comes before the multiplication, which wraps at 32 bits.
            collisionDigest_ = (collisionDigest_ ^ ((word >> (8 * byte)) & 0xFF)) * 16777619u;
        }
    }
    ++events_;
    return 0;
}

std::string SwarmPlayerScene::Summary() const {
    if (!collisions_) return "";
    char digest[9];
    std::snprintf(digest, sizeof digest, "%08x", static_cast<unsigned>(collisionDigest_));
    return std::to_string(events_) + " collisions, digest " + digest;
}

int SwarmPlayerScene::SpritesMoved() const {
    // Every body has a non-zero velocity on both axes, so all move each frame.
    return static_cast<int>(scene_ != nullptr ? scene_->bodies().size() : 0);
}

std::vector<PluginUse> SwarmPlayerScene::Uses() const {
    using Kind = PluginUse::Kind;
    // Kept by hand in step with the names that SwarmScene passes to the host; a new property or
    // method there needs an entry here.
    std::vector<PluginUse> uses = {
        {Kind::Property, "SpriteSurface", "Depth"},
        {Kind::Property, "SpriteSurface", "Backdrop"},
        {Kind::Method, "SpriteSurface", "NewSprite",
         "NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite"},
        {Kind::Class, "Sprite", "Sprite"},
        {Kind::Property, "Sprite", "X"},
        {Kind::Property, "Sprite", "Y"},
        {Kind::Method, "Sprite", "Close", "Close"}};
    if (collisions_) {
        uses.push_back(
            {Kind::Event, "SpriteSurface", "Collision", "Collision(s1 as Sprite, s2 as Sprite)"});
        uses.push_back({Kind::Property, "Sprite", "Group"});
    }
    return uses;
}

void SwarmPlayerScene::Finish() {
    // Closed here first because the destructor's own Close reports no progress. The event count
    // and digest are kept outside the scene, so Summary still answers afterwards.
    if (scene_ != nullptr) scene_->Close(Tenths("tear-down", "closed"));
    scene_.reset();
}

}  // namespace player
