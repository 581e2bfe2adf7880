/* The host boundary in C terms: the definition records, host strings and the
   signatures of the callbacks that a host answers by name.  Shared by the
   plug-ins and by any host (our emulator among them).  Every function that
   crosses the boundary uses the platform's default C calling convention;
   integers are int32_t and booleans one byte. */
#pragma once

#include <stdint.h>

#include "platform/win32.h" /* HDC */

#ifdef __cplusplus
extern "C" {
#endif

typedef void *(*CallbackResolver)(const char *name); /* address, or null */

/* The marker that a property side is read or written by the host itself. */
#define TORV_DIRECT ((void *)(intptr_t)-1)

/* Slots of ControlBehaviour that this system fills. */
enum {
    TORV_BEHAVIOUR_SLOTS = 25,
    TORV_SLOT_INITIALISE = 0,
    TORV_SLOT_PAINT = 2,
    TORV_SLOT_OPEN = 9,
    TORV_SLOT_CLOSE = 10
};

typedef struct HostStringObject {
    int32_t header;              /* the host's own use */
    const unsigned char *buffer; /* count byte, the characters, a zero byte */
} * HostString;

typedef struct HostRect {
    int16_t top, left, bottom, right;
} HostRect;

typedef struct PictureDescription {
    int32_t field[8]; /* field[2] width, field[3] height; the others the host's */
} PictureDescription;

typedef struct PropertyDefinition {
    const char *category; /* or null */
    const char *name;
    const char *type; /* "Integer", "Boolean", "boolean", "Picture", ... */
    int32_t flags;
    void *getter;  /* TORV_DIRECT or T getter(void *, int32_t) */
    void *setter;  /* TORV_DIRECT, null (read-only) or setter(void *, int32_t, T) */
    int32_t param; /* offset in the instance data, or the accessors' selector */
    int32_t reserved;
    int32_t enumCount;
    const char *const *enumValues; /* enumCount names, or null */
} PropertyDefinition;

typedef struct MethodDefinition {
    void *function;
    void *reserved;
    const char *declaration;
} MethodDefinition;

typedef struct EventDefinition {
    const char *declaration;
    int32_t eventId; /* written by the host at registration */
} EventDefinition;

typedef struct ControlBehaviour {
    void *slots[TORV_BEHAVIOUR_SLOTS];
} ControlBehaviour;

typedef struct ClassDefinition {
    int32_t version;
    const char *name;
    int32_t reserved1;
    int32_t dataSize;
    int32_t dataOffset; /* written by the host at registration */
    void *constructor;  /* void (void *instance), or null */
    void *destructor;   /* void (void *instance), or null */
    PropertyDefinition *properties;
    int32_t propertyCount;
    MethodDefinition *methods;
    int32_t methodCount;
    int32_t reserved2[9];
} ClassDefinition;

typedef struct ControlDefinition {
    int32_t version;
    const char *name;
    int32_t dataSize;
    int32_t flags;
    int32_t toolbarPicture;
    int32_t toolbarPicture2;
    int32_t defaultWidth;
    int32_t defaultHeight;
    PropertyDefinition *properties;
    int32_t propertyCount;
    MethodDefinition *methods;
    int32_t methodCount;
    EventDefinition *events;
    int32_t eventCount;
    ControlBehaviour *behaviour;
    int32_t dataOffset; /* written by the host at registration */
    int32_t reserved[7];
} ControlDefinition;

/* Callback signatures, by the names under which the resolver answers them. */
typedef void (*RegisterPluginVersionFn)(int32_t version);
typedef uint8_t (*TORVinRuntimeFn)(void);
typedef void (*PluginRegisterClassFn)(ClassDefinition *record);
typedef void (*PluginRegisterControlFn)(ControlDefinition *record);
typedef void (*PluginRegisterMethodFn)(MethodDefinition *record);
typedef void (*TORVLockObjectFn)(void *object);
typedef void (*TORVUnlockObjectFn)(void *object);
typedef void (*TORVUnlockStringFn)(HostString s);
typedef HostString (*TORVBuildStringFn)(const char *text, int32_t length);
typedef void (*TORVSetStringEncodingFn)(HostString s, uint32_t encoding);
typedef void *(*GetEventInstanceFn)(void *instance, int32_t eventId);
typedef void (*GetControlBoundsFn)(void *control, HostRect *bounds);
typedef void *(*TORVGetControlGraphicsFn)(void *control);
typedef HDC (*TORVGraphicsDCFn)(void *graphics);
typedef void (*ctlPosSetterFn)(void *control, int32_t which, int32_t value);
typedef void *(*PluginNewInstanceFn)(const char *className);
typedef void *(*newPictureFn)(int32_t width, int32_t height, int32_t depth);
typedef void *(*pluginPictureGraphicsGetterFn)(void *picture);
typedef void (*lockPictureDescriptionFn)(void *picture, PictureDescription *description);
typedef void (*unlockPictureDescriptionFn)(void *picture);
typedef void (*drawPicturePrimitiveFn)(HDC dc, void *picture, const HostRect *bounds, int32_t mode);

typedef void (*PluginMainFn)(CallbackResolver resolver);

#ifdef __cplusplus
}
#endif
