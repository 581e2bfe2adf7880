// The emulator's inner state, shared by the Host facade and the callbacks
// that the plug-in calls.  Not for tests: they use host_emulator.h.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "emulator/declaration.h"
#include "emulator/host_emulator.h"
#include "emulator/plugin_library.h"

namespace emulator {

// Who takes or gives back a reference.
enum class Holder { Program, Plugin, Host };

// A property's name and wire type, read from its record once at
// registration: a program sets properties by name many times a frame.
struct PropertyEntry {
    std::string_view name;
    WireType type = WireType::None;
    const PropertyDefinition *record = nullptr;
};

// A registered class or control as the host keeps it.
struct ClassInfo {
    std::string name;
    ClassDefinition *classRecord = nullptr;
    ControlDefinition *controlRecord = nullptr;
    std::vector<Declaration> methodDeclarations;
    std::vector<PropertyEntry> propertyEntries;

    void IndexProperties();

    int32_t dataOffset() const {
        return classRecord != nullptr ? classRecord->dataOffset : controlRecord->dataOffset;
    }
    int32_t dataSize() const {
        return classRecord != nullptr ? classRecord->dataSize : controlRecord->dataSize;
    }
    const PropertyDefinition *properties() const {
        return classRecord != nullptr ? classRecord->properties : controlRecord->properties;
    }
    int32_t propertyCount() const {
        return classRecord != nullptr ? classRecord->propertyCount : controlRecord->propertyCount;
    }
    const MethodDefinition *methods() const {
        return classRecord != nullptr ? classRecord->methods : controlRecord->methods;
    }
};

struct InstanceState {
    ClassInfo *info = nullptr;
    std::unique_ptr<std::byte[]> memory;
    // Controls only.
    void *window = nullptr;
    HostRect bounds{};
    bool closed = false;
    // By the index of the event's slot (Impl::eventSlots): an event is
    // raised thousands of times a frame, and a slot stands for one declared
    // event of one class.
    using Handlers = std::map<size_t, EventHandler>;
    Handlers handlers;
    std::vector<int> raises;  // by slot index; slots never raised count 0
    // Handlers of this instance running now.  While any runs, a handler
    // replaced or removed (the running one may do it to itself) keeps its
    // node here until the last returns, so that it is never copied for a
    // call nor destroyed in one.
    int dispatching = 0;
    std::vector<Handlers::node_type> retiredHandlers;

    void CountRaise(size_t slot) {
        if (slot >= raises.size()) raises.resize(slot + 1, 0);
        ++raises[slot];
    }
    void RetireHandler(size_t slot) {
        Handlers::node_type node = handlers.extract(slot);
        if (!node.empty()) retiredHandlers.push_back(std::move(node));
    }
    void SetHandler(size_t slot, EventHandler handler) {
        if (dispatching > 0) RetireHandler(slot);
        if (handler) {
            handlers[slot] = std::move(handler);
        } else {
            handlers.erase(slot);
        }
    }
    void ClearHandlers() {
        while (dispatching > 0 && !handlers.empty()) RetireHandler(handlers.begin()->first);
        handlers.clear();
    }
};

struct EventSlot {
    ClassInfo *info = nullptr;
    Declaration declaration;
    int32_t eventId = 0;
};

struct GlobalMethod {
    MethodDefinition *record = nullptr;
    Declaration declaration;
};

struct Picture {
    std::unique_ptr<PixelSurface> surface;
    int depth = 32;
};

struct WindowState {
    std::unique_ptr<PixelSurface> surface;
};

struct GraphicsState {
    void *target = nullptr;  // a window or a picture
};

struct StringState {
    std::unique_ptr<HostStringObject> object;
    std::vector<unsigned char> bytes;  // count byte, characters, zero byte
    uint32_t encoding = 0;
};

// The address that stands for a host object without memory of its own.
struct ObjectToken {
    uint64_t unused = 0;
};

struct Host::Impl {
    Impl(Host *owner, HostOptions hostOptions);
    ~Impl();

    // The resolver handed to TORVPluginMain.
    static void *Resolve(const char *name);

    ClassInfo *FindClassInfo(std::string_view name) const;
    InstanceState *FindInstance(const void *instance);
    const InstanceState *FindInstance(const void *instance) const;

