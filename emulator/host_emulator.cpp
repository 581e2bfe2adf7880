/*
 * Plays the host for a plug-in: it loads the library, hands its entry point a resolver, and makes
 * the instances, controls, windows, pictures and strings that the two sides share. The Host
 * methods mostly pass on to Impl, which keeps each kind of object in its own map, while the ledger
 * counts references separately for the program, the plug-in and the host. An object goes when the
 * three counts together reach zero. Values travel to the plug-in as machine words through ToWire
 * and CallRaw and come back through TakeResult; events travel the other way, from EventHandlerFor
 * to DispatchEvent. One Host may exist at a time, and it must have loaded a library before that
 * library's classes can be used.
 */
#include "emulator/host_emulator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "emulator/declaration.h"
#include "emulator/host_impl.h"
#include "emulator/platform_control.h"
#include "emulator/png_io.h"
#include "emulator/raw_call.h"

namespace emulator {

namespace {

// Owns nothing: the constructor sets it and the destructor clears it. MessageWindowProcedure,
// which Windows calls without a Host argument, finds its host through it.
Host *activeHost = nullptr;

std::string Describe(const void *object) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", object);
    return text;
}

}  // namespace

Host *Host::Active() {
    return activeHost;
}

// The input, clock, debug output and failures kept by platform_control lie outside the Host, so
// they are reset here; otherwise a key held down or a manual clock set under an earlier host would
// carry over into this one.
Host::Host(HostOptions options) : impl_(std::make_unique<Impl>(this, std::move(options))) {
    if (activeHost != nullptr) {
        std::fprintf(stderr, "host emulator: a second Host while one is active\n");
        std::abort();
    }
    activeHost = this;
    platform_control::ResetInput();
    platform_control::UseSystemClock();
    platform_control::ClearDebugOutput();
    platform_control::ClearFailures();
    impl_->CreateMessageWindow();
}

// The pointer is cleared last, so that Active still answers with this host while TearDown unloads
// the libraries.
Host::~Host() {
    impl_->TearDown();
    activeHost = nullptr;
}

Host::Impl &Host::impl() {
    return *impl_;
}

// The plug-in is attached and its library stored before the entry point runs, so code called from
// there already finds PluginModule and platform_control set up. When the copy cannot be loaded,
// the host is left as it was.
bool Host::Load(const std::string &path, std::string *error) {
    auto library = PluginLibrary::LoadFreshCopy(path, error);
    if (library == nullptr) return false;
    platform_control::AttachToPlugin(library->module());
    PluginMainFn entry = library->entry();
    impl_->libraries.push_back(std::move(library));
    entry(&Impl::Resolve);
    return true;
}

// Calls the entry point of the library loaded last a second time, in the same loaded copy. Nothing
// is cleared first, so whatever the first entry registered is still there.
void Host::EnterAgain() {
    if (impl_->libraries.empty()) return;
    impl_->libraries.back()->entry()(&Impl::Resolve);
}

const std::vector<Registration> &Host::Registrations() const {
    return impl_->registrations;
}

int32_t Host::AnnouncedVersion() const {
    return impl_->announcedVersion;
}

// Null has two meanings: no class has the name, or the name belongs to an entry without a class
// record, such as one that has just a control record.
ClassDefinition *Host::FindClass(std::string_view name) const {
    ClassInfo *info = impl_->FindClassInfo(name);
    return info != nullptr ? info->classRecord : nullptr;
}

ControlDefinition *Host::FindControl(std::string_view name) const {
    ClassInfo *info = impl_->FindClassInfo(name);
    return info != nullptr ? info->controlRecord : nullptr;
}

MethodDefinition *Host::FindGlobalMethod(std::string_view name) const {
    for (auto &global : impl_->globals) {
        if (SameName(global.declaration.name, name)) return global.record;
    }
    return nullptr;
}

std::string Host::ClassOf(void *instance) const {
    const InstanceState *state = impl_->FindInstance(instance);
    return state != nullptr ? state->info->name : "";
}

const std::vector<std::string> &Host::ResolvedNames() const {
    return impl_->resolvedNames;
}

void *Host::PluginModule() const {
    return impl_->libraries.empty() ? nullptr : impl_->libraries.back()->module();
}

// Repeats count, so a name resolved at load and once more in EnterAgain gives 2. The comparison is
// exact and does not go through SameName.
int Host::ResolverAsks(std::string_view name) const {
    return static_cast<int>(
        std::count(impl_->resolvedNames.begin(), impl_->resolvedNames.end(), name));
}

void Host::WithholdCallback(std::string_view name, bool withheld) {
    if (withheld) {
        impl_->options.unresolved.emplace(name);
    } else {
        impl_->options.unresolved.erase(std::string(name));
    }
}

void *Host::NewInstance(std::string_view className) {
    return impl_->MakeInstance(className, Holder::Program);
}

void *Host::NewWindow(int width, int height, Rgb background) {
    return impl_->MakeWindow(width, height, background);
}

void *Host::NewControl(std::string_view controlName, void *window, HostRect bounds) {
    return impl_->MakeControl(controlName, window, bounds);
}

// Searches by the record's address instead of its name. When two records share a name, the lookup
// by name stops at the first, and this is the way to reach the second.
void *Host::NewControl(const ControlDefinition *record, void *window, HostRect bounds) {
    for (const auto &info : impl_->classes) {
        // A class without a control record has a null there too, so without the first test a null
        // argument would match it.
        if (record != nullptr && info->controlRecord == record) {
            return impl_->MakeControl(info.get(), window, bounds);
        }
    }
    return nullptr;
}

void *Host::NewPicture(int width, int height, int depth) {
    return impl_->MakePicture(width, height, depth, Holder::Program);
}

