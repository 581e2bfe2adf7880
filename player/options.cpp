/*
 * Reads the command line into an Options value in one pass from left to right, and stops at the
 * first mistake. Each argument is split at its "=" if it has one, matched against the known
 * options, and its value, attached or in the next argument, is checked before it is stored. Rules
 * that join two options wait until all arguments are read, because options may come in any order.
 * A message in error_ is the one sign of failure: it ends the loop and decides what the caller
 * gets.
 */
#include "player/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <utility>

#include "player/input_script.h"

namespace player {

namespace {

// The names are written out again in Check's message and in HelpText, so a new scene has to be
// added there too.
const std::vector<std::string> kSceneNames = {"scroller", "swarm"};

// Both ends belong to the range.
struct NumberRange {
    int low, high;
};

// A whole number in range, or a message that names the option.
std::optional<int> ParseNumber(const std::string &option, const std::string &text,
                               NumberRange range, std::string *error) {
    int value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: 12a stops at the a, and 99999999999 does not fit an int,
    // so both are refused with the same message as a number out of range. A leading minus is read,
    // a leading plus is not.
    if (text.empty() || failure != std::errc{} || end != text.data() + text.size() ||
        value < range.low || value > range.high) {
        *error = option + " wants a whole number from " + std::to_string(range.low) + " to " +
                 std::to_string(range.high) + ", not " + Quoted(text);
        return {};
    }
    return value;
}

// The surface depths a scene may be played at.
std::optional<int> ParseDepth(const std::string &text, std::string *error) {
    // Comparing the text itself means that stoi cannot throw here, and that 08 is refused although
    // its value is 8.
    if (text == "8" || text == "16" || text == "32") return std::stoi(text);
    *error = "--depth wants 8, 16 or 32, not " + Quoted(text);
    return {};
}

bool IsSceneName(const std::string &name) {
    return std::find(kSceneNames.begin(), kSceneNames.end(), name) != kSceneNames.end();
}

bool EndsWithPng(const std::string &name) {
    // Keeps size() - 4 from wrapping round to a huge position for a short name.
    if (name.size() < 4) return false;
    std::string ending = name.substr(name.size() - 4);
    // Case does not count, so Shot.PNG passes. The unsigned char parameter matters, since tolower
    // is undefined for a negative char, which a byte above 127 may be.
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending == ".png";
}

// Parses one command line and is used once: next_, attached_ and error_ carry the state between
// the methods. It keeps a reference to the arguments, which must outlive it.
class Parser {
  public:
    explicit Parser(const std::vector<std::string> &arguments) : arguments_(arguments) {}

    // Options leave only when no error was found, so a caller cannot get a half-read set. --help
    // does not end the loop: a wrong argument after it is still an error.
    ParsedOptions Parse() {
        while (error_.empty() && next_ < arguments_.size()) TakeArgument(arguments_[next_++]);
        if (error_.empty()) Check();
        if (!error_.empty()) return {std::nullopt, error_};
        return {options_, ""};
    }

  private:
    // "--frames=5" is "--frames 5".
    void TakeArgument(const std::string &argument) {
        const size_t equals = argument.find('=');
        // Only arguments starting with "--" are split, so -v=1 goes whole to Take and is unknown
        // there. The split is at the first "=", so --out=a=b names the folder a=b.
        if (argument.rfind("--", 0) != 0 || equals == std::string::npos) {
            Take(argument);
            return;
        }
        const std::string option = argument.substr(0, equals);
        attached_ = argument.substr(equals + 1);
        Take(option);
        // Value empties attached_ when an option uses it. If it is still full, as after
        // --window=1, the option was a plain switch; an error already set, such as an unknown
        // option, keeps its own message.
        if (error_.empty() && attached_) error_ = option + " takes no value";
        attached_.reset();
    }

