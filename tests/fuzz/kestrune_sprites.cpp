/*
 * Runs the sprite operations of a random program against the emulated host while keeping a model
 * of what they should lead to. An operation picks its target with the Any helpers, acts on the
 * real instance through host_ or Call, and brings the SpriteModel into line, reporting differences
 * through Problem. The model ties a sprite to its surface and picture, and the surface's tracked
 * list holds the sprites its collision detector tests. Untrack finds that list through the
 * sprite's surface pointer, so it has to run before the pointer changes.
 */
#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "emulator/platform_control.h"
#include "platform/win32.h"
#include "sprite/sprite_data.h"
#include "sprite/surface_data.h"
#include "tests/fuzz/diagnostic_lines.h"
#include "tests/fuzz/kestrune_collisions.h"
#include "tests/fuzz/kestrune_oracle.h"
#include "tests/fuzz/kestrune_run.h"

namespace fuzz_program::kestrune_run {

// The model sits on the heap behind a unique_ptr, so the returned pointer and those in the tracked
// lists stay good when model_.sprites grows.
SpriteModel *KestruneRun::Track(void *instance, SurfaceModel *surface, void *image) {
    auto sprite = std::make_unique<SpriteModel>();
    sprite->instance = instance;
    sprite->surface = surface;
    sprite->image = image;
    model_.sprites.push_back(std::move(sprite));
    return model_.sprites.back().get();
}

void KestruneRun::NewSprite() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr || model_.sprites.size() >= kMostSprites) return;
    void *picture = AnyPictureOrNone();
    const int32_t x = program_.Coordinate();
    const int32_t y = program_.Coordinate();
    // Read before Track adds the new sprite, which would otherwise count towards the priority
    // expected of itself.
    const std::optional<int32_t> highest = HighestPriorityOn(*surface);
    Value made = Call(*surface, "NewSprite", {picture, x, y});
    void *instance = std::holds_alternative<void *>(made) ? std::get<void *>(made) : nullptr;
    if (instance == nullptr) {
        // Getting no sprite is accepted on a closing surface or while allocations are refused.
        if (!surface->closing && !allocationsRefused_) {
            Problem("NewSprite gave none on an open surface");
        }
        return;
    }
    if (surface->closing) Problem("NewSprite made a sprite on a closed surface");
    Track(instance, surface->closing ? nullptr : surface, picture);
    // Above every sprite already there, saturating at the top.
    const int32_t expected = !highest ? 0 : *highest == INT32_MAX ? INT32_MAX : *highest + 1;
    // An empty surface expects 0, a highest of 7 expects 8, and INT32_MAX expects itself, since
    // adding one would overflow.
    if (!surface->closing && !allocationsRefused_ &&
        host_.GetInt(instance, "Priority") != expected) {
        Problem("NewSprite gave priority " + std::to_string(host_.GetInt(instance, "Priority")) +
                " above a highest of " + (highest ? std::to_string(*highest) : "none"));
    }
}

// Asks the host for the priorities, as the model keeps no copy. Sprites the program let go still
// count while they are on the surface; an empty result means there are none, which a priority of 0
// could not tell apart.
std::optional<int32_t> KestruneRun::HighestPriorityOn(const SurfaceModel &surface) {
    std::optional<int32_t> highest;
    for (const auto &sprite : model_.sprites) {
        if (sprite->surface != &surface) continue;
        const int32_t priority = host_.GetInt(sprite->instance, "Priority");
        if (!highest || priority > *highest) highest = priority;
    }
    return highest;
}

void KestruneRun::NewProgramSprite() {
    if (model_.sprites.size() >= kMostSprites) return;
    void *instance = host_.NewInstance("Sprite");
    if (instance == nullptr) {
        Problem("no Sprite instance");
        return;
    }
    Track(instance, nullptr, nullptr);
}

// The program's own sprites only: one it let go lives on in its
// surface's list, out of the program's reach.
SpriteModel *KestruneRun::AnyHeldSprite() {
    // Picks once and does not retry: if the pick was already let go, the caller skips its turn.
    SpriteModel *sprite = AnySprite();
    return sprite != nullptr && sprite->programHeld ? sprite : nullptr;
}

// The entry stays in the model, still held, so a closed sprite can be attached again or released
// later.
void KestruneRun::CloseSprite() {
    SpriteModel *sprite = AnyHeldSprite();
    if (sprite == nullptr) return;
    host_.Call(sprite->instance, "Close");
    Untrack(*sprite);
    sprite->surface = nullptr;
    sprite->image = nullptr;
}