// The picture comes with one reference held by the program, which Release gives back. Null means
// that the file could not be read or that its size is outside what MakePicture accepts.
void *Host::LoadPicture(const std::string &pngPath) {
    RgbImage image;
    if (!ReadPngRgb(pngPath, &image)) return nullptr;
    void *picture = NewPicture(image.width, image.height, 32);
    if (picture == nullptr) return nullptr;
    PixelSurface &surface = PictureSurface(picture);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Rows follow one another without padding, three bytes a pixel: in an image 4 wide,
            // the pixel at x 1, y 2 starts at (2 * 4 + 1) * 3 = 27. The cast comes first so that
            // the product is worked out in size_t and not in int.
            const uint8_t *p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            surface.SetPixel(x, y, Rgb{p[0], p[1], p[2]});
        }
    }
    return picture;
}

HostString Host::NewString(std::string_view text) {
    return impl_->MakeString(text.data(), static_cast<int32_t>(text.size()), Holder::Program);
}

void *Host::NewFolderItem(std::string_view path) {
    return impl_->MakeFolderItem(path);
}

void Host::Retain(void *object) {
    impl_->AddReference(object, Holder::Program, "Retain");
}

// Draws on the program's own count alone. One Release too many is therefore a ledger fault even
// while the plug-in or the host still holds the object, and it does not take their references
// away.
void Host::Release(void *object) {
    impl_->DropReference(object, Holder::Program, "Release");
}

void Host::ReleaseString(HostString s) {
    impl_->DropReference(s, Holder::Program, "ReleaseString");
}

void Host::OpenControl(void *control) {
    impl_->CallBehaviour(control, TORV_SLOT_OPEN);
}

void Host::PaintControl(void *control) {
    impl_->PaintControl(control);
}

void Host::CloseControl(void *control) {
    impl_->CloseControl(control);
}

HostRect Host::ControlBounds(void *control) const {
    const InstanceState *state = impl_->FindInstance(control);
    return state != nullptr ? state->bounds : HostRect{};
}

// Changes the stored rectangle and no more: the plug-in is not called and nothing is painted, so a
// test that wants to see the move calls PaintControl afterwards.
void Host::MoveControl(void *control, HostRect bounds) {
    InstanceState *state = impl_->FindInstance(control);
    if (state != nullptr) state->bounds = bounds;
}

Value Host::Get(void *instance, std::string_view property) {
    return impl_->GetProperty(instance, property);
}

bool Host::Set(void *instance, std::string_view property, Value value) {
    return impl_->SetProperty(instance, property, value);
}

// Gives back every declaration of that name in the class, so overloads can be told apart by their
// parameters. An unknown class and an unknown method both give an empty list.
std::vector<Declaration> Host::MethodDeclarations(std::string_view className,
                                                  std::string_view method) const {
    std::vector<Declaration> found;
    const ClassInfo *info = impl_->FindClassInfo(className);
    if (info == nullptr) return found;
    for (const Declaration &declaration : info->methodDeclarations) {
        if (SameName(declaration.name, method)) found.push_back(declaration);
    }
    return found;
}

std::vector<Declaration> Host::EventDeclarations(std::string_view className,
                                                 std::string_view event) const {
    std::vector<Declaration> found;
    const ClassInfo *info = impl_->FindClassInfo(className);
    if (info == nullptr) return found;
    for (const EventSlot &slot : impl_->eventSlots) {
        if (slot.info == info && SameName(slot.declaration.name, event)) {
            found.push_back(slot.declaration);
        }
    }
    return found;
}

// Lets a caller look a property up once and set it many times. The result points into the class's
// propertyEntries, so it must be fetched again after IndexProperties has rebuilt them. A known
// class without the property gives an owner with a null entry, which Set refuses.
PropertyRef Host::FindProperty(std::string_view className, std::string_view property) const {
    const ClassInfo *info = impl_->FindClassInfo(className);
    if (info == nullptr) return {};
    return {info, impl_->FindProperty(*info, property)};
}

bool Host::Set(void *instance, PropertyRef property, Value value) {
    if (property.entry == nullptr) return false;
    const InstanceState *state = impl_->FindInstance(instance);
    // The entry's param and setter belong to one class. Used on an instance of another, a direct
    // store would write at an offset that means something else there.
    if (state == nullptr || state->info != property.owner) return false;
    return impl_->SetProperty(instance, *state, *property.entry, value);
}

Value Host::Call(void *instance, std::string_view method, const std::vector<Value> &args) {
    return impl_->CallMethod(instance, method, args);
}

Value Host::CallGlobal(std::string_view method, const std::vector<Value> &args) {
    return impl_->CallGlobalMethod(method, args);
}

// Does not convert: a Boolean property that is true gives 0 here, as does a property that is
// missing or cannot be read.
int32_t Host::GetInt(void *instance, std::string_view property) {
    Value value = Get(instance, property);
    return std::holds_alternative<int32_t>(value) ? std::get<int32_t>(value) : 0;
}

bool Host::GetBool(void *instance, std::string_view property) {
    Value value = Get(instance, property);
    return std::holds_alternative<bool>(value) && std::get<bool>(value);
}

void *Host::GetObject(void *instance, std::string_view property) {
    Value value = Get(instance, property);
    return std::holds_alternative<void *>(value) ? std::get<void *>(value) : nullptr;
}

void Host::SetHandler(void *instance, std::string_view eventName, EventHandler handler) {
    impl_->SetHandler(instance, eventName, std::move(handler));
}

// Counts what DispatchEvent saw, including raises that found no handler.
int Host::EventRaises(void *instance, std::string_view eventName) const {
    const InstanceState *state = impl_->FindInstance(instance);
    if (state == nullptr) return 0;
    for (size_t slot = 0; slot < state->raises.size(); ++slot) {
        // Skipped before the names are compared, so that when an event is registered twice under
        // one name, the slot that was really raised is the one found.
        if (state->raises[slot] == 0) continue;
        if (SameName(impl_->eventSlots[slot].declaration.name, eventName)) {
            return state->raises[slot];
        }
    }
    return 0;
}

PixelSurface &Host::WindowSurface(void *window) {
    return impl_->SurfaceOf(window);
}

PixelSurface &Host::PictureSurface(void *picture) {
    return impl_->SurfaceOf(picture);
}

