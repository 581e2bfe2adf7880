// The host callbacks that the plug-in looks up by name, each forwarding to
// the active host.  Every object the plug-in hands in is checked against the
// ledger first: a stale or foreign pointer is recorded as a fault and answered
// as the callback's "none", never dereferenced.
#include <algorithm>
#include <cstring>

#include "emulator/host_impl.h"
#include "emulator/platform_control.h"
#include "emulator/raw_call.h"

namespace emulator {

namespace {

// Null while no host is active. The callbacks test for that and then do nothing or answer with
// null or 0, so a late call from the plug-in does no harm to a host that is gone.
Host::Impl *ActiveImpl() {
    Host *host = Host::Active();
    return host != nullptr ? &host->impl() : nullptr;
}

void RegisterPluginVersion(int32_t version) {
    if (auto *impl = ActiveImpl()) impl->announcedVersion = version;
}

uint8_t TORVinRuntime() {
    auto *impl = ActiveImpl();
    return impl != nullptr && impl->options.runtime ? 1 : 0;
}

void PluginRegisterClass(ClassDefinition *record) {
    if (auto *impl = ActiveImpl()) impl->RegisterClassRecord(record);
}

void PluginRegisterControl(ControlDefinition *record) {
    if (auto *impl = ActiveImpl()) impl->RegisterControlRecord(record);
}

void PluginRegisterMethod(MethodDefinition *record) {
    if (auto *impl = ActiveImpl()) impl->RegisterGlobalMethod(record);
}

// The reference is booked under Holder::Plugin, apart from other holders, and TORVUnlockObject
// must drop it under the same holder for the ledger to balance. The name passed along tells the
// ledger which callback made the change.
void TORVLockObject(void *object) {
    if (auto *impl = ActiveImpl()) impl->AddReference(object, Holder::Plugin, "TORVLockObject");
}

void TORVUnlockObject(void *object) {
    if (auto *impl = ActiveImpl()) {
        impl->DropReference(object, Holder::Plugin, "TORVUnlockObject");
    }
}

void TORVUnlockString(HostString s) {
    auto *impl = ActiveImpl();
    if (impl == nullptr || s == nullptr) return;
    // Checked against the strings first, so that a live object of another kind is reported here
    // instead of losing a reference through the string callback.
    if (impl->strings.count(s) == 0) {
        impl->ledger.Fault("TORVUnlockString on something that is no live host string");
        return;
    }
    impl->DropReference(s, Holder::Plugin, "TORVUnlockString");
}

HostString TORVBuildString(const char *text, int32_t length) {
    auto *impl = ActiveImpl();
    if (impl == nullptr) return nullptr;
    // Null text is accepted only with length 0, which makes an empty string; a negative length is
    // a fault whatever the text.
    if (length < 0 || (text == nullptr && length != 0)) {
        impl->ledger.Fault("TORVBuildString with length " + std::to_string(length));
        return nullptr;
    }
    return impl->MakeString(text, length, Holder::Plugin);
}

void TORVSetStringEncoding(HostString s, uint32_t encoding) {
    auto *impl = ActiveImpl();
    if (impl == nullptr) return;
    // Unlike TORVUnlockString, a null string gets no early return here and goes through the same
    // lookup as any other pointer.
    auto it = impl->strings.find(s);
    if (it == impl->strings.end()) {
        impl->ledger.Fault("TORVSetStringEncoding on something that is no live host string");
        return;
    }
    // Only the tag changes; the string's characters are not converted.
    it->second.encoding = encoding;
}

// The id is the one that RegisterControlRecord wrote into the plug-in's event record, not the
// event's position in the list.
void *GetEventInstance(void *instance, int32_t eventId) {
    auto *impl = ActiveImpl();
    return impl != nullptr ? impl->EventHandlerFor(instance, eventId) : nullptr;
}

// Being a live instance is not enough: one without a window is refused too, so callers may use
// state->window without testing it. A null result means that the fault is already recorded under
// the caller's name.
InstanceState *LiveControl(Host::Impl *impl, void *control, const char *who) {
    InstanceState *state = impl->FindInstance(control);
    if (state == nullptr || state->window == nullptr) {
        impl->ledger.Fault(std::string(who) + ": not a live control");
        return nullptr;
    }
    return state;
}

// On any failure the caller's rectangle is left untouched, so it must not be read as if it had
// been filled.
void GetControlBounds(void *control, HostRect *bounds) {
    auto *impl = ActiveImpl();
    if (impl == nullptr || bounds == nullptr) return;
    if (InstanceState *state = LiveControl(impl, control, "GetControlBounds")) {
        *bounds = state->bounds;
    }
}

void *TORVGetControlGraphics(void *control) {
    auto *impl = ActiveImpl();
    if (impl == nullptr) return nullptr;
    InstanceState *state = LiveControl(impl, control, "TORVGetControlGraphics");
    // The graphics object targets the whole window and is told nothing of the control's bounds.
    // The plug-in holds the new reference.
    return state != nullptr ? impl->MakeGraphics(state->window, Holder::Plugin) : nullptr;
}

HDC TORVGraphicsDC(void *graphics) {
    auto *impl = ActiveImpl();
    if (impl == nullptr) return nullptr;
    auto it = impl->graphics.find(graphics);
    if (it == impl->graphics.end()) {
        impl->ledger.Fault("TORVGraphicsDC: not a live graphics object");
        return nullptr;
    }
    // The target is whatever the graphics object was made on, a window or a picture, and SurfaceOf
    // finds the pixels for either.
    return impl->SurfaceOf(it->second.target).dc();
}

// Moves or resizes the control, keeping the other edges as they are; the
// host's rectangle holds 16-bit values.
void ctlPosSetter(void *control, int32_t which, int32_t value) {
    auto *impl = ActiveImpl();
    if (impl == nullptr) return;
    InstanceState *state = LiveControl(impl, control, "ctlPosSetter");
    if (state == nullptr) return;
    HostRect &r = state->bounds;
    // Summed in 64 bits and wrapped to 16: a program may pass any integer,
    // and an edge plus a size must not overflow on the way.
    auto narrow = [](int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); };
    // Selectors 0 and 1 move the control along one axis and keep its size; 2 and 3 set the width
    // or height and keep the left or top edge.
    switch (which) {
        case 0: {
            // The width has to be taken before the left edge is overwritten. With left 10 and
            // right 50, a value of 100 gives 100 and 140; a value of 70000 wraps to 4464 and 4504.
            const int64_t width = r.right - r.left;
            r.left = narrow(value);
            r.right = narrow(value + width);
            break;
        }
        case 1: {
            const int64_t height = r.bottom - r.top;
            r.top = narrow(value);
            r.bottom = narrow(value + height);
            break;
        }
        case 2:
            r.right = narrow(int64_t{r.left} + value);
            break;
        case 3:
            r.bottom = narrow(int64_t{r.top} + value);
            break;
        default:
            impl->ledger.Fault("ctlPosSetter: unknown selector " + std::to_string(which));
    }
}

void *PluginNewInstance(const char *className) {
    auto *impl = ActiveImpl();
    if (impl == nullptr || className == nullptr) return nullptr;
    return impl->MakeInstance(className, Holder::Plugin);
}

void *newPicture(int32_t width, int32_t height, int32_t depth) {
    auto *impl = ActiveImpl();
    return impl != nullptr ? impl->MakePicture(width, height, depth, Holder::Plugin) : nullptr;
}

// Returns a pointer into the host's own picture table, meant for use within the current callback.
// On null the fault is already recorded, so callers just return.
Picture *LivePicture(Host::Impl *impl, void *picture, const char *who) {
    auto it = impl->pictures.find(picture);
    if (it == impl->pictures.end()) {
        impl->ledger.Fault(std::string(who) + ": not a live picture");
        return nullptr;
    }
    return &it->second;
}

void *pluginPictureGraphicsGetter(void *picture) {
    auto *impl = ActiveImpl();
    if (impl == nullptr || LivePicture(impl, picture, "pluginPictureGraphicsGetter") == nullptr) {
        return nullptr;
    }
    return impl->MakeGraphics(picture, Holder::Plugin);
}

void lockPictureDescription(void *picture, PictureDescription *description) {
    auto *impl = ActiveImpl();
    // Without a place for the description no lock is counted, so such a call must not be paired
    // with an unlock.
    if (impl == nullptr || description == nullptr) return;
    Picture *entry = LivePicture(impl, picture, "lockPictureDescription");
    if (entry == nullptr) return;
    // Relies on every picture in the table having a ledger entry. Locks are counted, so each
    // successful call needs an unlockPictureDescription of its own.
    ++impl->ledger.Find(picture)->pictureLocks;
    *description = PictureDescription{};
    description->field[0] = 1;  // the host's own: a description version
    description->field[1] = entry->depth;
    description->field[2] = entry->surface->width();
    description->field[3] = entry->surface->height();
}

void unlockPictureDescription(void *picture) {
    auto *impl = ActiveImpl();
    if (impl == nullptr || LivePicture(impl, picture, "unlockPictureDescription") == nullptr) {
        return;
    }
    LedgerEntry *entry = impl->ledger.Find(picture);
    // An unlock too many is reported and the count stays at 0, so it cannot cancel a lock taken
    // later.
    if (entry->pictureLocks == 0) {
        impl->ledger.Fault(entry->name + ": description unlocked without a lock");
        return;
    }
    --entry->pictureLocks;
}

// Copies the picture unscaled into the rectangle's top-left corner, clipped
// to the rectangle.
void drawPicturePrimitive(HDC dc, void *picture, const HostRect *bounds, int32_t) {
    auto *impl = ActiveImpl();
    if (impl == nullptr || bounds == nullptr || dc == nullptr) return;
    Picture *entry = LivePicture(impl, picture, "drawPicturePrimitive");
    if (entry == nullptr) return;
    // The smaller of picture and rectangle wins on each axis: a 64 by 64 picture in a rectangle 40
    // wide and 100 high copies 40 by 64 pixels. An empty or inverted rectangle gives a size of 0
    // or less and draws nothing.
    int width = std::min(entry->surface->width(), bounds->right - bounds->left);
    int height = std::min(entry->surface->height(), bounds->bottom - bounds->top);
    if (width <= 0 || height <= 0) return;
    BitBlt(dc, bounds->left, bounds->top, width, height, entry->surface->dc(), 0, 0, SRCCOPY);
}

struct NamedCallback {
    const char *name;
    void *address;
};

// The cast to void * loses the signature, so the compiler cannot check it against the type through
// which the plug-in calls. A changed parameter list here must be changed there too.
template <typename Fn>
void *Address(Fn fn) {
    return reinterpret_cast<void *>(fn);
}

// Resolve searches this table by exact name, so a callback that is defined above but not listed
// here cannot be found by the plug-in.
const NamedCallback kCallbacks[] = {
    {"RegisterPluginVersion", Address(&RegisterPluginVersion)},
    {"TORVinRuntime", Address(&TORVinRuntime)},
    {"PluginRegisterClass", Address(&PluginRegisterClass)},
    {"PluginRegisterControl", Address(&PluginRegisterControl)},
    {"PluginRegisterMethod", Address(&PluginRegisterMethod)},
    {"TORVLockObject", Address(&TORVLockObject)},
    {"TORVUnlockObject", Address(&TORVUnlockObject)},
    {"TORVUnlockString", Address(&TORVUnlockString)},
    {"TORVBuildString", Address(&TORVBuildString)},
    {"TORVSetStringEncoding", Address(&TORVSetStringEncoding)},
    {"GetEventInstance", Address(&GetEventInstance)},
    {"GetControlBounds", Address(&GetControlBounds)},
    {"TORVGetControlGraphics", Address(&TORVGetControlGraphics)},
    {"TORVGraphicsDC", Address(&TORVGraphicsDC)},
    {"ctlPosSetter", Address(&ctlPosSetter)},
    {"PluginNewInstance", Address(&PluginNewInstance)},
    {"newPicture", Address(&newPicture)},
    {"pluginPictureGraphicsGetter", Address(&pluginPictureGraphicsGetter)},
    {"lockPictureDescription", Address(&lockPictureDescription)},
    {"unlockPictureDescription", Address(&unlockPictureDescription)},
    {"drawPicturePrimitive", Address(&drawPicturePrimitive)},
};

}  // namespace

