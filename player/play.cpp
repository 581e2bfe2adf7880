#include "player/play.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "emulator/host_emulator.h"
#include "player/frame_driver.h"
#include "player/gif_writer.h"
#include "player/scene.h"
#include "player/staged_outputs.h"
#include "player/view_window.h"

namespace player {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kClockStart = 1000;  // ms; any start gives the same frames
constexpr uint32_t kClockStepPerRead = 1;
constexpr emulator::Rgb kWindowBackground = {40, 40, 40};
constexpr size_t kMaxScriptBytes = size_t{1} << 20;  // 1 MiB, far beyond any script of hand

int Fail(const std::string &message, int status = kExitFailed) {
    std::fprintf(stderr, "kestrune-play: %s\n", message.c_str());
    if (status == kExitUsage) std::fprintf(stderr, "run kestrune-play --help for the options\n");
    return status;
}

// The plug-in beside the player (the build folder, a copied folder), else
// where the installed tree keeps it, relative to the player.
std::string PluginPath(const Options &options, const std::string &executableFolder) {
    if (!options.pluginPath.empty()) return options.pluginPath;
    const fs::path beside = fs::path(executableFolder) / kPluginFileName;
#if defined(TORV_INSTALLED_PLUGIN_FOLDER)
    std::error_code code;
    const fs::path installed =
        fs::path(executableFolder) / TORV_INSTALLED_PLUGIN_FOLDER / kPluginFileName;
    if (!fs::exists(beside, code) && fs::exists(installed, code)) {
        return installed.lexically_normal().string();
    }
#endif
    return beside.string();
}

std::string SystemReason(int code) {
    return std::error_code(code, std::generic_category()).message();
}

bool ReadScript(const std::string &path, InputScript *script, std::string *error) {
    const std::string shown = ShownName(path);
    // A folder opens as a file on some systems and reads as nothing.
    std::error_code code;
    if (fs::is_directory(path, code)) {
        *error = "cannot read script " + shown + ": " + SystemReason(EISDIR);
        return false;
    }
    // A device or a pipe (/dev/zero) could be read without end, and a
    // script is a few lines: anything else is refused before reading.
    const fs::file_status status = fs::status(path, code);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        *error = "cannot read script " + shown + ": not a regular file";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read script " + shown + ": " + SystemReason(errno);
        return false;
    }
    // Read to one byte past the limit, so that a file that grows while it is
    // read is refused too.
    std::string text(kMaxScriptBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxScriptBytes) {
        *error = "cannot read script " + shown + ": larger than 1 MiB";
        return false;
    }
    std::string why;
    std::optional<InputScript> parsed = ParseInputScript(text, &why);
    if (!parsed) {
        *error = "script " + shown + ", " + why;
        return false;
    }
    *script = std::move(*parsed);
    return true;
}

// What the player makes in the host: the window and the control in it.
struct Stage {
    void *window = nullptr;
    void *surface = nullptr;
};

Stage MakeStage(emulator::Host &host, const Scene &scene) {
    Stage stage;
    int width = scene.ViewWidth(), height = scene.ViewHeight();
    stage.window = host.NewWindow(width, height, kWindowBackground);
    stage.surface =
        host.NewControl("SpriteSurface", stage.window,
                        HostRect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)});
    return stage;
}

void ReleaseStage(emulator::Host &host, Stage &stage) {
    // Nothing more when the user closed it already.  The window holds the
    // control; the program holds the window.
    host.CloseControl(stage.surface);
    host.Release(stage.window);
}

// The plug-in's verdict on references: "" when balanced.
std::string LedgerVerdict(const emulator::Host &host) {
    return host.LedgerReport({.sharedTilePicture = true});
}

struct Outputs {
    std::string gif, png, screenshot;  // staged (temporary) paths, "" when not written
    std::string gifFinal, pngFinal, screenshotFinal;
};

class Player {
  public:
    Player(const Options &options, std::string pluginPath)
        : options_(options), pluginPath_(std::move(pluginPath)) {}

    int Run();