// A graphics object has no pixels of its own; what is drawn through it lands in its target. An
// unknown one has a null target and so yields SurfaceOf's empty surface.
PixelSurface &Host::GraphicsSurface(void *graphics) {
    return impl_->SurfaceOf(GraphicsTarget(graphics));
}

void *Host::GraphicsTarget(void *graphics) const {
    auto it = impl_->graphics.find(graphics);
    return it != impl_->graphics.end() ? it->second.target : nullptr;
}

// Steps over the length byte and reads up to the first zero. The length byte is not used because
// MakeString stops it at 255, so longer text would be cut.
std::string Host::Text(HostString s) {
    if (s == nullptr || s->buffer == nullptr) return "";
    return std::string(reinterpret_cast<const char *>(s->buffer + 1));
}

uint32_t Host::StringEncoding(HostString s) const {
    auto it = impl_->strings.find(s);
    return it != impl_->strings.end() ? it->second.encoding : 0;
}

void Host::PostToProgram(std::function<void()> action) {
    impl_->PostAction(std::move(action));
}

// Windows keeps two views of a key, the thread's keyboard state and the asynchronous state. Both
// are set so that a plug-in sees the same key whichever one it asks.
void Host::SetKeyDown(int virtualKey, bool down) {
    platform_control::SetKeyboardKey(virtualKey, down);
    platform_control::SetAsyncKey(virtualKey, down);
}

void Host::SetMouseDown(bool down) {
    platform_control::SetAsyncKey(VK_LBUTTON, down);
}

void Host::UseManualClock(uint32_t start, uint32_t stepPerRead) {
    platform_control::UseManualClock(start, stepPerRead);
}

void Host::AdvanceClock(uint32_t milliseconds) {
    platform_control::AdvanceClock(milliseconds);
}

std::string Host::DebugOutput() const {
    return platform_control::DebugOutput();
}

void Host::ClearDebugOutput() {
    platform_control::ClearDebugOutput();
}

Ledger &Host::ledger() {
    return impl_->ledger;
}

const Ledger &Host::ledger() const {
    return impl_->ledger;
}

std::string Host::LedgerReport(const LedgerAllowance &allowance) const {
    return impl_->ledger.Report(allowance);
}

// --- Impl: objects -----------------------------------------------------------

Host::Impl::Impl(Host *owner, HostOptions hostOptions)
    : self(owner), options(std::move(hostOptions)), nextDataOffset(options.dataOffsetBase) {}

Host::Impl::~Impl() = default;

ClassInfo *Host::Impl::FindClassInfo(std::string_view name) const {
    for (const auto &info : classes) {
        if (SameName(info->name, name)) return info.get();
    }
    return nullptr;
}

// The lookup is written once, in the const overload. The cast back is sound because this overload
// is called on an Impl that is not const.
InstanceState *Host::Impl::FindInstance(const void *instance) {
    return const_cast<InstanceState *>(std::as_const(*this).FindInstance(instance));
}

// The last instance found is asked for again first: a program sets several
// properties of one sprite in a row, and the plug-in raises one control's
// events.  The hash costs a division.
const InstanceState *Host::Impl::FindInstance(const void *instance) const {
    if (instance != nullptr && instance == lastFound.key) return lastFound.state;
    auto it = instances.find(instance);
    if (it == instances.end()) return nullptr;
    lastFound = {instance, const_cast<InstanceState *>(&it->second)};
    return &it->second;
}

// The cached pointer goes first. Left in place, it would point at freed state, and a new instance
// allocated at the same address would be answered with it. The erase also frees the instance's
// memory, which its state owns.
void Host::Impl::ForgetInstance(const void *instance) {
    if (lastFound.key == instance) lastFound = {};
    instances.erase(instance);
}

// The token's address is the handle for an object whose state lies in one of the maps. The
// allocation keeps that address from being given to another object until FreeToken.
void *Host::Impl::AllocateToken() {
    tokens.push_back(std::make_unique<ObjectToken>());
    return tokens.back().get();
}

void Host::Impl::FreeToken(void *token) {
    auto it = std::find_if(tokens.begin(), tokens.end(),
                           [&](const auto &owned) { return owned.get() == token; });
    if (it != tokens.end()) tokens.erase(it);
}

// A new object starts with a single reference, in the column of whoever asked for it, so its maker
// owes exactly one release. The madeByPlugin mark stays after that reference has gone.
LedgerEntry Host::Impl::NewEntry(ObjectKind kind, std::string name, Holder holder) {
    LedgerEntry entry;
    entry.kind = kind;
    entry.name = std::move(name);
    switch (holder) {
        case Holder::Program:
            entry.programRefs = 1;
            break;
        case Holder::Plugin:
            entry.pluginRefs = 1;
            entry.madeByPlugin = true;
            break;
        case Holder::Host:
            entry.hostRefs = 1;
            break;
    }
    return entry;
}

// Needs a class record, so the name of a control gives null here. The ledger entry is added before
// the constructor runs, because the constructor may already lock the instance or pass it to
// callbacks.
void *Host::Impl::MakeInstance(std::string_view className, Holder holder) {
    ClassInfo *info = FindClassInfo(className);
    if (info == nullptr || info->classRecord == nullptr) return nullptr;
    void *instance = AllocateInstanceMemory(*info);
    std::string name = info->name + "#" + std::to_string(ledger.NextSerial(ObjectKind::Instance));
    ledger.Add(instance, NewEntry(ObjectKind::Instance, name, holder));
    // Keeps the instance alive across its constructor, which may lock and
    // unlock it.
    AddReference(instance, Holder::Host, "constructor");
    if (info->classRecord->constructor != nullptr) {
        CallRaw(info->classRecord->constructor, {reinterpret_cast<intptr_t>(instance)});
    }
    DropReference(instance, Holder::Host, "constructor");
    // If the constructor gave back the new holder's reference, the drop above was the last one and
    // destroyed the instance. The ledger's answer turns the dangling address into null.
    return ledger.IsLive(instance) ? instance : nullptr;
}

