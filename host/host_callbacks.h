// The plug-in's side of the host callbacks.  Each wrapper carries the host's
// name, asks the resolver for the address on first use (and again on every
// call while the host has none), keeps a found address for the life of the
// process, and answers 0 (none, false) when the host lacks the callback.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

namespace host {

// Stored by the plug-in entry before anything else runs.
void SetResolver(CallbackResolver resolver);
CallbackResolver Resolver();

// Looks a name up through the stored resolver; null without a resolver.
void *ResolveCallback(const char *name);

void RegisterPluginVersion(int32_t version);
bool TORVinRuntime();
void PluginRegisterClass(ClassDefinition *record);
void PluginRegisterControl(ControlDefinition *record);
void PluginRegisterMethod(MethodDefinition *record);
void TORVLockObject(void *object);
void TORVUnlockObject(void *object);
void TORVUnlockString(HostString s);
HostString TORVBuildString(const char *text, int32_t length);
void TORVSetStringEncoding(HostString s, uint32_t encoding);
void *GetEventInstance(void *instance, int32_t eventId);
// Leaves *bounds all zero when the host cannot answer.
void GetControlBounds(void *control, HostRect *bounds);
void *TORVGetControlGraphics(void *control);
HDC TORVGraphicsDC(void *graphics);
void ctlPosSetter(void *control, int32_t which, int32_t value);
void *PluginNewInstance(const char *className);
void *newPicture(int32_t width, int32_t height, int32_t depth);
void *pluginPictureGraphicsGetter(void *picture);
// Leaves *description all zero when the host cannot answer.
void lockPictureDescription(void *picture, PictureDescription *description);
void unlockPictureDescription(void *picture);
void drawPicturePrimitive(HDC dc, void *picture, const HostRect *bounds, int32_t mode);

}  // namespace host
