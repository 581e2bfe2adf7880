// A scene: the program that the player runs on one SpriteSurface.  It talks
// to the surface and its sprites only by name, as a program of the host does.
//
// The player calls, in order: Prepare (the control exists but is not open,
// so the Collision handler installed here is seen by the open handler),
// Start (after the first paint), Step once per NextFrame, Finish.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/host_emulator.h"
#include "player/input_script.h"

namespace player {

// Host key codes that KeyTest takes.
inline constexpr int32_t kHostKeyLeft = 123;
inline constexpr int32_t kHostKeyRight = 124;
inline constexpr int32_t kHostKeyDown = 125;
inline constexpr int32_t kHostKeyUp = 126;
inline constexpr int32_t kHostKeySpace = 49;

// A class, property, method or event of the plug-in that a scene uses by
// name; the player finds each before the first frame.
struct PluginUse {
    enum class Kind { Class, Property, Method, Event };
    Kind kind;
    const char *className;
    const char *name;  // the class's own name for a Class
    // For a method or an event, the declaration the scene's code is written
    // for, as the plug-in gives it: its parameters' types must match.
    const char *declaration = nullptr;
};

class Scene {
  public:
    virtual ~Scene() = default;

    virtual int ViewWidth() const = 0;
    virtual int ViewHeight() const = 0;
    virtual int32_t DefaultFrameSpeed() const { return 2; }
    // Everything of the plug-in that Prepare, Start, Step and Finish use.
    virtual std::vector<PluginUse> Uses() const = 0;
    // The headless run's input when no script is given.
    virtual InputScript DefaultScript() const { return {}; }

    virtual void Prepare(emulator::Host &host, void *surface) = 0;
    virtual void Start() = 0;
    // One frame of the game, from the program's NextFrame (frames from 1).
    virtual void Step(int frame) = 0;
    // Sprites moved, made, closed or given a new picture since the last
    // Step began (its Collision handling included).
    virtual int SpritesMoved() const = 0;
    // Gives back every program reference that the scene holds.
    virtual void Finish() = 0;
    // How the game went, in one line, or "".
    virtual std::string Summary() const { return ""; }
};

// A line of progress for a long set-up or tear-down ("set-up: 10000 of
// 100000 sprites made"), for the player to show on a terminal.
using ProgressLine = std::function<void(const std::string &line)>;

struct SceneSettings {
    int sprites = 100;        // swarm
    int depth = 32;           // the surface's Depth
    bool collisions = false;  // swarm: Collision events raised and counted
    ProgressLine progress;    // none: say nothing
};

// The scene of a name from SceneNames(), or null.
std::unique_ptr<Scene> MakeScene(const std::string &name, const SceneSettings &settings);

}  // namespace player