// The class's data begins dataOffset bytes into the instance, so the block covers both parts: an
// offset of 16 with 24 bytes of data makes 40. ReadDirect and WriteDirect count from the same
// offset.
void *Host::Impl::AllocateInstanceMemory(ClassInfo &info) {
    size_t size = static_cast<size_t>(info.dataOffset()) + static_cast<size_t>(info.dataSize());
    auto memory = std::make_unique<std::byte[]>(std::max<size_t>(size, 1));  // zeroed
    void *instance = memory.get();
    InstanceState state;
    state.info = &info;
    // Moving the unique_ptr leaves the block where it is, so the address taken above stays right
    // as handle and as map key.
    state.memory = std::move(memory);
    instances.emplace(instance, std::move(state));
    return instance;
}

void *Host::Impl::MakeControl(std::string_view controlName, void *window, HostRect bounds) {
    return MakeControl(FindClassInfo(controlName), window, bounds);
}

// The window must be live and the info must have a control record; otherwise nothing is allocated.
// The window and bounds are stored before the initialise slot is called, so the plug-in can
// already ask for them there.
void *Host::Impl::MakeControl(ClassInfo *info, void *window, HostRect bounds) {
    if (info == nullptr || info->controlRecord == nullptr) return nullptr;
    if (windows.count(window) == 0) return nullptr;
    void *control = AllocateInstanceMemory(*info);
    InstanceState &state = instances.at(control);
    state.window = window;
    state.bounds = bounds;
    std::string name = info->name + "#" + std::to_string(ledger.NextSerial(ObjectKind::Control));
    // The window holds the control until it is closed.
    ledger.Add(control, NewEntry(ObjectKind::Control, name, Holder::Host));
    // The control holds its window in turn, so a window the program releases early lives on until
    // its last control is closed. CloseControl gives back both references.
    AddReference(window, Holder::Host, "control in window");
    CallBehaviour(control, TORV_SLOT_INITIALISE);
    return control;
}

void *Host::Impl::MakeWindow(int width, int height, Rgb background) {
    // Tested before a token is taken, so a refused size leaves neither a token nor a ledger entry
    // behind.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
    void *window = AllocateToken();
    windows[window].surface = std::make_unique<PixelSurface>(width, height, background);
    std::string name = "Window#" + std::to_string(ledger.NextSerial(ObjectKind::Window));
    ledger.Add(window, NewEntry(ObjectKind::Window, name, Holder::Program));
    return window;
}

// Starts out white, with each side from 1 to 16384. The depth is recorded and shown in the
// ledger's name, but the surface is made the same way whatever its value.
void *Host::Impl::MakePicture(int width, int height, int depth, Holder holder) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    void *picture = AllocateToken();
    Picture &entry = pictures[picture];
    entry.surface = std::make_unique<PixelSurface>(width, height, Rgb{255, 255, 255});
    entry.depth = depth;
    std::string name = "Picture#" + std::to_string(ledger.NextSerial(ObjectKind::Picture)) + " (" +
                       std::to_string(width) + "x" + std::to_string(height) + " depth " +
                       std::to_string(depth) + (holder == Holder::Plugin ? ", newPicture)" : ")");
    LedgerEntry ledgerEntry = NewEntry(ObjectKind::Picture, name, holder);
    ledgerEntry.width = width;
    ledgerEntry.height = height;
    ledger.Add(picture, ledgerEntry);
    return picture;
}

void *Host::Impl::MakeGraphics(void *target, Holder holder) {
    void *object = AllocateToken();
    graphics[object].target = target;
    const LedgerEntry *targetEntry = ledger.Find(target);
    std::string name = "Graphics#" + std::to_string(ledger.NextSerial(ObjectKind::Graphics)) +
                       " of " + (targetEntry != nullptr ? targetEntry->name : "?");
    ledger.Add(object, NewEntry(ObjectKind::Graphics, name, holder));
    // Keeps the surface alive for as long as something can draw through this object, even when the
    // picture's other references go first. DestroyIfUnreferenced gives it back.
    AddReference(target, Holder::Host, "graphics target");
    return object;
}

// Lays the text out as a length byte, the characters and a zero: "cat" becomes 3, c, a, t, 0 in
// five bytes. With 300 characters the block has 302 bytes and the length byte stays at 255. A
// negative length, or a null text with a length above zero, gives null.
HostString Host::Impl::MakeString(const char *text, int32_t length, Holder holder) {
    if (length < 0 || (text == nullptr && length > 0)) return nullptr;
    auto object = std::make_unique<HostStringObject>();
    StringState state;
    state.bytes.resize(static_cast<size_t>(length) + 2);
    state.bytes[0] = static_cast<unsigned char>(std::min<int32_t>(length, 255));
    if (length > 0) std::memcpy(state.bytes.data() + 1, text, static_cast<size_t>(length));
    state.bytes[static_cast<size_t>(length) + 1] = 0;
    object->header = 0;
    // Points into the vector's own storage. Moving the state into the map hands that storage over
    // without copying it, so the pointer stays good; resizing the vector later would break it.
    object->buffer = state.bytes.data();
    HostString handle = object.get();
    state.object = std::move(object);
    strings[handle] = std::move(state);
    std::string name = "String#" + std::to_string(ledger.NextSerial(ObjectKind::String)) + " \"" +
                       std::string(text != nullptr ? text : "", std::min(length, 24)) + "\"";
    ledger.Add(handle, NewEntry(ObjectKind::String, name, holder));
    return handle;
}

void *Host::Impl::MakeFolderItem(std::string_view path) {
    void *item = AllocateToken();
    folderItems[item] = std::string(path);
    std::string name = "FolderItem#" + std::to_string(ledger.NextSerial(ObjectKind::FolderItem)) +
                       " " + std::string(path);
    ledger.Add(item, NewEntry(ObjectKind::FolderItem, name, Holder::Program));
    return item;
}

PixelSurface &Host::Impl::SurfaceOf(void *object) {
    if (auto it = windows.find(object); it != windows.end()) return *it->second.surface;
    if (auto it = pictures.find(object); it != pictures.end()) return *it->second.surface;
    // Callers get a reference in every case and need no null test. The 0 by 0 surface is shared by
    // all failed lookups.
    static PixelSurface none(0, 0);
    return none;
}

