// The Sprite class: a picture at a world position with a priority and a
// collision group.
#pragma once

#include <cstdint>

#include "sprite/sprite_data.h"

namespace kestrune {

// The sprite data of a host Sprite instance (through the class record's
// offset), or none for none.
SpriteData *SpriteOf(void *instance);

// The sprite data of an instance this copy's Sprite constructor made and its
// destructor has not ended; none for any other object, which may be anything
// the program holds.
SpriteData *OwnSpriteOf(void *instance);

void SetSpriteImage(SpriteData *sprite, void *picture);

// A new Sprite instance of this copy's own class, with the one reference that
// comes with it; none when the host gives none, or gives an instance that this
// copy's constructor did not make (another plug-in's class of the same name)
// or could not record.
void *NewOwnSprite();

// Host-facing functions of the class record.
void SpriteConstructor(void *instance);
void SpriteClose(void *instance);
void SpriteDestructor(void *instance);
void SpriteImageSetter(void *instance, int32_t param, void *picture);
void SpritePrioritySetter(void *instance, int32_t param, int32_t value);
void SpriteGroupSetter(void *instance, int32_t param, int32_t value);
int32_t SpriteScreenXGetter(void *instance, int32_t param);
int32_t SpriteScreenYGetter(void *instance, int32_t param);
void SpriteScreenXSetter(void *instance, int32_t param, int32_t value);
void SpriteScreenYSetter(void *instance, int32_t param, int32_t value);

}  // namespace kestrune