    void *MakeInstance(std::string_view className, Holder holder);
    void *MakeControl(std::string_view controlName, void *window, HostRect bounds);
    void *MakeControl(ClassInfo *info, void *window, HostRect bounds);
    void *MakeWindow(int width, int height, Rgb background);
    void *MakePicture(int width, int height, int depth, Holder holder);
    void *MakeGraphics(void *target, Holder holder);
    HostString MakeString(const char *text, int32_t length, Holder holder);
    void *MakeFolderItem(std::string_view path);
    PixelSurface &SurfaceOf(void *object);

    bool AddReference(const void *object, Holder holder, const char *who);
    bool DropReference(const void *object, Holder holder, const char *who);
    void TransferToProgram(const void *object);

    void CallBehaviour(void *control, int slot);
    void PaintControl(void *control);
    void CloseControl(void *control);

    Value GetProperty(void *instance, std::string_view name);
    bool SetProperty(void *instance, std::string_view name, const Value &value);
    bool SetProperty(void *instance, const InstanceState &state, const PropertyEntry &entry,
                     const Value &value);
    const PropertyEntry *FindProperty(const ClassInfo &info, std::string_view name) const;
    Value CallMethod(void *instance, std::string_view name, const std::vector<Value> &args);
    Value CallGlobalMethod(std::string_view name, const std::vector<Value> &args);

    void SetHandler(void *instance, std::string_view eventName, EventHandler handler);
    void *EventHandlerFor(void *instance, int32_t eventId);
    intptr_t DispatchEvent(size_t slotIndex, void *instance, const intptr_t *args);

    void RegisterClassRecord(ClassDefinition *record);
    void RegisterControlRecord(ControlDefinition *record);
    void RegisterGlobalMethod(MethodDefinition *record);

    void CreateMessageWindow();
    void PostAction(std::function<void()> action);
    void RunPostedAction(int id);
    void TearDown();

    // Keeps an instance alive while the plug-in runs one of its functions, as
    // the program's own variable would (unless the options say otherwise), or
    // while the program's event handler runs.
    enum class During { PluginCall, ProgramHandler };
    class HeldDuringCall {
      public:
        HeldDuringCall(Impl &impl, void *object, During during = During::PluginCall);
        ~HeldDuringCall();
        HeldDuringCall(const HeldDuringCall &) = delete;
        HeldDuringCall &operator=(const HeldDuringCall &) = delete;

      private:
        Impl &impl_;
        void *object_;
        bool held_ = false;
    };

    Host *self;
    HostOptions options;
    std::vector<std::unique_ptr<PluginLibrary>> libraries;
    std::vector<Registration> registrations;
    int32_t announcedVersion = -1;
    std::vector<std::string> resolvedNames;
    int32_t nextDataOffset;
    int32_t nextEventId = 1001;
    Ledger ledger;

    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::vector<EventSlot> eventSlots;
    std::vector<GlobalMethod> globals;
    std::unordered_map<const void *, InstanceState> instances;
    // FindInstance's last answer; ForgetInstance drops both.
    struct FoundInstance {
        const void *key = nullptr;
        InstanceState *state = nullptr;
    };
    mutable FoundInstance lastFound;
    void ForgetInstance(const void *instance);
    std::map<void *, Picture> pictures;
    std::map<void *, WindowState> windows;
    std::map<void *, GraphicsState> graphics;
    std::map<HostString, StringState> strings;
    std::map<void *, std::string> folderItems;
    std::vector<std::unique_ptr<ObjectToken>> tokens;
    std::set<const void *> destroying;

    HWND messageWindow = nullptr;
    std::map<int, std::function<void()>> postedActions;
    int nextActionId = 1;

  private:
    void *AllocateToken();
    void FreeToken(void *token);
    void *AllocateInstanceMemory(ClassInfo &info);
    LedgerEntry NewEntry(ObjectKind kind, std::string name, Holder holder);
    void DestroyIfUnreferenced(const void *object);
    void DestroyInstance(void *instance);
    Value ReadDirect(void *instance, const ClassInfo &info, int32_t param, WireType type);
    void WriteDirect(void *instance, const ClassInfo &info, int32_t param, WireType type,
                     const Value &value);
    bool AppendArguments(const Declaration &declaration, const std::vector<Value> &args,
                         std::vector<intptr_t> *raw);
    Value TakeResult(intptr_t raw, WireType type);
    static int32_t ToInteger(const Value &value);
    static bool ToBoolean(const Value &value);
    static void *ToHandle(const Value &value);
    static intptr_t ToWire(const Value &value, WireType type);
};

}  // namespace emulator