// --- Impl: references --------------------------------------------------------

bool Host::Impl::AddReference(const void *object, Holder holder, const char *who) {
    // Null is refused quietly, while an address unknown to the ledger is a fault. The result tells
    // HeldDuringCall whether there is a reference to give back.
    if (object == nullptr) return false;
    LedgerEntry *entry = ledger.Find(object);
    if (entry == nullptr) {
        ledger.Fault(std::string(who) + "(" + Describe(object) + "): no live host object");
        return false;
    }
    switch (holder) {
        case Holder::Program:
            ++entry->programRefs;
            break;
        case Holder::Plugin:
            ++entry->pluginRefs;
            break;
        case Holder::Host:
            ++entry->hostRefs;
            break;
    }
    return true;
}

// The counterpart of AddReference: the holder must be the one who took the reference. With counts
// of program 1, plug-in 0 and host 1, a Release by the program leaves 1 and the object lives until
// the host lets go; a second Release is a fault and changes nothing.
bool Host::Impl::DropReference(const void *object, Holder holder, const char *who) {
    if (object == nullptr) return false;
    LedgerEntry *entry = ledger.Find(object);
    if (entry == nullptr) {
        ledger.Fault(std::string(who) + "(" + Describe(object) + "): no live host object");
        return false;
    }
    int *count = holder == Holder::Program  ? &entry->programRefs
                 : holder == Holder::Plugin ? &entry->pluginRefs
                                            : &entry->hostRefs;
    if (*count == 0) {
        ledger.Fault(entry->name + ": " + who + " gives back a reference that " +
                     (holder == Holder::Plugin    ? "the plug-in"
                      : holder == Holder::Program ? "the program"
                                                  : "the host") +
                     " does not hold");
        return false;
    }
    --*count;
    // After this call neither the entry nor the object may be used, since both can be gone.
    if (entry->totalRefs() == 0) DestroyIfUnreferenced(object);
    return true;
}

// Frees the object in the way its kind needs and then takes it off the ledger. The entry stays
// until its owner map has been dealt with, so a destructor running in between still finds its own
// object live.
void Host::Impl::DestroyIfUnreferenced(const void *object) {
    LedgerEntry *entry = ledger.Find(object);
    if (entry == nullptr || entry->totalRefs() != 0) return;
    // A destructor may lock and unlock its instance, which brings the total back to zero and leads
    // here again. The mark makes that inner visit return instead of running the destructor twice.
    if (!destroying.insert(object).second) return;
    void *target = const_cast<void *>(object);
    switch (entry->kind) {
        case ObjectKind::Instance:
            DestroyInstance(target);
            break;
        case ObjectKind::Control:
            // No call into the plug-in here: a control gets its farewell from CloseControl, so
            // what remains is its state and memory.
            ForgetInstance(target);
            break;
        case ObjectKind::Window:
            windows.erase(target);
            FreeToken(target);
            break;
        case ObjectKind::Picture:
            pictures.erase(target);
            FreeToken(target);
            break;
        case ObjectKind::Graphics: {
            // The target is read before the map entry goes. This object is then wholly removed
            // before the target's reference is dropped, because that drop can destroy the target
            // and come back through this function.
            void *graphicsTarget = graphics[target].target;
            graphics.erase(target);
            FreeToken(target);
            ledger.Remove(object);
            destroying.erase(object);
            DropReference(graphicsTarget, Holder::Host, "graphics target");
            return;
        }
        case ObjectKind::String:
            strings.erase(static_cast<HostString>(target));
            break;
        case ObjectKind::FolderItem:
            folderItems.erase(target);
            FreeToken(target);
            break;
    }
    ledger.Remove(object);
    destroying.erase(object);
}

// The destructor runs while the instance's memory and state are intact, since it reads its own
// fields to give back what they hold. The state pointer is not used after the call.
void Host::Impl::DestroyInstance(void *instance) {
    InstanceState *state = FindInstance(instance);
    if (state == nullptr) return;
    ClassDefinition *record = state->info->classRecord;
    if (record != nullptr && record->destructor != nullptr) {
        CallRaw(record->destructor, {reinterpret_cast<intptr_t>(instance)});
    }
    ForgetInstance(instance);
}

// --- Impl: calls into the plug-in ----------------------------------------------

void Host::Impl::CallBehaviour(void *control, int slot) {
    InstanceState *state = FindInstance(control);
    // A missing behaviour table or an empty slot means that the plug-in has nothing to do at this
    // point, and is no fault.
    if (state == nullptr || state->info->controlRecord == nullptr) return;
    ControlBehaviour *behaviour = state->info->controlRecord->behaviour;
    if (behaviour == nullptr || behaviour->slots[slot] == nullptr) return;
    HeldDuringCall hold(*this, control);
    CallRaw(behaviour->slots[slot], {reinterpret_cast<intptr_t>(control)});
}

void Host::Impl::PaintControl(void *control) {
    InstanceState *state = FindInstance(control);
    if (state == nullptr || state->info->controlRecord == nullptr || state->closed) return;
    ControlBehaviour *behaviour = state->info->controlRecord->behaviour;
    if (behaviour == nullptr || behaviour->slots[TORV_SLOT_PAINT] == nullptr) return;
    // Made afresh for one paint and held by the host. If the plug-in has taken a reference of its
    // own, the object, and through it the window, outlives the drop below.
    void *windowGraphics = MakeGraphics(state->window, Holder::Host);
    {
        HeldDuringCall hold(*this, control);
        CallRaw(behaviour->slots[TORV_SLOT_PAINT],
                {reinterpret_cast<intptr_t>(control), reinterpret_cast<intptr_t>(windowGraphics)});
    }
    DropReference(windowGraphics, Holder::Host, "paint graphics");
}