// Works on the active host, not on this. The name is noted before anything is decided, so
// resolvedNames also holds names that are withheld or unknown.
void *Host::Impl::Resolve(const char *name) {
    Impl *impl = ActiveImpl();
    if (impl == nullptr || name == nullptr) return nullptr;
    impl->resolvedNames.emplace_back(name);
    // Names listed in the options are answered as missing even when the table has them, which lets
    // a run imitate a host that lacks a callback.
    if (impl->options.unresolved.count(name) != 0) return nullptr;
    for (const NamedCallback &callback : kCallbacks) {
        if (std::strcmp(callback.name, name) == 0) return callback.address;
    }
    return nullptr;
}

void Host::Impl::RegisterClassRecord(ClassDefinition *record) {
    if (record == nullptr || record->name == nullptr) {
        ledger.Fault("PluginRegisterClass: a record without a name");
        return;
    }
    auto info = std::make_unique<ClassInfo>();
    info->name = record->name;
    // The plug-in's record is kept by pointer, not copied, so it must outlive this registration.
    info->classRecord = record;
    // Parsed in record order, so declaration i belongs to methods[i].
    for (int32_t i = 0; i < record->methodCount; ++i) {
        info->methodDeclarations.push_back(ParseDeclaration(record->methods[i].declaration));
    }
    info->IndexProperties();
    // Written back into the plug-in's record. Classes and controls draw on the same counter, so
    // each registration has its own 8 bytes: if one gets offset 16, the next gets 24.
    record->dataOffset = nextDataOffset;
    nextDataOffset += 8;
    // Must come before the move below, which leaves info null.
    registrations.push_back({Registration::Kind::Class, info->name, record});
    classes.push_back(std::move(info));
}

