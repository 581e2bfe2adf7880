#include "sprite/sprite.h"

#include "host/host_callbacks.h"
#include "host/instance_data.h"
#include "sprite/collision.h"
#include "sprite/host_coordinates.h"
#include "sprite/image_cache.h"
#include "sprite/kestrune_records.h"
#include "sprite/sprite_list.h"
#include "sprite/sprite_registry.h"
#include "sprite/surface_data.h"

namespace kestrune {

namespace {
uint64_t spriteBitmapChanges = 0;
}  // namespace

void SetSpriteBitmap(SpriteData *sprite, OffscreenBitmap *bitmap) {
    sprite->bitmap = bitmap;
    ++spriteBitmapChanges;
}

uint64_t SpriteBitmapChanges() {
    return spriteBitmapChanges;
}

SpriteData *SpriteOf(void *instance) {
    return host::InstanceData<SpriteData>(instance, SpriteClassRecord());
}

SpriteData *OwnSpriteOf(void *instance) {
    return IsRecordedSprite(instance) ? SpriteOf(instance) : nullptr;
}

void SpriteConstructor(void *instance) {
    SpriteData *sprite = SpriteOf(instance);
    if (sprite == nullptr) return;
    // Everything else is zero as the host hands the data out.
    sprite->self = instance;
    sprite->changed = 1;
    sprite->visible = 1;
    // Without room for the record the sprite still works on its own, but no
    // surface takes it.
    RecordSprite(instance);
}

void *NewOwnSprite() {
    void *instance = host::PluginNewInstance("Sprite");
    if (instance == nullptr || IsRecordedSprite(instance)) return instance;
    // The host found another plug-in's "Sprite" by the name (its data is not
    // where this copy's record says), or this copy could not record it.  The
    // reference that came with it goes back untouched.
    host::TORVUnlockObject(instance);
    return nullptr;
}

namespace {

// Close's work: off its surface, the bitmap and the picture given back.  Safe
// to run again: a second time finds nothing left to give back.
void ReleaseSprite(SpriteData *sprite) {
    if (sprite->surface != nullptr) DetachSprite(sprite->surface, sprite);
    if (sprite->bitmap != nullptr) {
        if (sprite->surface != nullptr) ReleaseImage(sprite->surface, sprite->image);
        SetSpriteBitmap(sprite, nullptr);
    }
    if (sprite->image != nullptr) {
        host::TORVUnlockObject(sprite->image);
        sprite->image = nullptr;
    }
}

}  // namespace

void SpriteClose(void *instance) {
    SpriteData *sprite = SpriteOf(instance);
    if (sprite == nullptr) return;
    // DetachSprite gives back the list's reference, which may be the last but
    // for the program's; this one keeps the data alive to the end.
    host::TORVLockObject(instance);
    ReleaseSprite(sprite);
    host::TORVUnlockObject(instance);
}

// A sprite the program lets go without closing it still gives its picture
// back.  While attached its surface holds a reference, so the host destroys
// only sprites that are on no surface; the dying instance takes no reference.
void SpriteDestructor(void *instance) {
    ForgetSprite(instance);
    if (SpriteData *sprite = SpriteOf(instance)) ReleaseSprite(sprite);
}

void SetSpriteImage(SpriteData *sprite, void *picture) {
    if (sprite->bitmap != nullptr) {
        if (sprite->surface != nullptr) ReleaseImage(sprite->surface, sprite->image);
        SetSpriteBitmap(sprite, nullptr);
    }
    // The new picture's reference is taken before the old one is given back:
    // when both are the same picture and this sprite holds its last
    // reference, the other order would destroy it in between.
    void *old = sprite->image;
    host::TORVLockObject(picture);
    sprite->image = picture;
    if (old != nullptr) host::TORVUnlockObject(old);
    if (sprite->surface != nullptr) SetSpriteBitmap(sprite, AcquireImage(sprite->surface, picture));
    sprite->changed = 1;
}

void SpriteImageSetter(void *instance, int32_t, void *picture) {
    SpriteData *sprite = SpriteOf(instance);
    if (sprite == nullptr) return;
    SetSpriteImage(sprite, picture);
    sprite->changed = 1;
}

void SpritePrioritySetter(void *instance, int32_t, int32_t value) {
    SpriteData *sprite = SpriteOf(instance);
    if (sprite == nullptr) return;
    sprite->priority = value;
    if (sprite->surface != nullptr) ResortSprite(sprite->surface, sprite);
}

void SpriteGroupSetter(void *instance, int32_t, int32_t value) {
    SpriteData *sprite = SpriteOf(instance);
    if (sprite == nullptr) return;
    sprite->group = value;
    if (sprite->surface != nullptr && sprite->surface->collision != nullptr) {
        sprite->surface->collision->GroupChanged(sprite);
    }
}

namespace {

int32_t ScrollXOf(const SpriteData *sprite) {
    return sprite->surface != nullptr ? sprite->surface->scrollX : 0;
}

int32_t ScrollYOf(const SpriteData *sprite) {
    return sprite->surface != nullptr ? sprite->surface->scrollY : 0;
}

}  // namespace

int32_t SpriteScreenXGetter(void *instance, int32_t) {
    SpriteData *sprite = SpriteOf(instance);
    return sprite != nullptr ? WrapToHostInt(int64_t{sprite->x} - ScrollXOf(sprite)) : 0;
}

int32_t SpriteScreenYGetter(void *instance, int32_t) {
    SpriteData *sprite = SpriteOf(instance);
    return sprite != nullptr ? WrapToHostInt(int64_t{sprite->y} - ScrollYOf(sprite)) : 0;
}

void SpriteScreenXSetter(void *instance, int32_t, int32_t value) {
    if (SpriteData *sprite = SpriteOf(instance))
        sprite->x = WrapToHostInt(int64_t{value} + ScrollXOf(sprite));
}

void SpriteScreenYSetter(void *instance, int32_t, int32_t value) {
    if (SpriteData *sprite = SpriteOf(instance))
        sprite->y = WrapToHostInt(int64_t{value} + ScrollYOf(sprite));
}

}  // namespace kestrune