void Host::Impl::CloseControl(void *control) {
    InstanceState *state = FindInstance(control);
    if (state == nullptr || state->info->controlRecord == nullptr || state->closed) return;
    // Set before the plug-in is called: a close slot that leads back here then returns at once,
    // and the two references below are given back once.
    state->closed = true;
    // Copied now because the state may be freed with the control before the window's reference is
    // dropped.
    void *window = state->window;
    {
        HeldDuringCall hold(*this, control);
        ControlBehaviour *behaviour = state->info->controlRecord->behaviour;
        if (behaviour != nullptr && behaviour->slots[TORV_SLOT_CLOSE] != nullptr) {
            CallRaw(behaviour->slots[TORV_SLOT_CLOSE], {reinterpret_cast<intptr_t>(control)});
        }
        // Handlers are cleared while the window's reference still keeps the control, so its state
        // is there to be changed. It is looked up again because the plug-in has run since the
        // first lookup.
        FindInstance(control)->ClearHandlers();
    }
    DropReference(control, Holder::Host, "window lets the control go");
    // Comes second, since this can be the drop that destroys the window, when the program has
    // already released it and no other control is in it.
    DropReference(window, Holder::Host, "control in window");
}

// With holdsInstancesDuringCalls off, a call into the plug-in takes no reference, so an instance
// that loses its last one inside the call is destroyed in the middle of it. A program handler is
// held whatever the option says, because DispatchEvent uses the state after the handler returns.
Host::Impl::HeldDuringCall::HeldDuringCall(Impl &impl, void *object, During during)
    : impl_(impl), object_(object) {
    if (during == During::PluginCall && !impl_.options.holdsInstancesDuringCalls) return;
    held_ = impl_.AddReference(object_, Holder::Host, "call");
}

// This may be the last reference, so code after the hold's scope must not touch the instance.
Host::Impl::HeldDuringCall::~HeldDuringCall() {
    if (held_) impl_.DropReference(object_, Holder::Host, "call");
}

// Works out each property's wire type once, so that reads and writes need not parse type text.
// Properties without a name are left out, so a position here can differ from the one in
// properties(). The entries point at the plug-in's records and do not copy them.
void ClassInfo::IndexProperties() {
    propertyEntries.clear();
    for (int32_t i = 0; i < propertyCount(); ++i) {
        const PropertyDefinition &property = properties()[i];
        if (property.name == nullptr) continue;
        propertyEntries.push_back(
            {property.name, WireTypeOf(property.type != nullptr ? property.type : ""), &property});
    }
}

const PropertyEntry *Host::Impl::FindProperty(const ClassInfo &info, std::string_view name) const {
    for (const PropertyEntry &entry : info.propertyEntries) {
        if (SameName(entry.name, name)) return &entry;
    }
    return nullptr;
}

// The field lies at dataOffset plus param from the start of the instance: with an offset of 16 and
// a param of 8, at byte 24. A handle is returned as it is stored, without a reference of its own,
// unlike one that a getter returns through TakeResult.
Value Host::Impl::ReadDirect(void *instance, const ClassInfo &info, int32_t param, WireType type) {
    std::byte *field = static_cast<std::byte *>(instance) + info.dataOffset() + param;
    switch (type) {
        case WireType::Integer: {
            int32_t value;
            // Copied and not read through a cast pointer, since the plug-in picks the offset and
            // it need not suit the type's alignment.
            std::memcpy(&value, field, sizeof value);
            return value;
        }
        case WireType::Boolean:
            return std::to_integer<uint8_t>(*field) != 0;
        case WireType::String: {
            HostString value;
            std::memcpy(&value, field, sizeof value);  // NOLINT(bugprone-sizeof-expression)
            return value;
        }
        case WireType::Object: {
            void *value;
            std::memcpy(&value, field, sizeof value);
            return value;
        }
        case WireType::None:
            break;
    }
    return std::monostate{};
}

void Host::Impl::WriteDirect(void *instance, const ClassInfo &info, int32_t param, WireType type,
                             const Value &value) {
    std::byte *field = static_cast<std::byte *>(instance) + info.dataOffset() + param;
    switch (type) {
        case WireType::Integer: {
            int32_t number = ToInteger(value);
            std::memcpy(field, &number, sizeof number);
            return;
        }
        // Writes one byte, the same width ReadDirect reads, and leaves the bytes after it to
        // whatever fields lie there.
        case WireType::Boolean:
            *field = std::byte{ToBoolean(value) ? uint8_t{1} : uint8_t{0}};
            return;
        case WireType::String:
        case WireType::Object: {
            // The instance holds a reference to what it stores; the class's own
            // cleanup gives it back.
            void *old;
            std::memcpy(&old, field, sizeof old);
            void *handle = ToHandle(value);
            // Taken before the old reference is dropped. If the same object is stored again and
            // this field holds its last reference, the count goes 1, 2, 1; the other order would
            // destroy it first.
            if (handle != nullptr) AddReference(handle, Holder::Plugin, "direct property store");
            std::memcpy(field, &handle, sizeof handle);
            // Dropped after the field has its new value, because the drop can run a destructor in
            // the plug-in, which must not find the old handle here.
            if (old != nullptr) DropReference(old, Holder::Plugin, "direct property store");
            return;
        }
        case WireType::None:
            return;
    }
}

// The empty value stands for a dead instance, an unknown property and a property without a getter
// alike.
Value Host::Impl::GetProperty(void *instance, std::string_view name) {
    InstanceState *state = FindInstance(instance);
    if (state == nullptr) return std::monostate{};
    const PropertyEntry *entry = FindProperty(*state->info, name);
    if (entry == nullptr || entry->record->getter == nullptr) return std::monostate{};
    const PropertyDefinition *property = entry->record;
    const WireType type = entry->type;
    // TORV_DIRECT is a mark and not a function, so it has to be recognised before anything is
    // called.
    if (property->getter == TORV_DIRECT) {
        return ReadDirect(instance, *state->info, property->param, type);
    }
    HeldDuringCall hold(*this, instance);
    // The record's param goes along, so one getter can serve several properties and tell them
    // apart by it.
    intptr_t raw = CallRaw(property->getter, {reinterpret_cast<intptr_t>(instance),
                                              static_cast<intptr_t>(property->param)});
    return TakeResult(raw, type);
}

