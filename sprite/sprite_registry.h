// The Sprite instances this copy of the plug-in made: its constructor records
// each and its destructor ends the record.  An object the program passes where
// a Sprite is declared may be anything (the surface itself, a picture, another
// loaded copy's Sprite, whose data lies elsewhere); only a recorded instance
// is read as a sprite.
#pragma once

namespace kestrune {

// Records a new instance; false when there is no storage for the record, and
// the instance is then never taken for one of ours.
bool RecordSprite(void *instance);

void ForgetSprite(void *instance);

bool IsRecordedSprite(void *instance);

}  // namespace kestrune
