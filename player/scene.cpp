/*
 * Matches a name exactly, case included, and builds that scene from just the settings it takes:
 * depth alone for the scroller, four for the swarm.
 */
#include "player/scene.h"

#include "player/scene_scroller.h"
#include "player/swarm_player_scene.h"

namespace player {

std::unique_ptr<Scene> MakeScene(const std::string &name, const SceneSettings &settings) {
    if (name == "scroller") return std::make_unique<ScrollerScene>(settings.depth);
    if (name == "swarm") {
        return std::make_unique<SwarmPlayerScene>(settings.sprites, settings.depth,
                                                  settings.collisions, settings.progress);
    }
    return nullptr;
}

}  // namespace player