bool Host::Impl::SetProperty(void *instance, std::string_view name, const Value &value) {
    InstanceState *state = FindInstance(instance);
    if (state == nullptr) return false;
    const PropertyEntry *entry = FindProperty(*state->info, name);
    if (entry == nullptr) return false;
    return SetProperty(instance, *state, *entry, value);
}

// True means that a setter was called or a field stored, not that the plug-in accepted the value.
// A handle passed to a setter carries no reference with it, while a direct store takes one.
bool Host::Impl::SetProperty(void *instance, const InstanceState &state, const PropertyEntry &entry,
                             const Value &value) {
    const PropertyDefinition *property = entry.record;
    if (property->setter == nullptr) return false;
    if (property->setter == TORV_DIRECT) {
        WriteDirect(instance, *state.info, property->param, entry.type, value);
        return true;
    }
    HeldDuringCall hold(*this, instance);
    CallRaw(property->setter, {reinterpret_cast<intptr_t>(instance),
                               static_cast<intptr_t>(property->param), ToWire(value, entry.type)});
    return true;
}

Value Host::Impl::CallMethod(void *instance, std::string_view name,
                             const std::vector<Value> &args) {
    InstanceState *state = FindInstance(instance);
    if (state == nullptr) return std::monostate{};
    const ClassInfo &info = *state->info;
    // The declarations and the class's method table run in parallel: entry i of one describes
    // entry i of the other, so neither may be filtered or sorted alone. The first declaration with
    // the name is the one called.
    for (size_t i = 0; i < info.methodDeclarations.size(); ++i) {
        const Declaration &declaration = info.methodDeclarations[i];
        if (!SameName(declaration.name, name)) continue;
        // The instance goes first, ahead of the declared arguments, and is not counted among the
        // parameters that AppendArguments checks.
        std::vector<intptr_t> raw{reinterpret_cast<intptr_t>(instance)};
        if (!AppendArguments(declaration, args, &raw)) return std::monostate{};
        HeldDuringCall hold(*this, instance);
        return TakeResult(CallRaw(info.methods()[i].function, raw), declaration.result);
    }
    return std::monostate{};
}

Value Host::Impl::CallGlobalMethod(std::string_view name, const std::vector<Value> &args) {
    for (const GlobalMethod &global : globals) {
        if (!SameName(global.declaration.name, name)) continue;
        // Starts empty, since a global method has no instance to pass, and for the same reason no
        // hold is taken.
        std::vector<intptr_t> raw;
        if (!AppendArguments(global.declaration, args, &raw)) return std::monostate{};
        return TakeResult(CallRaw(global.record->function, raw), global.declaration.result);
    }
    return std::monostate{};
}

bool Host::Impl::AppendArguments(const Declaration &declaration, const std::vector<Value> &args,
                                 std::vector<intptr_t> *raw) {
    // CallRaw passes words without knowing what the function expects, so the count is checked
    // here. Two declared parameters and one argument make a fault, and the call does not take
    // place.
    if (args.size() != declaration.parameters.size()) {
        ledger.Fault("program error: " + declaration.name + " takes " +
                     std::to_string(declaration.parameters.size()) + " argument(s), given " +
                     std::to_string(args.size()));
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        raw->push_back(ToWire(args[i], declaration.parameters[i].wire));
    }
    return true;
}

// Objects and strings that a method or getter returns come with one
// reference, which passes to the program.
Value Host::Impl::TakeResult(intptr_t raw, WireType type) {
    switch (type) {
        case WireType::None:
            return std::monostate{};
        case WireType::Integer:
            return static_cast<int32_t>(raw);
        case WireType::Boolean:
            // Looks at the low byte alone, because a function returning a one-byte Boolean may
            // leave anything in the rest of the register: a word of 0xCCCCCC00 is false.
            return static_cast<uint8_t>(raw) != 0;
        case WireType::String: {
            auto handle = reinterpret_cast<HostString>(raw);
            if (handle != nullptr) TransferToProgram(handle);
            return handle;
        }
        case WireType::Object: {
            void *handle = reinterpret_cast<void *>(raw);
            if (handle != nullptr) TransferToProgram(handle);
            return handle;
        }
    }
    return std::monostate{};
}

// Moves one reference from the plug-in's column to the program's. The total is the same before and
// after, program 0 and plug-in 1 becoming 1 and 0, so nothing has to be destroyed here.
void Host::Impl::TransferToProgram(const void *object) {
    LedgerEntry *entry = ledger.Find(object);
    if (entry == nullptr) {
        ledger.Fault("result " + Describe(object) + ": no live host object");
        return;
    }
    // Counted before the check, so that the program has a reference to release even when the
    // plug-in brought none. The one mistake then gives one fault, and not another at the program's
    // Release.
    ++entry->programRefs;
    if (entry->pluginRefs == 0) {
        ledger.Fault(entry->name + ": returned without a reference for the caller");
        return;
    }
    --entry->pluginRefs;
}

