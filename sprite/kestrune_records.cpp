// Everything Kestrune tells the host about itself: the Sprite class and the
// SpriteSurface control, as plain records.  The host writes dataOffset and
// eventId into them at registration; nothing else changes them.
#include "sprite/kestrune_records.h"

#include <cstddef>
#include <iterator>

#include "sprite/frame_loop.h"
#include "sprite/sprite.h"
#include "sprite/sprite_surface.h"
#include "sprite/surface_data.h"

namespace kestrune {

namespace {

template <typename F>
void *Fn(F function) {
    return reinterpret_cast<void *>(function);
}

#define SPRITE_FIELD(field) static_cast<int32_t>(offsetof(SpriteData, field))
#define SURFACE_FIELD(field) static_cast<int32_t>(offsetof(SurfaceData, field))

// category, name, type, flags, getter, setter, param, reserved, enumCount, enumValues
PropertyDefinition spriteProperties[] = {
    // Collision group: read in place, written through the detector's bookkeeping.
    {nullptr, "Group", "Integer", 0, TORV_DIRECT, Fn(&SpriteGroupSetter), SPRITE_FIELD(group)},
    // Drawing order: written through a re-sort of the surface's list.
    {nullptr, "Priority", "Integer", 0, TORV_DIRECT, Fn(&SpritePrioritySetter),
     SPRITE_FIELD(priority)},
    // The picture: written through the image cache.
    {nullptr, "Image", "Picture", 0, TORV_DIRECT, Fn(&SpriteImageSetter), SPRITE_FIELD(image)},
    // World position: plain storage, noticed by the next frame.
    {nullptr, "Y", "Integer", 0, TORV_DIRECT, TORV_DIRECT, SPRITE_FIELD(y)},
    {nullptr, "X", "Integer", 0, TORV_DIRECT, TORV_DIRECT, SPRITE_FIELD(x)},
    // Position relative to the attached surface's view.
    {nullptr, "ScreenY", "Integer", 0, Fn(&SpriteScreenYGetter), Fn(&SpriteScreenYSetter), 0},
    {nullptr, "ScreenX", "Integer", 0, Fn(&SpriteScreenXGetter), Fn(&SpriteScreenXSetter), 0},
};

// function, reserved, declaration
MethodDefinition spriteMethods[] = {
    {Fn(&SpriteClose), nullptr, "Close"},  // detach, give back picture and bitmap
};

ClassDefinition spriteClass = {
    6,                                         // version
    "Sprite",                                  // name
    0,                                         // reserved
    static_cast<int32_t>(sizeof(SpriteData)),  // dataSize
    0,                                         // dataOffset, written by the host
    Fn(&SpriteConstructor),                    // constructor
    Fn(&SpriteDestructor),                     // destructor: gives the picture back
    spriteProperties,
    static_cast<int32_t>(std::size(spriteProperties)),
    spriteMethods,
    static_cast<int32_t>(std::size(spriteMethods)),
};

PropertyDefinition surfaceProperties[] = {
    // Frame interval in sixtieths of a second; read when Run starts.
    {"Behavior", "FrameSpeed", "Integer", 0, TORV_DIRECT, TORV_DIRECT, SURFACE_FIELD(frameSpeed)},
    // A left click ends the frame loop.  Two names for one byte.
    {"Behavior", "ClickToStop", "Boolean", 0, TORV_DIRECT, TORV_DIRECT, SURFACE_FIELD(clickToStop)},
    {"Behavior", "ClickToClose", "Boolean", 2, TORV_DIRECT, TORV_DIRECT,
     SURFACE_FIELD(clickToStop)},
    // The picture repeated over the world behind the tiles.
    {"Appearance", "Backdrop", "Picture", 0, TORV_DIRECT, Fn(&BackdropSetter),
     SURFACE_FIELD(backdrop)},
    // Bits per pixel of every bitmap the surface makes: 0, 8, 16 or 32.
    {"Appearance", "Depth", "Integer", 0, TORV_DIRECT, Fn(&DepthSetter), SURFACE_FIELD(depth)},
    // The control's bounds, through the host; param selects the edge.
    {"Appearance", "SurfaceWidth", "Integer", 0, Fn(&BoundsGetter), Fn(&BoundsSetter), 2},
    {"Appearance", "SurfaceHeight", "Integer", 0, Fn(&BoundsGetter), Fn(&BoundsSetter), 3},
    {"Appearance", "SurfaceLeft", "Integer", 0, Fn(&BoundsGetter), Fn(&BoundsSetter), 0},
    {"Appearance", "SurfaceTop", "Integer", 0, Fn(&BoundsGetter), Fn(&BoundsSetter), 1},
    // World position of the view; writing it moves nothing (Scroll does).
    {nullptr, "ScrollY", "Integer", 2, TORV_DIRECT, TORV_DIRECT, SURFACE_FIELD(scrollY)},
    {nullptr, "ScrollX", "Integer", 2, TORV_DIRECT, TORV_DIRECT, SURFACE_FIELD(scrollX)},
};

MethodDefinition surfaceMethods[] = {
    {Fn(&RunMethod), nullptr, "Run"},     // the frame loop; returns when it ends
    {Fn(&StopMethod), nullptr, "Close"},  // ends the loop, releases nothing
    {Fn(&StopMethod), nullptr, "Stop"},   // ends the loop
    {Fn(&NewSpriteMethod), nullptr,
     "NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite"},
    {Fn(&AttachMethod), nullptr, "Attach(s as Sprite)"},
    {Fn(&KeyTestMethod), nullptr, "KeyTest(KeyCode as Integer) as Boolean"},
    {Fn(&ScrollMethod), nullptr, "Scroll(dx as Integer, dy as Integer)"},
    {Fn(&UpdateMethod), nullptr, "Update"},  // one frame at once
    {Fn(&PaintTileMethod), nullptr, "PaintTile(XPos as Integer, YPos as Integer)"},
};

// declaration, eventId (written by the host); indexed by SurfaceEvent
EventDefinition surfaceEvents[] = {
    {"PaintTile(g As Graphics, xpos As Integer, ypos as Integer)", 0},  // one tile to fill
    {"NextFrame()", 0},                                                 // once per frame
    {"Collision(s1 as Sprite, s2 as Sprite)", 0},                       // per touching pair
};

ControlBehaviour surfaceBehaviour = [] {
    ControlBehaviour behaviour{};
    behaviour.slots[TORV_SLOT_INITIALISE] = Fn(&SurfaceInitializer);
    behaviour.slots[TORV_SLOT_PAINT] = Fn(&SurfacePaint);  // run time only
    behaviour.slots[TORV_SLOT_OPEN] = Fn(&SurfaceOpen);    // makes the run-time objects
    behaviour.slots[TORV_SLOT_CLOSE] = Fn(&SurfaceClose);  // releases everything
    return behaviour;
}();

ControlDefinition surfaceControl = {
    6,                                          // version
    "SpriteSurface",                            // name
    static_cast<int32_t>(sizeof(SurfaceData)),  // dataSize
    0,                                          // flags
    188,                                        // toolbarPicture
    189,                                        // toolbarPicture2
    256,                                        // defaultWidth
    192,                                        // defaultHeight
    surfaceProperties,
    static_cast<int32_t>(std::size(surfaceProperties)),
    surfaceMethods,
    static_cast<int32_t>(std::size(surfaceMethods)),
    surfaceEvents,
    static_cast<int32_t>(std::size(surfaceEvents)),
    &surfaceBehaviour,
    0,  // dataOffset, written by the host
};

#undef SPRITE_FIELD
#undef SURFACE_FIELD

}  // namespace

ClassDefinition &SpriteClassRecord() {
    return spriteClass;
}

ControlDefinition &SurfaceControlRecord() {
    return surfaceControl;
}

int32_t SurfaceEventId(SurfaceEvent event) {
    return surfaceEvents[static_cast<int>(event)].eventId;
}

}  // namespace kestrune
