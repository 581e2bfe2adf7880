// A host program on the installed emulator kit: it loads a plug-in file,
// lists what the plug-in registered, and, when that is the Kestrune
// plug-in, plays a few frames of a sprite surface the way a program of the
// host does: classes, properties, methods and events found by name.  It ends
// by checking the reference ledger.
//
//   host-program PLUGIN_FILE
#include <cstdio>
#include <string>
#include <variant>

#include "emulator/host_emulator.h"

namespace {

const char *KindName(emulator::Registration::Kind kind) {
    switch (kind) {
        case emulator::Registration::Kind::Class:
            return "class";
        case emulator::Registration::Kind::Control:
            return "control";
        case emulator::Registration::Kind::GlobalMethod:
            return "global method";
    }
    return "?";
}

// A window with a SpriteSurface, one sprite on it, and five frames of the
// surface's loop: the NextFrame handler moves the sprite and stops the loop.
int PlaySprite(emulator::Host &host) {
    void *window = host.NewWindow(320, 240);
    void *surface = host.NewControl("SpriteSurface", window, HostRect{0, 0, 240, 320});
    host.Set(surface, "FrameSpeed", int32_t{0});  // a frame every pass of the loop
    host.OpenControl(surface);
    host.PaintControl(surface);

    void *picture = host.NewPicture(16, 16);
    host.PictureSurface(picture).Fill({200, 40, 40});
    emulator::Value made = host.Call(surface, "NewSprite", {picture, int32_t{10}, int32_t{20}});
    void *sprite = std::holds_alternative<void *>(made) ? std::get<void *>(made) : nullptr;
    if (sprite == nullptr) {
        std::fprintf(stderr, "host-program: NewSprite gave no sprite\n");
        return 1;
    }

    int frames = 0;
    host.SetHandler(surface, "NextFrame", [&](void *, emulator::EventArgs) {
        host.Set(sprite, "X", host.GetInt(sprite, "X") + 4);
        if (++frames == 5) host.Call(surface, "Stop");
        return intptr_t{0};
    });
    host.Call(surface, "Run");
    std::printf("played %d frames; the sprite is at x = %d; %d NextFrame events\n", frames,
                host.GetInt(sprite, "X"), host.EventRaises(surface, "NextFrame"));

    host.CloseControl(surface);
    host.Release(sprite);
    host.Release(picture);
    host.Release(window);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host-program PLUGIN_FILE\n");
        return 2;
    }
    emulator::Host host;
    std::string error;
    if (!host.Load(argv[1], &error)) {
        std::fprintf(stderr, "host-program: %s\n", error.c_str());
        return 1;
    }
    for (const emulator::Registration &registration : host.Registrations()) {
        std::printf("%s %s\n", KindName(registration.kind), registration.name.c_str());
    }
    int status = host.FindControl("SpriteSurface") != nullptr ? PlaySprite(host) : 0;
    // Every reference the plug-in took must have been given back; Kestrune
    // keeps one shared tile picture for the whole process.
    std::string report = host.LedgerReport({.sharedTilePicture = true});
    if (!report.empty()) {
        std::fprintf(stderr, "host-program: references unbalanced:\n%s", report.c_str());
        return 3;
    }
    std::printf("references: balanced\n");
    return status;
}
