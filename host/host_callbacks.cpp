/*
 * Turns typed C++ calls into calls through function pointers that the host hands out by name. A
 * wrapper asks its own file-level LazyCallback for an address; Bind goes through ResolveCallback
 * to the single stored resolver. SetResolver therefore has to come first: until then look-ups
 * yield null, and wrappers do nothing or return null or false. Arguments pass through unchanged,
 * and ownership rules are left to the caller and the host.
 */
#include "host/host_callbacks.h"

namespace host {
namespace {

CallbackResolver storedResolver = nullptr;

// One callback's binding: its host name and, once found, its address.
template <typename Fn>
class LazyCallback {
  public:
    // Keeps the pointer, not a copy, so the name must outlive the object; the literals below do.
    // Being constexpr, it lets the file-level bindings be initialized before any dynamic
    // initializer runs.
    explicit constexpr LazyCallback(const char *name) : name_(name) {}

    // The cached address, or a fresh look-up while there is none.
    Fn Bind() {
        // Null doubles as "not found yet", so a failed look-up is not remembered: a call made
        // before SetResolver fails, and the same call made afterwards can still bind.
        if (address_ == nullptr) {
            // The cast is unchecked: Fn must match the signature the host uses for this name, or
            // the call through it is undefined.
            address_ = reinterpret_cast<Fn>(ResolveCallback(name_));
        }
        return address_;
    }

  private:
    const char *name_;
    Fn address_ = nullptr;
};

// The string is the key handed to the resolver, so it must match the host's spelling exactly; the
// variable name is free to differ.
LazyCallback<RegisterPluginVersionFn> registerPluginVersion{"RegisterPluginVersion"};
LazyCallback<TORVinRuntimeFn> inRuntime{"TORVinRuntime"};
LazyCallback<PluginRegisterClassFn> registerClass{"PluginRegisterClass"};
LazyCallback<PluginRegisterControlFn> registerControl{"PluginRegisterControl"};
LazyCallback<PluginRegisterMethodFn> registerMethod{"PluginRegisterMethod"};
LazyCallback<TORVLockObjectFn> lockObject{"TORVLockObject"};
LazyCallback<TORVUnlockObjectFn> unlockObject{"TORVUnlockObject"};
LazyCallback<TORVUnlockStringFn> unlockString{"TORVUnlockString"};
LazyCallback<TORVBuildStringFn> buildString{"TORVBuildString"};
LazyCallback<TORVSetStringEncodingFn> setStringEncoding{"TORVSetStringEncoding"};
LazyCallback<GetEventInstanceFn> getEventInstance{"GetEventInstance"};
LazyCallback<GetControlBoundsFn> getControlBounds{"GetControlBounds"};
LazyCallback<TORVGetControlGraphicsFn> getControlGraphics{"TORVGetControlGraphics"};
LazyCallback<TORVGraphicsDCFn> graphicsDC{"TORVGraphicsDC"};
LazyCallback<ctlPosSetterFn> posSetter{"ctlPosSetter"};
LazyCallback<PluginNewInstanceFn> newInstance{"PluginNewInstance"};
LazyCallback<newPictureFn> makePicture{"newPicture"};
LazyCallback<pluginPictureGraphicsGetterFn> pictureGraphics{"pluginPictureGraphicsGetter"};
LazyCallback<lockPictureDescriptionFn> lockDescription{"lockPictureDescription"};
LazyCallback<unlockPictureDescriptionFn> unlockDescription{"unlockPictureDescription"};
LazyCallback<drawPicturePrimitiveFn> drawPicture{"drawPicturePrimitive"};

}  // namespace

void SetResolver(CallbackResolver resolver) {
    // Affects later look-ups only: callbacks already bound keep the address the earlier resolver
    // gave.
    storedResolver = resolver;
}

CallbackResolver Resolver() {
    return storedResolver;
}

void *ResolveCallback(const char *name) {
    return storedResolver != nullptr ? storedResolver(name) : nullptr;
}

void RegisterPluginVersion(int32_t version) {
    if (auto fn = registerPluginVersion.Bind()) fn(version);
}

bool TORVinRuntime() {
    auto fn = inRuntime.Bind();
    // The host answers one byte; anything but 0 counts as true.
    return fn != nullptr && fn() != 0;
}

void PluginRegisterClass(ClassDefinition *record) {
    // Passes the record itself, not a copy, because InstanceData later reads the dataOffset that
    // the host writes into it.
    if (auto fn = registerClass.Bind()) fn(record);
}

void PluginRegisterControl(ControlDefinition *record) {
    if (auto fn = registerControl.Bind()) fn(record);
}

void PluginRegisterMethod(MethodDefinition *record) {
    if (auto fn = registerMethod.Bind()) fn(record);
}

void TORVLockObject(void *object) {
    if (auto fn = lockObject.Bind()) fn(object);
}

void TORVUnlockObject(void *object) {
    if (auto fn = unlockObject.Bind()) fn(object);
}

void TORVUnlockString(HostString s) {
    if (auto fn = unlockString.Bind()) fn(s);
}

HostString TORVBuildString(const char *text, int32_t length) {
    auto fn = buildString.Bind();
    // The length excludes the terminating zero: MakeHostString passes 3 for "abc". It also checks
    // for null before setting an encoding.
    return fn != nullptr ? fn(text, length) : nullptr;
}

void TORVSetStringEncoding(HostString s, uint32_t encoding) {
    if (auto fn = setStringEncoding.Bind()) fn(s, encoding);
}

void *GetEventInstance(void *instance, int32_t eventId) {
    auto fn = getEventInstance.Bind();
    // The result is untyped; RaiseInRunningProgram casts it to a function pointer and skips the
    // event when it is null.
    return fn != nullptr ? fn(instance, eventId) : nullptr;
}

void GetControlBounds(void *control, HostRect *bounds) {
    *bounds = HostRect{};
    // With no callback the rectangle stays zero, so Paint finds right <= left (0 <= 0) and draws
    // nothing.
    if (auto fn = getControlBounds.Bind()) fn(control, bounds);
}

void *TORVGetControlGraphics(void *control) {
    auto fn = getControlGraphics.Bind();
    return fn != nullptr ? fn(control) : nullptr;
}

HDC TORVGraphicsDC(void *graphics) {
    auto fn = graphicsDC.Bind();
    return fn != nullptr ? fn(graphics) : nullptr;
}

void ctlPosSetter(void *control, int32_t which, int32_t value) {
    if (auto fn = posSetter.Bind()) fn(control, which, value);
}

void *PluginNewInstance(const char *className) {
    auto fn = newInstance.Bind();
    return fn != nullptr ? fn(className) : nullptr;
}

void *newPicture(int32_t width, int32_t height, int32_t depth) {
    auto fn = makePicture.Bind();
    return fn != nullptr ? fn(width, height, depth) : nullptr;
}

void *pluginPictureGraphicsGetter(void *picture) {
    auto fn = pictureGraphics.Bind();
    return fn != nullptr ? fn(picture) : nullptr;
}

void lockPictureDescription(void *picture, PictureDescription *description) {
    *description = PictureDescription{};
    // The description is cleared before the look-up, so it must not be null even when the host
    // lacks the callback.
    if (auto fn = lockDescription.Bind()) fn(picture, description);
}

void unlockPictureDescription(void *picture) {
    if (auto fn = unlockDescription.Bind()) fn(picture);
}

void drawPicturePrimitive(HDC dc, void *picture, const HostRect *bounds, int32_t mode) {
    if (auto fn = drawPicture.Bind()) fn(dc, picture, bounds, mode);
}

}  // namespace host
