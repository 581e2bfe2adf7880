/*
 * Holds the plug-in's state against the program's model and passes each mismatch to Problem. Read
 * samples one sprite and one surface and then has all sprites checked; CompareIfComposed runs the
 * same sprite check before it compares a window. Once an allocation refusal has been armed, the
 * direction turns round: the model is rewritten from the plug-in's sprite data instead of judging
 * it. KeepOracleRules only sets a flag that holds back later window comparisons.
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

void KestruneRun::Read() {
    if (SpriteModel *sprite = AnySprite()) CheckScreenPosition(*sprite);
    if (SurfaceModel *surface = AnySurface()) {
        const int32_t depth = GetInt(*surface, "Depth");
        if (depth != 0 && depth != 8 && depth != 16 && depth != 32) {
            Problem("Depth reads " + std::to_string(depth));
        }
        // The results are dropped: these getters are only exercised, and no value they return is
        // judged here.
        for (const char *bound : {"SurfaceWidth", "SurfaceHeight", "SurfaceLeft", "SurfaceTop"}) {
            GetInt(*surface, bound);
        }
    }
    CheckSpriteStates("on reading");
}

void KestruneRun::CheckScreenPosition(SpriteModel &sprite) {
    // Without a live surface the scroll counts as 0, so the sprite's ScreenX must then equal its
    // X.
    const int32_t scrollX = sprite.surface != nullptr && IsLive(*sprite.surface)
                                ? host_.GetInt(sprite.surface->control, "ScrollX")
                                : 0;
    const int32_t x = host_.GetInt(sprite.instance, "X");
    const int32_t screenX = host_.GetInt(sprite.instance, "ScreenX");
    // Subtracted in 64 bits because X = -2147483648 with ScrollX = 1 would overflow int32_t, which
    // C++ leaves undefined.
    if (screenX != Wrap32(int64_t{x} - scrollX)) {
        Problem("ScreenX " + std::to_string(screenX) + " for X " + std::to_string(x) +
                " and ScrollX " + std::to_string(scrollX));
    }
    const int32_t scrollY = sprite.surface != nullptr && IsLive(*sprite.surface)
                                ? host_.GetInt(sprite.surface->control, "ScrollY")
                                : 0;
    const int32_t y = host_.GetInt(sprite.instance, "Y");
    if (host_.GetInt(sprite.instance, "ScreenY") != Wrap32(int64_t{y} - scrollY)) {
        Problem("ScreenY does not read Y less ScrollY");
    }
}

// Every sprite the program knows is where the model says: on the list of
// its surface and no other, showing its picture.
void KestruneRun::CheckSpriteStates(const std::string &when) {
    // A refused allocation may leave an attach or a picture change undone, so from then on a
    // difference proves nothing and the model follows the plug-in.
    if (allocationsRefused_) return FollowPluginSprites();
    const ControlDefinition *control = host_.FindControl("SpriteSurface");
    const ClassDefinition *spriteClass = host_.FindClass("Sprite");
    std::set<void *> listed;
    for (auto &surface : model_.surfaces) {
        if (!IsLive(*surface) || surface->closing) continue;
        auto *data = reinterpret_cast<const kestrune::SurfaceData *>(
            static_cast<char *>(surface->control) + control->dataOffset);
        for (uint32_t i = 0; i < data->sprites.count; ++i) {
            auto *sprite = static_cast<const kestrune::SpriteData *>(data->sprites.items[i]);
            // One set serves all open surfaces: a sprite listed on the wrong one is reported just
            // below, so the second loop need only ask whether it is listed at all.
            listed.insert(sprite->self);
            const SpriteModel *known = Find(sprite->self);
            if (known == nullptr || known->surface != surface.get()) {
                Problem(when + ": surface " + std::to_string(surface->id) +
                        " lists a sprite the program did not attach there");
            }
        }
    }
    for (auto &sprite : model_.sprites) {
        // Closing surfaces were skipped above and their sprites never entered the set; without
        // this test each would be reported missing.
        const bool onOpenSurface = sprite->surface != nullptr && !sprite->surface->closing;
        if (onOpenSurface && listed.count(sprite->instance) == 0) {
            Problem(when + ": an attached sprite is missing from surface " +
                    std::to_string(sprite->surface->id));
        }
        auto *data = reinterpret_cast<const kestrune::SpriteData *>(
            static_cast<char *>(sprite->instance) + spriteClass->dataOffset);
        if (sprite->surface == nullptr && data->surface != nullptr) {
            Problem(when + ": a detached sprite still names a surface");
        }
        if (host_.GetObject(sprite->instance, "Image") != sprite->image) {
            Problem(when + ": a sprite shows another picture than the one it was given");
        }
    }
}

// Matches the surface data each sprite points to against that of every live, open surface. A
// sprite that matches none ends up detached in the model.
void KestruneRun::FollowPluginSprites() {
    const ClassDefinition *spriteClass = host_.FindClass("Sprite");
    for (auto &sprite : model_.sprites) {
        auto *data = reinterpret_cast<const kestrune::SpriteData *>(
            static_cast<char *>(sprite->instance) + spriteClass->dataOffset);
        SurfaceModel *on = nullptr;
        for (auto &surface : model_.surfaces) {
            if (IsLive(*surface) && !surface->closing && DataOf(host_, *surface) == data->surface) {
                on = surface.get();
            }
        }
        // Untrack has to come before the assignment, while the sprite still names its old surface.
        if (on != sprite->surface) Untrack(*sprite);
        sprite->surface = on;
        sprite->image = host_.GetObject(sprite->instance, "Image");
    }
}

// Returns null for an instance the model does not hold, which CheckSpriteStates reports as a
// problem.
const SpriteModel *KestruneRun::Find(void *instance) const {
    for (const auto &sprite : model_.sprites) {
        if (sprite->instance == instance) return sprite.get();
    }
    return nullptr;
}

// Equal priorities leave the window behind a full redraw until the next
// rebuild; the other rules are only checked when a window is compared.
void KestruneRun::KeepOracleRules() {
    for (auto &surface : model_.surfaces) {
        if (!surface->oracle || !IsLive(*surface) || surface->closing) continue;
        // Only ever set here; NoteRebuild clears it after a complete rebuild, and until then
        // CompareIfComposed passes over the surface.
        if (EqualPrioritiesDrawn(host_, *surface, model_)) surface->staleUntilRebuild = true;
    }
}

}  // namespace fuzz_program::kestrune_run
