/*
 * Keeps a process-wide set of instance addresses, compared only as pointers and never
 * dereferenced, so any object can be tested.
 */
#include "sprite/sprite_registry.h"

#include <new>
#include <unordered_set>

namespace kestrune {

namespace {

std::unordered_set<void *> &Recorded() {
    static std::unordered_set<void *> recorded;
    return recorded;
}

}  // namespace

bool RecordSprite(void *instance) {
    if (instance == nullptr) return false;
    try {
        // Inserting an address already in the set changes nothing and still returns true.
        Recorded().insert(instance);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void ForgetSprite(void *instance) {
    // Erasing an absent address does nothing, so an instance whose recording failed can still pass
    // through here.
    Recorded().erase(instance);
}

bool IsRecordedSprite(void *instance) {
    return instance != nullptr && Recorded().contains(instance);
}

}  // namespace kestrune