// A Boolean becomes 1 or 0; handles and the empty value become 0, without a fault.
int32_t Host::Impl::ToInteger(const Value &value) {
    if (auto *number = std::get_if<int32_t>(&value)) return *number;
    if (auto *flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
    return 0;
}

bool Host::Impl::ToBoolean(const Value &value) {
    if (auto *flag = std::get_if<bool>(&value)) return *flag;
    if (auto *number = std::get_if<int32_t>(&value)) return *number != 0;
    return false;
}

// Strings and objects are both plain addresses to the plug-in, so either may be given where the
// other is declared.
void *Host::Impl::ToHandle(const Value &value) {
    if (auto *object = std::get_if<void *>(&value)) return *object;
    if (auto *text = std::get_if<HostString>(&value)) return *text;
    return nullptr;
}

intptr_t Host::Impl::ToWire(const Value &value, WireType type) {
    switch (type) {
        case WireType::Integer:
            return ToInteger(value);
        case WireType::Boolean:
            return ToBoolean(value) ? 1 : 0;
        case WireType::String:
        case WireType::Object:
            return reinterpret_cast<intptr_t>(ToHandle(value));
        case WireType::None:
            break;
    }
    return 0;
}

// --- Impl: events ---------------------------------------------------------------

void Host::Impl::SetHandler(void *instance, std::string_view eventName, EventHandler handler) {
    InstanceState *state = FindInstance(instance);
    if (state == nullptr) return;
    std::optional<size_t> key;
    for (size_t index = 0; index < eventSlots.size(); ++index) {
        const EventSlot &slot = eventSlots[index];
        // Goes on after a match, so when a class has registered the event more than once, the last
        // slot gets the handler.
        if (slot.info == state->info && SameName(slot.declaration.name, eventName)) key = index;
    }
    if (!key) {
        ledger.Fault("program error: " + state->info->name + " has no event " +
                     std::string(eventName));
        return;
    }
    // The handler is stored under the slot's index, which also numbers the raise counts and the
    // trampolines. Slots may be added at the end, but moving one would join handlers to the wrong
    // events.
    state->SetHandler(*key, std::move(handler));
}

// Answers the plug-in's question of what to call for an event. Null without a fault means that the
// program has set no handler; null with a fault means a dead instance, an unknown id or an id of
// another class.
void *Host::Impl::EventHandlerFor(void *instance, int32_t eventId) {
    InstanceState *state = FindInstance(instance);
    if (state == nullptr) {
        ledger.Fault("GetEventInstance(" + Describe(instance) + "): no live instance");
        return nullptr;
    }
    for (size_t index = 0; index < eventSlots.size(); ++index) {
        const EventSlot &slot = eventSlots[index];
        if (slot.eventId != eventId) continue;
        if (slot.info != state->info) {
            ledger.Fault("GetEventInstance: event id " + std::to_string(eventId) +
                         " is not an event of " + state->info->name);
            return nullptr;
        }
        if (state->handlers.count(index) == 0) return nullptr;
        // The plug-in needs a plain function pointer, which cannot carry data. Each slot index has
        // its own trampoline, so the pointer itself says which event is meant.
        return EventTrampoline(index);
    }
    ledger.Fault("GetEventInstance: unknown event id " + std::to_string(eventId));
    return nullptr;
}

// Receives an event the plug-in raises and runs the program's handler for it. Zero is the result
// when the slot is unknown, the instance is dead or no handler is set.
intptr_t Host::Impl::DispatchEvent(size_t slotIndex, void *instance, const intptr_t *args) {
    if (slotIndex >= eventSlots.size()) return 0;
    const EventSlot &slot = eventSlots[slotIndex];
    InstanceState *state = FindInstance(instance);
    if (state == nullptr) {
        ledger.Fault("event " + slot.declaration.name + " raised on a dead instance");
        return 0;
    }
    // Counted before the handler is looked for, so a raise without a handler shows in EventRaises
    // as well.
    state->CountRaise(slotIndex);
    auto it = state->handlers.find(slotIndex);
    if (it == state->handlers.end()) return 0;
    // Held, the instance and its state outlive the call; the handler's
    // node outlives it too, whatever the handler does to it.
    HeldDuringCall hold(*this, instance, During::ProgramHandler);
    // Counts nested raises on this instance. A handler that raises another event takes the depth
    // from 1 to 2 and back to 1, and handlers replaced meanwhile are kept until it reaches 0,
    // since one of them may still be running.
    ++state->dispatching;
    const intptr_t result =
        it->second(instance, EventArgs(args, slot.declaration.parameters.size()));
    // Uses the state, so it has to come before the hold ends at the return, which may destroy the
    // instance.
    if (--state->dispatching == 0) state->retiredHandlers.clear();
    return result;
}

// --- Impl: messages ------------------------------------------------------------

namespace {

constexpr const char *kMessageWindowClass = "TorvHostEmulatorMessages";

LRESULT CALLBACK MessageWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The message carries just the action's number. It can be delivered when no host is active, in
    // which case it goes to the default procedure.
    if (message == WM_APP && Host::Active() != nullptr) {
        Host::Active()->impl().RunPostedAction(static_cast<int>(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void Host::Impl::CreateMessageWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &MessageWindowProcedure;
    windowClass.lpszClassName = kMessageWindowClass;
    RegisterClassA(&windowClass);  // fails harmlessly when already registered
    // HWND_MESSAGE makes a window that is not shown and receives no broadcasts; it serves as an
    // address for posted actions.
    messageWindow = CreateWindowExA(0, kMessageWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, nullptr, nullptr);
}

// The action waits in the map and runs when the thread that made the window next dispatches its
// messages, so it does not run inside this call.
void Host::Impl::PostAction(std::function<void()> action) {
    int id = nextActionId++;
    postedActions[id] = std::move(action);
    PostMessageA(messageWindow, WM_APP, static_cast<WPARAM>(id), 0);
}

void Host::Impl::RunPostedAction(int id) {
    auto it = postedActions.find(id);
    if (it == postedActions.end()) return;
    // Moved out and erased before it runs: the action may post another, which changes the map, and
    // a second message with the same number finds nothing to run.
    std::function<void()> action = std::move(it->second);
    postedActions.erase(it);
    action();
}

void Host::Impl::TearDown() {
    if (messageWindow != nullptr) {
        MSG message;
        // Takes the thread's queued messages out without dispatching them, so posted actions and
        // the plug-in's own timers do not fire during the teardown. The null filter covers all
        // windows of the thread, not just this one.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        DestroyWindow(messageWindow);
        messageWindow = nullptr;
    }
    postedActions.clear();
    // The process ends for this host: everything goes, without calling into
    // the plug-in again.
    lastFound = {};
    // Frees the instances directly, without DropReference, so no destructors run and the ledger
    // still shows what was held at this point.
    instances.clear();
    pictures.clear();
    windows.clear();
    graphics.clear();
    strings.clear();
    folderItems.clear();
    tokens.clear();
    // Unloaded after the objects, so that the plug-in's code and tables are still in memory while
    // the maps above are emptied.
    libraries.clear();
}

}  // namespace emulator