// The sprite leaves its surface's detector, as a detach or group 0 does.
void KestruneRun::Untrack(const SpriteModel &sprite) {
    if (sprite.surface != nullptr) std::erase(sprite.surface->tracked, &sprite);
}

// Joins the detector of the surface it is on, unless it is there already
// or its group keeps it out.
void KestruneRun::TrackIfGrouped(const SpriteModel &sprite) {
    SurfaceModel *surface = sprite.surface;
    if (surface == nullptr || !surface->tracking) return;
    if (host_.GetInt(sprite.instance, "Group") == 0) return;
    // The search keeps a sprite from being listed twice, for instance when its group goes from 3
    // to 5.
    if (std::find(surface->tracked.begin(), surface->tracked.end(), &sprite) ==
        surface->tracked.end()) {
        surface->tracked.push_back(&sprite);
    }
}

void KestruneRun::ReleaseSprite() {
    SpriteModel *sprite = AnyHeldSprite();
    if (sprite == nullptr) return;
    // A loose sprite that the program lets go is destroyed, and its
    // destructor gives its picture back, as Close would.
    if (sprite->surface == nullptr) sprite->image = nullptr;
    sprite->programHeld = false;
    host_.Release(sprite->instance);
    // A sprite still on a surface keeps its entry; a loose one loses it here, and the sprite
    // pointer must not be used afterwards.
    std::erase_if(model_.sprites,
                  [](const auto &s) { return !s->programHeld && s->surface == nullptr; });
}

void KestruneRun::SetSpriteInt() {
    SpriteModel *sprite = AnyHeldSprite();
    if (sprite == nullptr) return;
    const char *name = kSpriteIntProperties[program_.Below(std::size(kSpriteIntProperties))];
    const std::string_view property = name;
    int32_t value = 0;
    if (property == "Priority" || property == "Group") {
        value = program_.Flag() ? program_.AnyInt() : program_.Between(-2, 3);
    } else {
        value = program_.Coordinate();
    }
    // A new priority re-sorts the list but marks nothing for redrawing.
    if (property == "Priority" && sprite->surface != nullptr) {
        sprite->surface->staleUntilRebuild = true;
    }
    host_.Set(sprite->instance, name, value);
    // Follows the write to the host, because TrackIfGrouped reads the group back from there.
    if (property == "Group") {
        if (value == 0) {
            Untrack(*sprite);
        } else {
            TrackIfGrouped(*sprite);
        }
    }
    if (host_.GetInt(sprite->instance, name) != value) {
        Problem(std::string(name) + " " + std::to_string(value) + " does not read back");
    }
}

void KestruneRun::SetSpriteImage() {
    SpriteModel *sprite = AnyHeldSprite();
    if (sprite == nullptr) return;
    void *picture = AnyPictureOrNone();
    host_.Set(sprite->instance, "Image", picture);
    sprite->image = picture;
}

void KestruneRun::Attach() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr) return;
    // A draw of 0 out of eight attaches null on purpose, which leaves the model as it was.
    SpriteModel *sprite = program_.Below(8) == 0 ? nullptr : AnyHeldSprite();
    Call(*surface, "Attach", {sprite != nullptr ? sprite->instance : nullptr});
    if (sprite == nullptr || surface->closing || sprite->surface == surface) return;
    // Untrack needs the old surface and TrackIfGrouped the new one, so the assignment stands
    // between them.
    Untrack(*sprite);
    sprite->surface = surface;
    TrackIfGrouped(*sprite);
}

void KestruneRun::KeyTest() {
    SurfaceModel *surface = AnySurface();
    if (surface == nullptr) return;
    const int32_t code = program_.Flag() ? program_.AnyInt() : program_.Between(0, 130);
    Value answer = Call(*surface, "KeyTest", {code});
    if (!std::holds_alternative<bool>(answer)) Problem("KeyTest answered no boolean");
    // Codes outside 0 to 255 must answer false; within that range either answer passes. The get_if
    // test keeps std::get from throwing on an answer of another type.
    if ((code < 0 || code > 255) && std::get_if<bool>(&answer) && std::get<bool>(answer)) {
        Problem("KeyTest(" + std::to_string(code) + ") is true");
    }
}

}  // namespace fuzz_program::kestrune_run