  private:
    bool Prepare(std::string *error);
    bool CheckInputs(std::string *error);
    bool ScreenshotIsAnOutput(std::string *error) const;
    bool OutputNamesAreFree(std::string *error) const;
    bool LoadPlugin(emulator::Host &host, std::string *error);
    std::string MissingUses(const emulator::Host &host) const;
    void StartScene(emulator::Host &host, const Stage &stage, FrameDriver &driver);
    int Finish(emulator::Host &host, Stage &stage, const FrameDriver &driver);
    void OpenWindowIfAsked();
    bool StageOutputs(std::string *error);
    bool WritePictures(emulator::Host &host, void *window, std::string *error);
    void Report(const FrameDriver &driver) const;
    void ReportActionsAfterTheLastFrame() const;

    const Options &options_;
    std::string pluginPath_;
    std::unique_ptr<Scene> scene_;
    InputScript script_;
    std::unique_ptr<ViewWindow> view_;
    StagedOutputs staged_;
    Outputs outputs_;
    GifWriter gif_;
    int32_t frameSpeed_ = 0;
    std::optional<int> frames_;
    int failure_ = kExitFailed;  // what a failed Prepare exits with
};

bool Player::CheckInputs(std::string *error) {
    std::error_code code;
    if (fs::is_directory(pluginPath_, code)) {
        *error = "the plug-in " + ShownName(pluginPath_) + " is a folder, not a plug-in file";
        return false;
    }
    if (!fs::is_regular_file(pluginPath_, code)) {
        *error = "no plug-in at " + ShownName(pluginPath_) +
                 " (build the Kestrune target, or name the file with --plugin)";
        return false;
    }
    // Long set-ups and tear-downs say how far they are, on a terminal, as
    // the frames do.
    ProgressLine progress;
    if (isatty(STDERR_FILENO) != 0) {
        progress = [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    }
    scene_ = MakeScene(options_.scene, {.sprites = options_.sprites,
                                        .depth = options_.depth,
                                        .collisions = options_.collisions,
                                        .progress = progress});
    if (scene_ == nullptr) {
        *error = "unknown scene \"" + options_.scene + "\"";
        return false;
    }
    if (!options_.screenshotPath.empty() && fs::is_directory(options_.screenshotPath, code)) {
        *error = "cannot write screenshot " + ShownName(options_.screenshotPath) + ": " +
                 SystemReason(EISDIR);
        return false;
    }
    if (!options_.scriptPath.empty()) return ReadScript(options_.scriptPath, &script_, error);
    return true;
}

// Actions of the user's script that no frame will play are reported before
// the run, so that a mistyped frame number does not pass unseen.
void Player::ReportActionsAfterTheLastFrame() const {
    if (options_.scriptPath.empty() || !frames_) return;
    int after = 0, first = 0;
    for (const InputAction &action : script_.actions()) {
        if (action.frame <= *frames_ || action.kind == InputAction::Kind::MouseUp) continue;
        if (after++ == 0) first = action.frame;
    }
    if (after == 0) return;
    std::fprintf(stderr,
                 "kestrune-play: script %s: %d action%s from frame %d on, after the last frame "
                 "(%d), will not be played\n",
                 ShownName(options_.scriptPath).c_str(), after, after == 1 ? "" : "s", first,
                 *frames_);
}

void Player::OpenWindowIfAsked() {
    if (!options_.window) return;
    std::string why;
    view_ = OpenViewWindow("kestrune-play: " + options_.scene, scene_->ViewWidth(),
                           scene_->ViewHeight(), &why);
    if (view_ == nullptr) {
        std::fprintf(stderr, "kestrune-play: %s; playing headless instead\n", why.c_str());
    }
}

bool Player::StageOutputs(std::string *error) {
    if (!options_.screenshotPath.empty()) {
        fs::path parent = fs::path(options_.screenshotPath).parent_path();
        if (!staged_.PrepareFolderFor(options_.screenshotPath,
                                      parent.empty() ? "." : parent.string(), error)) {
            return false;
        }
        outputs_.screenshotFinal = options_.screenshotPath;
        outputs_.screenshot = staged_.Stage(options_.screenshotPath, error);
        if (outputs_.screenshot.empty()) return false;
    }
    if (view_ != nullptr) return true;  // a window run writes only its screenshot
    if (!staged_.PrepareFolder(options_.outFolder, error)) return false;
    fs::path folder(options_.outFolder);
    outputs_.pngFinal = (folder / (options_.scene + ".png")).string();
    outputs_.png = staged_.Stage(outputs_.pngFinal, error);
    if (outputs_.png.empty()) return false;
    if (options_.gif) {
        outputs_.gifFinal = (folder / (options_.scene + ".gif")).string();
        int descriptor = -1;
        outputs_.gif = staged_.Stage(outputs_.gifFinal, error, &descriptor);
        if (outputs_.gif.empty()) return false;
        if (!gif_.Open(descriptor, ShownName(outputs_.gif), scene_->ViewWidth(),
                       scene_->ViewHeight(), error)) {
            return false;
        }
    }
    return true;
}

bool Player::WritePictures(emulator::Host &host, void *window, std::string *error) {
    std::string gifError;
    if (!outputs_.gif.empty() && !gif_.Close(&gifError)) {
        *error = gifError;
        return false;
    }
    const emulator::PixelSurface &pixels = host.WindowSurface(window);
    if (!outputs_.png.empty() && !pixels.SavePng(outputs_.png)) {
        *error = "cannot write " + ShownName(outputs_.pngFinal);
        return false;
    }
    if (!outputs_.screenshot.empty()) {
        if (view_ != nullptr) return view_->SaveScreenshot(outputs_.screenshot, error);
        if (!pixels.SavePng(outputs_.screenshot)) {
            *error = "cannot write " + ShownName(outputs_.screenshotFinal);
            return false;
        }
    }
    return true;
}

void Player::Report(const FrameDriver &driver) const {
    std::printf("scene %s: %d x %d view at depth %d, FrameSpeed %d, %s\n", options_.scene.c_str(),
                scene_->ViewWidth(), scene_->ViewHeight(), options_.depth, frameSpeed_,
                view_ != nullptr ? "in a window, real clock" : "headless, simulated clock");
    std::printf("%s", DescribeStats(driver.stats(), driver.CellsInView()).c_str());
    std::string summary = scene_->Summary();
    if (!summary.empty()) std::printf("game: %s\n", summary.c_str());
    const InputRouter &router = driver.router();
    if (router.closeRequested()) std::printf("ended by: window closed\n");
    if (router.stopRequested()) std::printf("ended by: Escape (Stop)\n");
    const bool endedEarly = !frames_ || driver.frame() < *frames_;
    if (endedEarly && router.clicked() && !router.closeRequested() && !router.stopRequested()) {
        std::printf("ended by: click (ClickToStop)\n");
    }
    for (const std::string *path :
         {&outputs_.gifFinal, &outputs_.pngFinal, &outputs_.screenshotFinal}) {
        if (!path->empty()) std::printf("wrote %s\n", ShownName(*path).c_str());
    }
}

// A screenshot under the name of one of the scene's outputs would be moved
// over it, or it over the screenshot, at the end of the run: a wrong command
// line, refused before any frame.  Names are compared with their folders
// resolved, so that ./out/scroller.png is out/scroller.png.
bool Player::ScreenshotIsAnOutput(std::string *error) const {
    if (options_.screenshotPath.empty() || view_ != nullptr) return false;
    auto resolved = [](const fs::path &path) {
        std::error_code code;
        fs::path absolute = fs::absolute(path, code);
        fs::path canonical = fs::weakly_canonical(absolute, code);
        return (code ? absolute : canonical).lexically_normal();
    };
    const fs::path shot = resolved(options_.screenshotPath);
    std::vector<std::string> outputs = {options_.scene + ".png"};
    if (options_.gif) outputs.push_back(options_.scene + ".gif");
    for (const std::string &name : outputs) {
        if (resolved(fs::path(options_.outFolder) / name) != shot) continue;
        *error = "--screenshot " + ShownName(options_.screenshotPath) +
                 " is the file the run writes as its " + name +
                 "; name another file, or another --out folder";
        return true;
    }
    return false;
}

// An output name taken by a folder (or a device, a pipe) would fail only
// at the end, when the finished file is moved onto it: refused before the
// run.  A file or a link there is replaced, as always.
bool Player::OutputNamesAreFree(std::string *error) const {
    std::vector<std::string> names;
    if (!options_.screenshotPath.empty()) names.push_back(options_.screenshotPath);
    if (view_ == nullptr) {
        names.push_back((fs::path(options_.outFolder) / (options_.scene + ".png")).string());
        if (options_.gif) {
            names.push_back((fs::path(options_.outFolder) / (options_.scene + ".gif")).string());
        }
    }
    for (const std::string &name : names) {
        std::error_code code;
        const fs::file_status status = fs::symlink_status(name, code);
        if (!fs::exists(status) || fs::is_regular_file(status) || fs::is_symlink(status)) continue;
        *error = "cannot write " + ShownName(name) + ": " +
                 (fs::is_directory(status) ? SystemReason(EISDIR) : "not a regular file");
        return false;
    }
    return true;
}

bool Player::Prepare(std::string *error) {
    if (!CheckInputs(error)) return false;
    OpenWindowIfAsked();
    if (ScreenshotIsAnOutput(error)) {
        failure_ = kExitUsage;
        return false;
    }
    if (!OutputNamesAreFree(error)) return false;
    if (view_ == nullptr && options_.scriptPath.empty()) script_ = scene_->DefaultScript();
    frameSpeed_ = options_.frameSpeed.value_or(scene_->DefaultFrameSpeed());
    frames_ = options_.frames;
    if (!frames_ && view_ == nullptr) frames_ = kDefaultHeadlessFrames;
    return true;
}

// "Name(a as T, b as U)" of a declaration, as the host language writes it.
std::string Written(const emulator::Declaration &declaration) {
    std::string text = declaration.name + "(";
    for (size_t i = 0; i < declaration.parameters.size(); ++i) {
        const emulator::Parameter &parameter = declaration.parameters[i];
        text += (i == 0 ? "" : ", ") + parameter.name + " as " + parameter.type;
    }
    return text + ")";
}

bool SameParameters(const emulator::Declaration &a, const emulator::Declaration &b) {
    if (a.parameters.size() != b.parameters.size()) return false;
    for (size_t i = 0; i < a.parameters.size(); ++i) {
        if (!emulator::SameName(a.parameters[i].type, b.parameters[i].type)) return false;
    }
    return true;
}

// "" when one of the plug-in's declarations of `use` takes the parameters
// the scene's code passes or is handed; else what is missing, or what it
// expected and found.  A handler written for other parameters would read
// its arguments as values of the wrong kind.
std::string DeclarationProblem(const char *kind, const PluginUse &use,
                               const std::vector<emulator::Declaration> &found) {
    if (found.empty()) return std::string("the ") + kind + " " + use.className + "." + use.name;
    if (use.declaration == nullptr) return "";
    const emulator::Declaration expected = emulator::ParseDeclaration(use.declaration);
    for (const emulator::Declaration &declaration : found) {
        if (SameParameters(declaration, expected)) return "";
    }
    return std::string("the ") + kind + " " + use.className + "." + Written(expected) +
           " (it declares " + use.className + "." + Written(found.front()) + ")";
}

// What the scene and the player itself use of the plug-in and the plug-in
// lacks (a declaration it could not read, an older plug-in), found before
// the first frame rather than as a fault in the middle of the run.
std::string Player::MissingUses(const emulator::Host &host) const {
    using Kind = PluginUse::Kind;
    std::vector<PluginUse> uses = {{Kind::Property, "SpriteSurface", "FrameSpeed"},
                                   {Kind::Method, "SpriteSurface", "Run", "Run"},
                                   {Kind::Method, "SpriteSurface", "Stop", "Stop"},
                                   {Kind::Event, "SpriteSurface", "NextFrame", "NextFrame()"}};
    const std::vector<PluginUse> scene = scene_->Uses();
    uses.insert(uses.end(), scene.begin(), scene.end());
    std::string missing;
    for (const PluginUse &use : uses) {
        std::string what;
        switch (use.kind) {
            case Kind::Class:
                if (host.FindClass(use.name) == nullptr && host.FindControl(use.name) == nullptr) {
                    what = std::string("the class ") + use.name;
                }
                break;
            case Kind::Property:
                if (host.FindProperty(use.className, use.name).entry == nullptr) {
                    what = std::string("the property ") + use.className + "." + use.name;
                }
                break;
            case Kind::Method:
                what = DeclarationProblem("method", use,
                                          host.MethodDeclarations(use.className, use.name));
                break;
            case Kind::Event:
                what = DeclarationProblem("event", use,
                                          host.EventDeclarations(use.className, use.name));
                break;
        }
        if (what.empty()) continue;
        missing += (missing.empty() ? "" : ", ") + what;
    }
    return missing;
}

bool Player::LoadPlugin(emulator::Host &host, std::string *error) {
    // The emulator's message names the file and what is wrong with it.
    if (!host.Load(pluginPath_, error)) {
        const std::string shown = ShownName(pluginPath_);
        for (size_t at = error->find(pluginPath_); shown != pluginPath_ && at != std::string::npos;
             at = error->find(pluginPath_, at + shown.size())) {
            error->replace(at, pluginPath_.size(), shown);
        }
        return false;
    }
    if (host.FindControl("SpriteSurface") == nullptr) {
        *error = ShownName(pluginPath_) + " registers no SpriteSurface: not the Kestrune plug-in";
        return false;
    }
    std::string missing = MissingUses(host);
    if (!missing.empty()) {
        *error = ShownName(pluginPath_) + " lacks what the " + options_.scene +
                 " scene uses: " + missing;
        return false;
    }
    if (options_.verbose) {
        for (const emulator::Registration &r : host.Registrations()) {
            std::printf("registered %s\n", r.name.c_str());
        }
    }
    return true;
}

// The program's start: properties and handlers before the control opens
// (the open handler looks for a Collision handler), the first paint, then
// the sprites.
void Player::StartScene(emulator::Host &host, const Stage &stage, FrameDriver &driver) {
    scene_->Prepare(host, stage.surface);
    host.Set(stage.surface, "FrameSpeed", frameSpeed_);
    driver.ShowIn(view_.get());
    if (!outputs_.gif.empty()) driver.RecordInto(&gif_);
    host.SetHandler(stage.surface, "NextFrame", [&driver](void *, emulator::EventArgs) {
        driver.OnNextFrame();
        return intptr_t{0};
    });
    host.OpenControl(stage.surface);
    host.PaintControl(stage.surface);
    scene_->Start();
    driver.Begin();
}

int Player::Finish(emulator::Host &host, Stage &stage, const FrameDriver &driver) {
    std::string error = driver.recordingError();
    bool written = error.empty() && WritePictures(host, stage.window, &error);
    scene_->Finish();
    ReleaseStage(host, stage);
    std::string verdict = LedgerVerdict(host);

    if (!written) return Fail(error);
    if (!staged_.Commit(&error)) return Fail(error);
    Report(driver);
    if (!verdict.empty()) {
        std::fprintf(stderr, "kestrune-play: the plug-in left references unbalanced:\n%s",
                     verdict.c_str());
        return kExitUnbalanced;
    }
    if (options_.verbose) std::printf("references: balanced\n");
    return kExitDone;
}

int Player::Run() {
    std::string error;
    if (!Prepare(&error)) return Fail(error, failure_);
    // The plug-in loads, and shows it has what the scene uses, before any
    // output file is made: one that crashes while loading leaves nothing.
    emulator::Host host;
    if (!LoadPlugin(host, &error)) return Fail(error);
    if (!StageOutputs(&error)) return Fail(error);
    ReportActionsAfterTheLastFrame();
    // Headless, time is simulated: every read of the tick count moves it on
    // by a millisecond, so that frames fall on the same loop passes each run.
    if (view_ == nullptr) host.UseManualClock(kClockStart, kClockStepPerRead);

    Stage stage = MakeStage(host, *scene_);
    FrameDriver driver(
        host, stage.window, stage.surface, *scene_, script_,
        {.frames = frames_, .frameSpeed = frameSpeed_, .progress = isatty(STDERR_FILENO) != 0});
    StartScene(host, stage, driver);
    host.Call(stage.surface, "Run");
    driver.End();
    return Finish(host, stage, driver);
}

}  // namespace

int Play(const Options &options, const std::string &executableFolder) {
    Player player(options, PluginPath(options, executableFolder));
    return ExitAfterOutput(player.Run());
}

int ExitAfterOutput(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    const int reason = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "kestrune-play: cannot write to standard output: %s\n",
                 SystemReason(reason).c_str());
    return status == kExitDone ? kExitFailed : status;
}

}  // namespace player