void Host::Impl::RegisterControlRecord(ControlDefinition *record) {
    if (record == nullptr || record->name == nullptr) {
        ledger.Fault("PluginRegisterControl: a record without a name");
        return;
    }
    auto info = std::make_unique<ClassInfo>();
    info->name = record->name;
    info->controlRecord = record;
    for (int32_t i = 0; i < record->methodCount; ++i) {
        info->methodDeclarations.push_back(ParseDeclaration(record->methods[i].declaration));
    }
    info->IndexProperties();
    record->dataOffset = nextDataOffset;
    nextDataOffset += 8;
    for (int32_t i = 0; i < record->eventCount; ++i) {
        // The limit is shared by the events of all controls. At the limit the remaining events get
        // no id and no slot, but the control itself is still registered.
        if (eventSlots.size() >= kEventTrampolines) {
            ledger.Fault("host limit: too many events");
            break;
        }
        EventDefinition &event = record->events[i];
        // Ids far apart and never 0, so code that confuses events or
        // ignores the ids goes wrong visibly.
        event.eventId = nextEventId;
        nextEventId += 7;
        // The slot keeps a plain pointer to the class info. It stays valid when info is moved into
        // classes below, because the move hands over ownership and leaves the object where it is.
        eventSlots.push_back({info.get(), ParseDeclaration(event.declaration), event.eventId});
    }
    registrations.push_back({Registration::Kind::Control, info->name, record});
    classes.push_back(std::move(info));
}

void Host::Impl::RegisterGlobalMethod(MethodDefinition *record) {
    if (record == nullptr || record->declaration == nullptr) {
        ledger.Fault("PluginRegisterMethod: a record without a declaration");
        return;
    }
    GlobalMethod global{record, ParseDeclaration(record->declaration)};
    // The name comes from the parsed declaration, as the record has no name of its own here, and
    // is read before global is moved away.
    registrations.push_back({Registration::Kind::GlobalMethod, global.declaration.name, record});
    globals.push_back(std::move(global));
}

}  // namespace emulator
