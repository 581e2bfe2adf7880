// torv-inspect PLUGIN: loads a plug-in into the host emulator and prints what
// it registers, record by record, in registration order.
//
// Exit status: 0 listed; 1 the plug-in could not be loaded, or the listing
// could not all be written; 2 a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "emulator/host_emulator.h"
#include "emulator/shown_text.h"

namespace {

using emulator::ShownName;

// Every string the plug-in supplies goes through ShownName: a name or
// declaration cannot write escape sequences or lines of its own.
std::string Shown(const char *text) {
    return text != nullptr ? ShownName(text) : "(null)";
}

// TORV_DIRECT is a marker value: it is compared by address here and not called.
const char *Side(const void *function) {
    if (function == nullptr) return "none";
    return function == TORV_DIRECT ? "direct" : "function";
}

// Prints one line per property. A count of zero or less prints nothing and leaves the pointer
// unread, so the array may then be null.
void PrintProperties(const PropertyDefinition *properties, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const PropertyDefinition &p = properties[i];
        // The strings behind c_str() are temporaries that live until the printf statement ends, so
        // the calls must stay inside it. The widths are minimums: a longer name shifts the columns
        // after it and is not cut. A null category prints as "-", while a null name or type prints
        // as "(null)".
        std::printf("    property %-18s %-10s category %-12s flags %d get %-8s set %-8s param %d",
                    Shown(p.name).c_str(), Shown(p.type).c_str(),
                    p.category != nullptr ? Shown(p.category).c_str() : "-", p.flags,
                    Side(p.getter), Side(p.setter), p.param);
        // Continues the property's line: values a and b, each passed through Quoted, follow "
        // values " and are parted by ", ". With no values the line just ends.
        for (int32_t e = 0; e < p.enumCount; ++e) {
            std::printf("%s%s", e == 0 ? " values " : ", ",
                        emulator::Quoted(p.enumValues[e]).c_str());
        }
        std::printf("\n");
    }
}

void PrintMethods(const MethodDefinition *methods, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        std::printf("    method   %s\n", Shown(methods[i].declaration).c_str());
}

void PrintClass(const ClassDefinition &record) {
    std::printf(
        "class %s: version %d, %d bytes of data at offset %d, constructor %s, "
        "destructor %s\n",
        Shown(record.name).c_str(), record.version, record.dataSize, record.dataOffset,
        Side(record.constructor), Side(record.destructor));
    PrintProperties(record.properties, record.propertyCount);
    PrintMethods(record.methods, record.methodCount);
}

// Follows the same pattern as PrintClass, then adds the events and the numbers of the behaviour
// slots in use.
void PrintControl(const ControlDefinition &record) {
    std::printf(
        "control %s: version %d, %d bytes of data at offset %d, flags %d, toolbar "
        "pictures %d/%d, default size %d x %d\n",
        Shown(record.name).c_str(), record.version, record.dataSize, record.dataOffset,
        record.flags, record.toolbarPicture, record.toolbarPicture2, record.defaultWidth,
        record.defaultHeight);
    PrintProperties(record.properties, record.propertyCount);
    PrintMethods(record.methods, record.methodCount);
    for (int32_t i = 0; i < record.eventCount; ++i) {
        std::printf("    event    %s (id %d)\n", Shown(record.events[i].declaration).c_str(),
                    record.events[i].eventId);
    }
    std::printf("    behaviour slots:");
    // Lists the indexes of the non-null slots, so slots 0 and 3 print as " 0 3". A null behaviour
    // table is allowed and leaves the list empty.
    for (int slot = 0; slot < TORV_BEHAVIOUR_SLOTS; ++slot) {
        if (record.behaviour != nullptr && record.behaviour->slots[slot] != nullptr) {
            std::printf(" %d", slot);
        }
    }
    std::printf("\n");
}

constexpr const char *kUsage =
    "usage: torv-inspect PLUGIN-FILE\n"
    "Loads the plug-in into the host emulator and lists what it registers:\n"
    "classes, controls and global methods, with their properties, methods,\n"
    "events and constants, in registration order.\n";

// `status`, unless standard output could not all be written (a full disk, a
// closed pipe): then 1, with a message.
int ExitAfterOutput(int status) {
    // Cleared so that a value left by an earlier call is not reported as the cause. If an earlier
    // write failed, ferror is set but the flush may leave errno at 0; EIO then stands in.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "torv-inspect: cannot write to standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    // A status that already reports a failure is kept; only 0 turns into 1.
    return status == 0 ? 1 : status;
}

}  // namespace

// Checks the command line, loads the plug-in, then prints the registrations in the order the host
// returns them. Errors go to stderr, so stdout carries only the listing or the help text.
int main(int argc, char **argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(kUsage, stdout);
        return ExitAfterOutput(0);
    }
    // A lone "-" has size 1 and so counts as a file name. With more than one argument even
    // "--help" ends here, and only the usage line is printed.
    if (argc != 2 || (first.size() > 1 && first[0] == '-')) {
        if (argc == 2) {
            std::fprintf(stderr, "torv-inspect: unknown option %s\n",
                         emulator::Quoted(argv[1]).c_str());
        }
        std::fprintf(stderr, "usage: torv-inspect PLUGIN-FILE (--help for more)\n");
        return 2;
    }
    emulator::Host host;
    std::string error;
    if (!host.Load(argv[1], &error)) {
        std::fprintf(stderr, "torv-inspect: %s\n", emulator::ShownMessage(error, argv[1]).c_str());
        return 1;
    }
    std::printf("%s: interface version %d\n", ShownName(argv[1]).c_str(), host.AnnouncedVersion());
    for (const emulator::Registration &r : host.Registrations()) {
        // The kind tells which type the record has. The casts are not checked at run time, so each
        // case must cast to the type that belongs to its kind.
        switch (r.kind) {
            case emulator::Registration::Kind::Class:
                PrintClass(*static_cast<ClassDefinition *>(r.record));
                break;
            case emulator::Registration::Kind::Control:
                PrintControl(*static_cast<ControlDefinition *>(r.record));
                break;
            case emulator::Registration::Kind::GlobalMethod:
                std::printf("global method %s\n",
                            Shown(static_cast<MethodDefinition *>(r.record)->declaration).c_str());
                break;
        }
    }
    // Output is buffered, so a full disk may show only at this flush; returning 0 directly would
    // report a cut-off listing as complete.
    return ExitAfterOutput(0);
}