    void Take(const std::string &argument) {
        Options &o = options_;
        if (argument == "-h" || argument == "--help") {
            o.help = true;
        } else if (argument == "--window") {
            o.window = true;
        } else if (argument == "--no-gif") {
            o.gif = false;
        } else if (argument == "-v" || argument == "--verbose") {
            o.verbose = true;
        } else if (argument == "--scene") {
            TakeText(argument, &o.scene);
        } else if (argument == "--out") {
            TakeText(argument, &o.outFolder);
        } else if (argument == "--plugin") {
            TakeText(argument, &o.pluginPath);
        } else if (argument == "--script") {
            TakeText(argument, &o.scriptPath);
        } else if (argument == "--screenshot") {
            TakeText(argument, &o.screenshotPath);
        } else if (argument == "--frames") {
            TakeNumber(argument, {1, 10'000'000}, [&](int n) { o.frames = n; });
        } else if (argument == "--sprites") {
            // Remembers that the option was given, since the number cannot tell: --sprites 100
            // equals the default but is still refused for another scene.
            spritesGiven_ = true;
            TakeNumber(argument, {1, 100'000}, [&](int n) { o.sprites = n; });
        } else if (argument == "--collisions") {
            o.collisions = true;
        } else if (argument == "--depth") {
            TakeDepth(argument);
        } else if (argument == "--speed") {
            // The unit is a 60th of a second, so 600 is ten seconds a frame. Without the option
            // frameSpeed stays unset, which is not the same as 0.
            TakeNumber(argument, {0, 600}, [&](int n) { o.frameSpeed = n; });
        } else if (!argument.empty() && argument[0] != '-' && !sceneGiven_) {
            // One bare word is taken as the scene; a second falls through to the unknown option
            // below. --scene does not set this flag, so with both forms the later one wins.
            sceneGiven_ = true;
            o.scene = argument;
        } else {
            error_ = "unknown option " + Quoted(argument);
        }
    }

    std::optional<std::string> Value(const std::string &option) {
        // Moves the value out and leaves attached_ empty, which tells TakeArgument that it was
        // used. An empty value, as in --out=, still counts as present.
        if (attached_) return std::exchange(attached_, std::nullopt);
        if (next_ >= arguments_.size()) {
            error_ = option + " needs a value";
            return {};
        }
        // The next argument is the value whatever it looks like, so that --speed -1 reaches the
        // range check and gets its message.
        return arguments_[next_++];
    }

    void TakeText(const std::string &option, std::string *into) {
        std::optional<std::string> value = Value(option);
        // Value has already set the error when it returns nothing, so only a present but empty
        // text needs one here. The target is written only when there is no error, and a repeated
        // option overwrites the earlier value.
        if (value && value->empty()) error_ = option + " needs a value that is not empty";
        if (value && error_.empty()) *into = *value;
    }

    void TakeDepth(const std::string &option) {
        std::optional<std::string> value = Value(option);
        if (!value) return;
        std::optional<int> depth = ParseDepth(*value, &error_);
        if (depth) options_.depth = *depth;
    }

    // A callback stores the number because the targets differ in type: sprites is an int, frames
    // and frameSpeed are optional. It runs before this method returns, or not at all when the
    // number is refused.
    void TakeNumber(const std::string &option, NumberRange range,
                    const std::function<void(int)> &store) {
        std::optional<std::string> value = Value(option);
        if (!value) return;
        std::optional<int> number = ParseNumber(option, *value, range, &error_);
        if (number) store(*number);
    }

    void Check() {
        // Asking for help passes even with options that do not fit together, such as --help
        // --sprites 5.
        if (options_.help) return;
        // The scene's name is checked first, so the messages about swarm-only options are given
        // only for a scene that exists. The chain reports one broken rule at a time.
        if (!IsSceneName(options_.scene)) {
            error_ = "unknown scene " + Quoted(options_.scene) + " (scenes: scroller, swarm)";
        } else if (spritesGiven_ && options_.scene != "swarm") {
            error_ = "--sprites applies to the swarm scene only";
        } else if (options_.collisions && options_.scene != "swarm") {
            error_ = "--collisions applies to the swarm scene only";
        } else if (!options_.screenshotPath.empty() && !EndsWithPng(options_.screenshotPath)) {
            error_ = "--screenshot wants a file name ending in .png, not " +
                     Quoted(options_.screenshotPath);
        }
    }

    const std::vector<std::string> &arguments_;
    // Index of the next argument not yet taken; Parse moves it past each option and Value past a
    // separate value.
    size_t next_ = 0;
    Options options_;
    std::string error_;
    std::optional<std::string> attached_;  // the value after "=" of the option being taken
    bool sceneGiven_ = false;
    bool spritesGiven_ = false;
};

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string> &arguments) {
    // The result is returned by value, so nothing in it refers to the parser, which ends with this
    // statement.
    return Parser(arguments).Parse();
}

const std::vector<std::string> &SceneNames() {
    return kSceneNames;
}

std::string HelpText() {
    // The defaults and limits in the text, such as 240 frames and 100 sprites, are typed by hand
    // and must follow Options and kDefaultHeadlessFrames. Only the plug-in's name and installed
    // folder are joined in, and the last piece begins with the bracket that closes "(default:".
    return R"(kestrune-play: plays a game scene on the Kestrune sprite surface, the way a
program of the host would: it loads the Kestrune plug-in into the host emulator
and uses only the SpriteSurface and Sprite classes, their properties, methods
and events.

usage: kestrune-play [SCENE] [options]

Scenes:
  scroller   (the default) fly a ship over a scrolling world of 64-pixel tiles,
             shoot the saucers; arrow keys steer, space fires
  swarm      N discs bouncing in a 640 x 480 view (see --sprites); the scene
             that the benchmarks time

Without --window the player runs headless: it plays the scene for a number of
frames on a simulated clock with scripted input, so every run gives the same
pictures, and writes SCENE.gif (every frame) and SCENE.png (the last frame)
into the output folder.  Either way it then prints figures per frame, in
wall-clock time: work (the scene's step, collisions and composition) and
period (start to start: the work, the player's own recording, window update
and input, and the waiting; the last frame has none), sprites that the scene
moved, made or closed, and the 128 x 128 cells of the view whose pixels
changed.  On a terminal it shows progress: every 60th frame, and the set-up
and tear-down of a large swarm.  The GIF keeps the frames' own colours where
a frame has 255 or fewer, else it is quantised and dithered.

Options (a value may also follow an "=": --frames=5):
  --scene NAME       the scene, also accepted as the first word
  --sprites N        swarm only: how many sprites (default 100)
  --collisions       swarm only: every disc in a collision group of its own
                     and a Collision handler that counts the events; the
                     "game:" line gives their number and a digest of every
                     event in order (frame, the two discs)
  --frames N         frames to play (default 240; with --window, until the
                     window is closed)
  --speed N          FrameSpeed, in 60ths of a second per frame (default 2)
  --depth N          the surface's Depth, 8, 16 or 32 (default 32); the
                     window, PNG and GIF show it converted to 24-bit colour
  --out DIR          output folder (default ./out), made when missing
  --no-gif           write no GIF (the PNG of the last frame still)
  --script FILE      scripted input instead of the scene's own, one action a
                     line: "12 press right", "40 release right", "90 click",
                     "95 mouse down", "96 mouse up", "120 close"; keys: left
                     right up down space escape; a regular file of at
                     most 1 MiB
  --window           show the scene in a window (without a display the run
                     is headless, with a warning); arrow keys
                     and space play, Escape stops, a mouse click stops (the
                     surface's ClickToStop), closing the window ends the run.
                     Real clock; a --script is played into the window as if
                     typed.  No GIF is written.
  --screenshot FILE  save the last frame as shown, as FILE.png, its folder
                     made when missing; with --window, read back from the
                     window
  --plugin FILE      the Kestrune plug-in (default: )" +
           std::string(kPluginFileName) + R"( beside this
                     program)" +
#if defined(TORV_INSTALLED_PLUGIN_FOLDER)
           R"(, or, installed, in )" + std::string(TORV_INSTALLED_PLUGIN_FOLDER) + R"( from
                     its folder)" +
#endif
           R"()
  -v, --verbose      say more: the plug-in's registrations, the reference
                     ledger's verdict
  -h, --help         this text

Exit status: 0 done; 1 the run could not be done (plug-in, output folder,
script, writing); 2 a wrong command line; 3 the plug-in left host references
unbalanced (the report is printed).

Examples:
  kestrune-play                          # scroller, 240 frames into ./out
  kestrune-play swarm --sprites 1000 --frames 120 --no-gif
  kestrune-play --window                 # play it yourself
)";
}

}  // namespace player
