// The host emulator: a stand-in for the visual development environment that
// loads a plug-in library, answers its callbacks by name, keeps its records,
// owns instances, windows, pictures, graphics, strings and folder items, and
// counts every reference that the plug-in takes and gives back.  Tests, the
// player and the benchmarks drive the plug-ins through it exactly as a host
// program would: classes, properties, methods and events by name.
//
// One Host is active at a time in a process (the callbacks carry no context);
// each Host loads its own fresh copy of a plug-in, so that the plug-in's
// process-wide state (cached callbacks, the shared tile picture) starts anew.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "emulator/declaration.h"
#include "emulator/ledger.h"
#include "emulator/pixel_surface.h"
#include "host/host_abi.h"

namespace emulator {

// A value as the host language passes it: nothing, an integer, a boolean, an
// object (instance, picture, graphics, folder item) or a string.
using Value = std::variant<std::monostate, int32_t, bool, void *, HostString>;

struct HostOptions {
    bool runtime = true;               // TORVinRuntime's answer
    std::set<std::string> unresolved;  // callback names the resolver withholds
    int32_t dataOffsetBase = 24;       // first dataOffset; each class gets its own
    // False: like a host that takes no reference of its own while it calls a
    // plug-in function, so that an instance lives by the program's, the
    // window's and the plug-in's references alone (event handlers are still
    // held while they run).
    bool holdsInstancesDuringCalls = true;
};

struct Registration {
    enum class Kind { Class, Control, GlobalMethod };
    Kind kind;
    std::string name;
    void *record;  // ClassDefinition*, ControlDefinition* or MethodDefinition*
};

// Arguments of an event after the instance, as the plug-in passed them.
using EventArgs = std::span<const intptr_t>;
using EventHandler = std::function<intptr_t(void *instance, EventArgs args)>;

struct ClassInfo;
struct PropertyEntry;

// What Host::FindProperty found: the class and its property, or nothing.
struct PropertyRef {
    const ClassInfo *owner = nullptr;
    const PropertyEntry *entry = nullptr;
};

class Host {
  public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // The host whose callbacks are live, or null.
    static Host *Active();

    // Loads a fresh copy of the plug-in file and calls its TORVPluginMain.
    // On failure returns false and says why in *error.
    bool Load(const std::string &path, std::string *error = nullptr);
    // Calls the last loaded plug-in's TORVPluginMain once more, as a host
    // that misbehaves would.
    void EnterAgain();

    // --- What the plug-in registered -----------------------------------
    const std::vector<Registration> &Registrations() const;
    int32_t AnnouncedVersion() const;  // -1 when never announced
    ClassDefinition *FindClass(std::string_view name) const;
    ControlDefinition *FindControl(std::string_view name) const;
    MethodDefinition *FindGlobalMethod(std::string_view name) const;
    // The declarations the host could read of the method, or the event, of
    // that name of the class or control of that name (none when it has no
    // such method or event), so that a program can check that it is there
    // and takes the parameters it was written for.
    std::vector<Declaration> MethodDeclarations(std::string_view className,
                                                std::string_view method) const;
    std::vector<Declaration> EventDeclarations(std::string_view className,
                                               std::string_view event) const;
    // The class name of a live instance or control, or "".
    std::string ClassOf(void *instance) const;
    // Every callback name the plug-in asked the resolver for, in order.
    const std::vector<std::string> &ResolvedNames() const;
    // The module (dlopen's or LoadLibrary's handle) of the plug-in loaded
    // last, for a test build's exports beside TORVPluginMain; null before.
    void *PluginModule() const;
    // How often the plug-in asked the resolver for `name`.
    int ResolverAsks(std::string_view name) const;
    // From now on the resolver answers none for `name` (withheld) or the
    // callback again (not withheld), as a host that gains or loses a
    // service while the program runs.  An address the plug-in already
    // holds is not taken back.
    void WithholdCallback(std::string_view name, bool withheld);

    // --- Objects the program makes; each comes with one program reference ---
    void *NewInstance(std::string_view className);  // constructor run; null if unknown
    void *NewWindow(int width, int height, Rgb background = {255, 255, 255});
    // A control placed in a window: instance data cleared, initialiser run.
    void *NewControl(std::string_view controlName, void *window, HostRect bounds);
    // The same for the control of one record, when two plug-ins register
    // the same name.
    void *NewControl(const ControlDefinition *record, void *window, HostRect bounds);
    void *NewPicture(int width, int height, int depth = 32);
    void *LoadPicture(const std::string &pngPath);  // null if unreadable
    HostString NewString(std::string_view text);
    void *NewFolderItem(std::string_view path);
    void Retain(void *object);
    void Release(void *object);        // gives back one program reference
    void ReleaseString(HostString s);  // the same for a string

    // --- Control behaviour, as the host calls it -------------------------
    void OpenControl(void *control);   // slot 9
    void PaintControl(void *control);  // slot 2, with a fresh window graphics
    void CloseControl(void *control);  // slot 10; the window lets the control go
    HostRect ControlBounds(void *control) const;
    void MoveControl(void *control, HostRect bounds);

    // --- Properties and methods by name -----------------------------------
    Value Get(void *instance, std::string_view property);
    // False when the class has no such property or it is read-only.
    bool Set(void *instance, std::string_view property, Value value);
    // A property found once by class and name, as a compiled program refers
    // to it; setting through it skips the look-up by name.  Set answers
    // false for an instance of another class, or a reference to nothing.
    PropertyRef FindProperty(std::string_view className, std::string_view property) const;
    bool Set(void *instance, PropertyRef property, Value value);
    Value Call(void *instance, std::string_view method, const std::vector<Value> &args = {});
    Value CallGlobal(std::string_view method, const std::vector<Value> &args = {});

    int32_t GetInt(void *instance, std::string_view property);
    bool GetBool(void *instance, std::string_view property);
    void *GetObject(void *instance, std::string_view property);

    // --- Events ---------------------------------------------------------------
    // Installs the program's handler for one event of one instance; an empty
    // handler removes it.  GetEventInstance answers installed handlers only.
    void SetHandler(void *instance, std::string_view eventName, EventHandler handler);
    // How often the plug-in asked for / raised each event of an instance.
    int EventRaises(void *instance, std::string_view eventName) const;

    // --- Pixels ---------------------------------------------------------------
    PixelSurface &WindowSurface(void *window);
    PixelSurface &PictureSurface(void *picture);
    // The surface a graphics object draws into (a window's or a picture's).
    PixelSurface &GraphicsSurface(void *graphics);
    void *GraphicsTarget(void *graphics) const;

    // --- Strings ---------------------------------------------------------------
    static std::string Text(HostString s);  // "" for none
    uint32_t StringEncoding(HostString s) const;

    // --- The thread's messages, keyboard, mouse and clock -------------------
    // Posts a message that runs `action` when the plug-in's loop dispatches it.
    void PostToProgram(std::function<void()> action);
    void SetKeyDown(int virtualKey, bool down);
    void SetMouseDown(bool down);
    void UseManualClock(uint32_t start, uint32_t stepPerRead);
    void AdvanceClock(uint32_t milliseconds);
    std::string DebugOutput() const;
    void ClearDebugOutput();

    // --- References -----------------------------------------------------------
    Ledger &ledger();
    const Ledger &ledger() const;
    // Empty when every reference the plug-in took was given back exactly once
    // and nothing went wrong; otherwise one line per fault.
    std::string LedgerReport(const LedgerAllowance &allowance = {}) const;

    // Internal: the callbacks reach the host through this.
    struct Impl;
    Impl &impl();

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace emulator
