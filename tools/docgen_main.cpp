// torv-docgen: the parts of the user documentation that come from the built
// plug-ins themselves.  It loads each plug-in into the host emulator, renders
// what the plug-in registers (declarations, types, read and write sides,
// flags, categories, named values, events, behaviour slots) as Markdown
// tables, reads the defaults back from freshly made instances, observes a few
// rules by driving a control (Depth's mapping, FrameSpeed's interval), reads
// the key-code table off KeyTest one key at a time, and puts each table between its markers in
// the pages of docs/:
//
//   <!-- generated:SpriteSurface.properties -->
//   ...
//   <!-- end generated -->
//
//   torv-docgen --check DOCS_DIR KESTRUNE MORVANE   exit 1, with a diff, on drift
//   torv-docgen --write DOCS_DIR KESTRUNE MORVANE   rewrite the blocks in place
//
// Any number of plug-in files may be given; the pages of a plug-in that is not
// given count as describing nothing that is registered.
//
// Besides the blocks, --check holds the hand-written prose to the records:
// every registered property, method, event and global function has its own
// "### `Name`" heading under the page's "## Properties", "## Methods",
// "## Events" or "## Functions", and no such heading names something that is
// not registered.  --write rewrites blocks only; prose is a person's job.
//
// Exit status: 0 in sync (or written), 1 drift, 2 a usage error, a plug-in
// that cannot be loaded or driven, or standard output that could not all be
// written.  --help prints the usage and exits 0.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emulator/declaration.h"
#include "emulator/host_emulator.h"
#include "emulator/shown_text.h"
#include "tools/doc_pages.h"
#include "tools/key_codes.h"
#include "tools/line_diff.h"
#include "tools/markdown.h"

namespace {

using docgen::BlockSpan;
using docgen::Code;
using docgen::Diff;
using docgen::FindBlocks;
using docgen::FindHeadings;
using docgen::kBlockOpen;
using docgen::kBlockOpenEnd;
using docgen::KeyCodePair;
using docgen::KeyTable;
using docgen::Lines;
using docgen::ObserveKeyCodes;
using docgen::Ordinal;
using docgen::Page;
using docgen::Plural;
using docgen::ReadPage;
using docgen::Render;
using docgen::Table;
using docgen::UnlistedKeyCodes;
using docgen::WritePage;
using emulator::Value;
using emulator::WireType;

// ---------------------------------------------------------------------------
// What the generator produces.

// One generated block: its marker name and the page that must hold it.
struct Block {
    // Groups blocks in Reconcile, so blocks with the same value here are reconciled against one
    // reading of the file.
    std::string page;  // file name inside DOCS_DIR
    std::string name;  // "SpriteSurface.properties"
    // Compared line by line with what stands between the markers, so even an extra blank line
    // counts as a difference.
    Lines lines;
};

// A registered member that the prose of a page must describe under a
// "### `name`" heading inside the "## section" of that page.
struct Member {
    // Must equal the page of the blocks generated for the same record: Reconcile looks members up
    // by the file names of the blocks.
    std::string page;
    std::string section;  // "Properties", "Methods", "Events", "Functions"
    // The bare name, without parameters or result type, since it is compared for equality with the
    // text of a heading.
    std::string name;
};

// Filled by one GeneratePlugin call after another, in command-line order, and complete only after
// AddIndex. Reconcile then keeps pointers into `blocks`, so nothing may be appended while it runs.
struct Generated {
    std::vector<Block> blocks;
    std::vector<Member> members;
    std::vector<std::string> pages;  // reference pages, one per class or control
    Lines index;                     // rows of the README's registration table
};

// ---------------------------------------------------------------------------
// Values as a program sees them.

std::string DescribeValue(const Value &value) {
    // The alternatives are tested one by one. The text goes straight into a page, so it has to
    // come out the same on every run for --check to pass.
    if (std::holds_alternative<int32_t>(value)) return std::to_string(std::get<int32_t>(value));
    if (std::holds_alternative<bool>(value)) return std::get<bool>(value) ? "True" : "False";
    if (std::holds_alternative<void *>(value)) {
        // The address itself is left out: it can change from run to run and would show up as
        // drift.
        return std::get<void *>(value) == nullptr ? "Nil" : "an object";
    }
    if (std::holds_alternative<HostString>(value)) {
        HostString s = std::get<HostString>(value);
        // A null HostString stands for the empty string, so it is handled before Host::Text is
        // asked for the characters.
        return s == nullptr ? "`\"\"` (empty)" : Code("\"" + emulator::Host::Text(s) + "\"");
    }
    // Reached by a value that holds none of the four kinds above, such as the std::monostate that
    // EmptyArgument ends with.
    return "—";
}

// Gives back the reference that a result handed to the program, if any.
void Discard(emulator::Host &host, const Value &value) {
    // Call this after DescribeValue, which still reads the characters of the string. Null strings
    // and null objects carry no reference, and numbers and booleans need no release.
    if (std::holds_alternative<HostString>(value) && std::get<HostString>(value) != nullptr) {
        host.ReleaseString(std::get<HostString>(value));
    }
    if (std::holds_alternative<void *>(value) && std::get<void *>(value) != nullptr) {
        host.Release(std::get<void *>(value));
    }
}

// The empty argument of a parameter: 0, False, Nil, or the empty string.
Value EmptyArgument(WireType wire) {
    // GenerateGlobals builds its calls from these values, one per declared parameter.
    switch (wire) {
        case WireType::Integer:
            return int32_t{0};
        case WireType::Boolean:
            return false;
        case WireType::String:
            // The cast selects the variant's alternative. String and Object are both null pointers
            // here, and their types are the one thing that tells them apart.
            return static_cast<HostString>(nullptr);
        case WireType::Object:
            return static_cast<void *>(nullptr);
        case WireType::None:
            break;
    }
    // Follows the switch so that WireType::None, or a value outside the enumeration, still yields
    // a defined result.
    return std::monostate{};
}

// ---------------------------------------------------------------------------
// Records as tables.

std::string ReadSide(const void *getter) {
    // TORV_DIRECT is a marker stored in place of a function address. It is compared, not called,
    // and tells a property read without a getter function from one that has its own.
    if (getter == nullptr) return "—";
    return getter == TORV_DIRECT ? "direct" : "getter";
}

// The counterpart of ReadSide, with the same three cases: null, the TORV_DIRECT marker, or the
// address of a function.
std::string WriteSide(const void *setter) {
    if (setter == nullptr) return "—";
    return setter == TORV_DIRECT ? "direct" : "setter";
}

// Depends on which sides are present, not on how they work: a direct side counts as much as a
// function, so a direct getter with a null setter is "read-only".
std::string Access(const PropertyDefinition &p) {
    if (p.getter != nullptr && p.setter != nullptr) return "read/write";
    return p.getter != nullptr ? "read-only" : "write-only";
}

// A property's named values are numbered by their place in the array, from 0. Two entries A and B
// give "0 = A, 1 = B", each name formatted by Code. A null array or a count of zero or less gives
// a dash.
std::string NamedValues(const PropertyDefinition &p) {
    if (p.enumCount <= 0 || p.enumValues == nullptr) return "—";
    std::string text;
    for (int32_t i = 0; i < p.enumCount; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(i) + " = " + Code(p.enumValues[i]);
    }
    return text;
}

// `defaults` runs parallel to `properties` and is indexed without a check, so it needs at least
// `count` entries in the same order. ReadDefaults returns exactly that when given the same array
// and count.
Lines PropertiesTable(const PropertyDefinition *properties, int32_t count,
                      const std::vector<std::string> &defaults) {
    Table table{{"#", "Property", "Type", "Access", "Read", "Write", "Default", "Category", "Flags",
                 "Named values"},
                {}};
    for (int32_t i = 0; i < count; ++i) {
        const PropertyDefinition &p = properties[i];
        // The first column counts from 1 although the array counts from 0, so properties[0]
        // appears as row 1. The order is that of the record, and reordering the record therefore
        // changes the page.
        table.rows.push_back({std::to_string(i + 1), Code(p.name), Code(p.type), Access(p),
                              ReadSide(p.getter), WriteSide(p.setter), defaults[i],
                              p.category != nullptr ? p.category : "—", std::to_string(p.flags),
                              NamedValues(p)});
    }
    return Render(table);
}

// Builds text such as "x as Integer, y as Integer", with Code applied to the names and not to the
// types. The separator is added once `text` is non-empty, so none precedes the first parameter.
std::string Parameters(const emulator::Declaration &declaration) {
    if (declaration.parameters.empty()) return "—";
    std::string text;
    for (const emulator::Parameter &parameter : declaration.parameters) {
        if (!text.empty()) text += ", ";
        text += Code(parameter.name) + " as " + parameter.type;
    }
    return text;
}

// An empty result type means that the declaration names none, and it becomes a dash so that the
// cell is not blank.
std::string Result(const emulator::Declaration &declaration) {
    return declaration.resultType.empty() ? "—" : declaration.resultType;
}

// The declaration is printed as the record holds it, and the other two columns come from parsing
// that same string, so they cannot disagree with a separately kept list.
Lines MethodsTable(const MethodDefinition *methods, int32_t count) {
    Table table{{"#", "Declaration", "Parameters", "Returns"}, {}};
    for (int32_t i = 0; i < count; ++i) {
        emulator::Declaration d = emulator::ParseDeclaration(methods[i].declaration);
        table.rows.push_back(
            {std::to_string(i + 1), Code(methods[i].declaration), Parameters(d), Result(d)});
    }
    return Render(table);
}

// Parsed like a method declaration, but read from the handler's side: the parameters are what the
// host passes to the handler, and the result is what the handler gives back.
Lines EventsTable(const EventDefinition *events, int32_t count) {
    Table table{{"#", "Declaration", "Handler receives", "Handler returns"}, {}};
    for (int32_t i = 0; i < count; ++i) {
        emulator::Declaration d = emulator::ParseDeclaration(events[i].declaration);
        table.rows.push_back(
            {std::to_string(i + 1), Code(events[i].declaration), Parameters(d), Result(d)});
    }
    return Render(table);
}

// Gives words to the slots that have a named constant here. Any other filled slot still gets a
// row, with the general text of the default case.
std::string SlotRole(int slot) {
    switch (slot) {
        case TORV_SLOT_INITIALISE:
            return "initialise: every new control, design time and run time";
        case TORV_SLOT_PAINT:
            return "paint";
        case TORV_SLOT_OPEN:
            return "open";
        case TORV_SLOT_CLOSE:
            return "close";
        default:
            return "a slot whose role is the host's";
    }
}

// Lists filled slots alone, each under its real index, so the numbers in the table may have gaps:
// slots 0 and 3 filled give the rows 0 and 3.
Lines BehaviourTable(const ControlBehaviour *behaviour) {
    Table table{{"Slot", "Role"}, {}};
    for (int slot = 0; slot < TORV_BEHAVIOUR_SLOTS; ++slot) {
        // The record may have no behaviour at all. The null test comes first so that `slots` is
        // not read through a null pointer, and the table then has no rows.
        if (behaviour != nullptr && behaviour->slots[slot] != nullptr) {
            table.rows.push_back({std::to_string(slot), SlotRole(slot)});
        }
    }
    return Render(table);
}

// Drops the folder and the last extension, so "out/kestrune.dll" becomes "kestrune". The pages
// thus do not depend on where the plug-in was built.
std::string PluginName(const std::string &path) {
    return std::filesystem::path(path).stem().string();
}

// `position` counts from 1 and `registrations` covers every kind of registration in the plug-in,
// not just the classes. Adding a registration therefore changes this block for the others as well.
Lines ClassSummary(const ClassDefinition &record, const std::string &plugin, size_t position,
                   size_t registrations) {
    Table table{{"Item", "Value"}, {}};
    table.rows.push_back({"Kind", "class"});
    table.rows.push_back({"Plug-in", plugin + ", registered " + Ordinal(position) + " of " +
                                         std::to_string(registrations)});
    table.rows.push_back({"Members", Plural(record.propertyCount, "property", "properties") + ", " +
                                         Plural(record.methodCount, "method", "methods")});
    // The pointer is tested, not called. Its presence decides the wording here, while the
    // constructor's effect on the values shows up in the defaults table.
    table.rows.push_back({"Constructor", record.constructor != nullptr
                                             ? "runs for every new instance"
                                             : "none: a new instance starts with cleared data"});
    table.rows.push_back({"Destructor", record.destructor != nullptr
                                            ? "runs when the host destroys the instance"
                                            : "none"});
    table.rows.push_back({"Record version", std::to_string(record.version)});
    return Render(table);
}

// The control's form of ClassSummary, with events, size, palette pictures and flags added. The
// numbers are printed as stored in the record, with no meaning attached to them.
Lines ControlSummary(const ControlDefinition &record, const std::string &plugin, size_t position,
                     size_t registrations) {
    Table table{{"Item", "Value"}, {}};
    table.rows.push_back({"Kind", "control, placed in a window"});
    table.rows.push_back({"Plug-in", plugin + ", registered " + Ordinal(position) + " of " +
                                         std::to_string(registrations)});
    table.rows.push_back({"Members", Plural(record.propertyCount, "property", "properties") + ", " +
                                         Plural(record.methodCount, "method", "methods") + ", " +
                                         Plural(record.eventCount, "event", "events")});
    // Width comes first, so a record with a width of 320 and a height of 240 reads "320 × 240
    // pixels".
    table.rows.push_back({"Default size", std::to_string(record.defaultWidth) + " × " +
                                              std::to_string(record.defaultHeight) + " pixels"});
    table.rows.push_back({"Tool palette pictures", std::to_string(record.toolbarPicture) + ", " +
                                                       std::to_string(record.toolbarPicture2)});
    table.rows.push_back({"Control flags", std::to_string(record.flags)});
    table.rows.push_back({"Record version", std::to_string(record.version)});
    return Render(table);
}

// ---------------------------------------------------------------------------
// Observations of the built plug-in.

// Every property of a fresh instance read by name, as the program sees it.
std::vector<std::string> ReadDefaults(emulator::Host &host, void *instance,
                                      const PropertyDefinition *properties, int32_t count) {
    // One entry is added per property, whatever its kind, which keeps the result aligned with the
    // record for PropertiesTable.
    std::vector<std::string> defaults;
    for (int32_t i = 0; i < count; ++i) {
        Value value = host.Get(instance, properties[i].name);
        defaults.push_back(DescribeValue(value));
        // Released once the description is a std::string of its own; releasing earlier could leave
        // DescribeValue reading freed characters.
        Discard(host, value);
    }
    return defaults;
}

// What Depth reads back after each written value, on a design-time control.
Lines DepthMapping(emulator::Host &host, void *control) {
    Table table{{"Depth written", "Depth reads back"}, {}};
    // The values cover a negative number, zero, both sides of 8 and 16, and numbers past 32, so
    // that a change in how the control rounds or clamps shows up as a changed row.
    for (int32_t written : {-5, 0, 1, 4, 8, 9, 12, 15, 16, 17, 24, 32, 99}) {
        host.Set(control, "Depth", written);
        table.rows.push_back(
            {std::to_string(written), std::to_string(host.GetInt(control, "Depth"))});
    }
    // The control goes on to ObserveKeyCodes after this, so it is not left at whatever depth the
    // last written value produced.
    host.Set(control, "Depth", 8);
    return Render(table);
}

// Measures the time from the start of one frame to the start of the next
// with the frame loop of Run on a manual clock.  The program's messages move
// the clock by 1 ms on every second pass (the loop dispatches one message per
// pass), so that a frame that is due at every pass shows as 0 ms.
class IntervalProbe {
  public:
    // The handler captures `this`, so the probe must stay at one address and outlive every frame
    // that the control may still run. One handler serves all the measurements.
    IntervalProbe(emulator::Host &host, void *control) : host_(host), control_(control) {
        host_.SetHandler(control_, "NextFrame", [this](void *, emulator::EventArgs) {
            // Records the manual time, not real time, which makes the measured interval the same
            // on a fast and on a slow machine.
            frameTicks_.push_back(now_);
            // Two frame starts are enough for one interval. Testing for exactly 2 asks the loop to
            // stop once, even if a further frame begins before Run returns.
            if (frameTicks_.size() == 2) host_.Call(control_, "Stop");
            return intptr_t{0};
        });
    }

    // Sets the speed, restarts the clock and the counters, queues the first message and enters
    // Run, which comes back after Stop. The answer is empty when the loop ended before a second
    // frame began.
    std::optional<uint32_t> Measure(int32_t frameSpeed) {
        host_.Set(control_, "FrameSpeed", frameSpeed);
        // `now_` is the probe's own copy of the manual clock. Both start from the same value here
        // and move together in PostTick; if one moved alone, the recorded ticks would no longer
        // match the time the loop sees.
        now_ = 1000;
        host_.UseManualClock(now_, 0);
        frameTicks_.clear();
        passes_ = 0;
        advance_ = false;
        // Gives this measurement a number of its own, so that a message queued for an earlier one
        // recognises that it is out of date.
        ++generation_;
        // Queued before Run is called, because Run holds control until it is stopped: without a
        // waiting message nothing would move the clock or count the passes.
        PostTick(generation_);
        host_.Call(control_, "Run");
        ++generation_;  // a message left in the queue does nothing from here on
        if (frameTicks_.size() < 2) return std::nullopt;
        // Start to start, so the time spent inside the frame is included. Ticks of 1000 and 1016
        // give 16.
        return frameTicks_[1] - frameTicks_[0];
    }

  private:
    // Ends a measurement that never reaches its second frame. With the clock moving on every
    // second pass, 20000 passes cover 10000 ms, from 1000 to 11000.
    static constexpr int kPassLimit = 20000;

    // Each message queues its successor, so one chain of messages accompanies the loop for as long
    // as the measurement lasts. The generation is captured by value and marks the chain's owner.
    void PostTick(int generation) {
        host_.PostToProgram([this, generation] {
            // Returning without posting again is what ends the chain, either because the
            // measurement is over or because both frames have been seen.
            if (generation != generation_ || frameTicks_.size() >= 2) return;
            if (++passes_ > kPassLimit) {
                // Makes Run return with fewer than two ticks recorded, which Measure turns into an
                // empty result and FrameIntervals into an error.
                host_.Call(control_, "Stop");
                return;
            }
            // `advance_` starts false and flips on each pass, so the clock reads 1000 after pass
            // 1, 1001 after passes 2 and 3, and 1002 after pass 4.
            if (advance_) {
                host_.AdvanceClock(1);
                ++now_;
            }
            advance_ = !advance_;
            PostTick(generation);
        });
    }

    emulator::Host &host_;
    void *control_;
    // Unsigned milliseconds, so the difference of two ticks is an ordinary unsigned subtraction.
    uint32_t now_ = 0;
    std::vector<uint32_t> frameTicks_;
    int passes_ = 0;
    bool advance_ = false;
    // Raised twice per measurement: before the first message is posted, and again after Run
    // returns.
    int generation_ = 0;
};

// Interval 0 is answered in words, which also avoids dividing by it. Otherwise it is 1000 divided
// by the milliseconds, to one decimal: 16 gives "62.5" and 1 gives "1000.0", well within the
// buffer.
std::string FramesPerSecond(uint32_t interval) {
    if (interval == 0) return "as many as the loop can run";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 1000.0 / interval);
    return text;
}

// Fills `*error` just when it returns nothing. The control has to be open already, since each row
// comes from a real call of Run.
std::optional<Lines> FrameIntervals(emulator::Host &host, void *control, std::string *error) {
    Table table{{"`FrameSpeed`", "Interval (ms)", "Frames per second, at most"}, {}};
    IntervalProbe probe(host, control);
    // One probe measures all the speeds in turn, and Measure resets its state each time, so the
    // rows do not depend on their order.
    for (int32_t speed : {0, 1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60}) {
        std::optional<uint32_t> interval = probe.Measure(speed);
        if (!interval) {
            *error =
                "the frame loop of SpriteSurface.Run ran fewer than two frames at "
                "FrameSpeed " +
                std::to_string(speed);
            return std::nullopt;
        }
        table.rows.push_back(
            {std::to_string(speed), std::to_string(*interval), FramesPerSecond(*interval)});
    }
    // Takes the handler off while the probe it points to still exists; the control is used again
    // afterwards for the white thresholds.
    host.SetHandler(control, "NextFrame", {});
    host.Set(control, "FrameSpeed", 0);
    return Render(table);
}

// Whether a sprite whose picture is the grey (v, v, v) lets the backdrop show
// through, at the surface's current depth, once a frame has been composed.
bool GreyIsTransparent(emulator::Host &host, void *control, void *window, uint8_t v) {
    // The sprite covers pixels 8 to 15 in both directions and kProbe is 8 + 4 = 12, a point well
    // inside it. The control sits at the window's top left, so the same coordinates serve for the
    // sprite and for the window.
    constexpr int kSize = 8, kAt = 8, kProbe = kAt + kSize / 2;
    // Has to show the bare backdrop, so the caller composes a frame before the first call, and
    // each call composes one without its sprite before it returns.
    emulator::Rgb before = host.WindowSurface(window).Pixel(kProbe, kProbe);
    void *picture = host.NewPicture(kSize, kSize, 32);
    host.PictureSurface(picture).Fill({v, v, v});
    Value sprite = host.Call(control, "NewSprite", {picture, int32_t{kAt}, int32_t{kAt}});
    // The new sprite reaches the window when a frame is composed; reading the pixel before this
    // would give the old picture.
    host.Call(control, "Update");
    emulator::Rgb shown = host.WindowSurface(window).Pixel(kProbe, kProbe);
    // The result is checked for an object before use. The sprite is closed to take it off the
    // surface, and then the reference handed out by NewSprite is given back.
    if (std::holds_alternative<void *>(sprite) && std::get<void *>(sprite) != nullptr) {
        host.Call(std::get<void *>(sprite), "Close");
        host.Release(std::get<void *>(sprite));
    }
    host.Release(picture);
    // Wipes the sprite from the window, so that the next call starts from the backdrop again.
    host.Call(control, "Update");
    // Transparent means that the pixel did not change. This works because the backdrop's colour is
    // not a grey, so a grey drawn over it is told apart.
    return shown.r == before.r && shown.g == before.g && shown.b == before.b;
}

// The lightest grey that still shows, per depth: what "pure white" means once
// a picture has been converted to the surface's depth.
Lines WhiteThresholds(emulator::Host &host, void *control, void *window) {
    Table table{{"`Depth`", "A sprite pixel is transparent when red, green and blue are all",
                 "Lightest grey that still shows"},
                {}};
    // Pure red: no grey has the components (255, 0, 0), so a sprite that is drawn cannot be
    // mistaken for the backdrop showing through.
    void *backdrop = host.NewPicture(64, 64, 32);
    host.PictureSurface(backdrop).Fill({255, 0, 0});
    host.Set(control, "Backdrop", backdrop);
    for (int32_t depth : {8, 16, 32}) {
        host.Set(control, "Depth", depth);
        // Composes the backdrop at the new depth before the first probe reads it; otherwise the
        // comparison would be with a pixel from the previous depth.
        host.Call(control, "Update");
        int lowest = 256;  // the lowest v from 255 down that is still transparent
        // Tests the grey just below `lowest` and moves down while it is transparent, stopping at
        // the first that shows. If 248 to 255 are transparent and 247 is not, it ends at 248. The
        // argument stays within 0 to 255, since `lowest` is between 1 and 256 here.
        while (lowest > 0 && GreyIsTransparent(host, control, window, uint8_t(lowest - 1))) {
            --lowest;
        }
        // 256 means that not even 255 was transparent, 255 that white alone was. Any other result
        // names the limit, so 248 reads "248 or more".
        std::string rule = lowest == 255   ? "255 (pure white only)"
                           : lowest == 256 ? "— (nothing is transparent)"
                                           : std::to_string(lowest) + " or more";
        // The neighbour below the limit is the lightest grey that was seen to show: 247 for a
        // limit of 248. A limit of 0 has no such neighbour and gets a dash, without the brackets
        // of a colour.
        std::string grey = lowest == 0 ? "—" : std::to_string(lowest - 1);
        table.rows.push_back({std::to_string(depth), rule,
                              lowest == 0 ? grey : "(" + grey + ", " + grey + ", " + grey + ")"});
    }
    // The control lets go of the picture before the reference from NewPicture is given back.
    host.Set(control, "Backdrop", static_cast<void *>(nullptr));
    host.Release(backdrop);
    host.Set(control, "Depth", 8);
    return Render(table);
}

// Rules seen only on a running control, in a host of its own: the frame
// intervals of Run and the transparent colours of each depth.
bool ObserveRunningSurface(const std::string &path, Generated *out, std::string *error) {
    // Made with the default options, unlike the design-time host of GeneratePlugin, because the
    // frame loop and the composed pixels need a control that runs.
    emulator::Host host;
    if (!host.Load(path, error)) return false;
    // Looked up afresh: the record seen by GeneratePlugin belonged to a host that is gone by now.
    const ControlDefinition *record = host.FindControl("SpriteSurface");
    if (record == nullptr) {
        *error = "SpriteSurface is not registered in a second load";
        return false;
    }
    void *window = host.NewWindow(record->defaultWidth, record->defaultHeight);
    // The rectangle takes the height before the width, the reverse of NewWindow just above.
    // Swapping them would give a control of the wrong shape.
    void *control = host.NewControl("SpriteSurface", window,
                                    HostRect{0, 0, static_cast<int16_t>(record->defaultHeight),
                                             static_cast<int16_t>(record->defaultWidth)});
    host.Set(control, "ClickToStop", false);
    // Comes before any measurement, since both observations work on an open control.
    host.OpenControl(control);
    std::optional<Lines> intervals = FrameIntervals(host, control, error);
    // The thresholds are measured after the intervals and on the same control, which
    // FrameIntervals has put back to no handler and FrameSpeed 0.
    if (intervals) {
        out->blocks.push_back({"SpriteSurface.md", "SpriteSurface.intervals", *intervals});
        out->blocks.push_back(
            {"SpriteSurface.md", "SpriteSurface.white", WhiteThresholds(host, control, window)});
    }
    // Reached on failure as well, so the control is closed and the window released whether or not
    // the intervals could be measured.
    host.CloseControl(control);
    host.Release(window);
    return intervals.has_value();
}

// ---------------------------------------------------------------------------
// One plug-in.

void AddMembers(Generated *out, const std::string &page, const char *section,
                const std::vector<std::string> &names) {
    // The section must match the text of the page's "## " heading exactly, because ReconcilePage
    // compares section and name as a pair.
    for (const std::string &name : names) out->members.push_back({page, section, name});
}

// Property records carry a plain name, so no parsing is needed here, in contrast to DeclaredNames.
std::vector<std::string> PropertyNames(const PropertyDefinition *properties, int32_t count) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) names.push_back(properties[i].name);
    return names;
}

// Works for any record with a `declaration` string; it is used for methods and for events. The
// parser picks out the name, so a heading holds neither parameters nor result.
template <typename Record>
std::vector<std::string> DeclaredNames(const Record *records, int32_t count) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        names.push_back(emulator::ParseDeclaration(records[i].declaration).name);
    }
    return names;
}

// The index row of one registration.
std::string IndexRow(const std::string &plugin, std::string_view kind, const std::string &name,
                     const std::string &page, const std::string &title) {
    // Written by hand in three columns, which must agree with the header that AddIndex puts above
    // the rows. A class Sprite ends in the link "[Sprite](Sprite.md)".
    return "| " + plugin + " | " + std::string(kind) + " " + Code(name) + " | [" + title + "](" +
           page + ") |";
}

// Adds the summary in every case, but the property and method blocks just when the record has such
// members. A page for a class without methods must therefore have no methods block, or
// ReconcilePage reports it as one that no plug-in generates.
void GenerateClass(emulator::Host &host, const ClassDefinition &record, const std::string &plugin,
                   size_t position, size_t count, Generated *out) {
    std::string page = std::string(record.name) + ".md";
    std::string prefix = record.name;
    out->pages.push_back(page);
    out->index.push_back(IndexRow(plugin, "class", record.name, page, record.name));
    out->blocks.push_back(
        {page, prefix + ".record", ClassSummary(record, plugin, position, count)});
    if (record.propertyCount > 0) {
        // A real instance is made because the defaults are whatever the constructor, if there is
        // one, leaves behind; the record does not state them.
        void *instance = host.NewInstance(record.name);
        std::vector<std::string> defaults =
            ReadDefaults(host, instance, record.properties, record.propertyCount);
        host.Release(instance);
        out->blocks.push_back({page, prefix + ".properties",
                               PropertiesTable(record.properties, record.propertyCount, defaults)});
        AddMembers(out, page, "Properties", PropertyNames(record.properties, record.propertyCount));
    }
    if (record.methodCount > 0) {
        out->blocks.push_back(
            {page, prefix + ".methods", MethodsTable(record.methods, record.methodCount)});
        AddMembers(out, page, "Methods", DeclaredNames(record.methods, record.methodCount));
    }
}

// Kestrune's control beyond its records: the Depth mapping and the keys.  What
// needs a running control is ObserveRunningSurface's.
bool GenerateSurfaceExtras(emulator::Host &host, void *control, Generated *out,
                           std::string *error) {
    const std::string page = "SpriteSurface.md";
    out->blocks.push_back({page, "SpriteSurface.depths", DepthMapping(host, control)});
    // Presses keys on the same control that the depth table was read from. An empty result means
    // failure, with the reason in `*error`, and the caller still has to clean up.
    std::optional<std::vector<KeyCodePair>> pairs = ObserveKeyCodes(host, control, error);
    if (!pairs) return false;
    std::optional<Lines> keys = KeyTable(*pairs, error);
    if (!keys) return false;
    // Both key blocks are made from one observation, so the listed and the unlisted codes cannot
    // come from different runs.
    out->blocks.push_back({page, "SpriteSurface.keys", *keys});
    out->blocks.push_back({page, "SpriteSurface.unlistedKeys", UnlistedKeyCodes(*pairs)});
    return true;
}

// Unlike GenerateClass it emits the property, method, event and behaviour blocks even when a
// record has none, so a control's page needs all of their markers.
bool GenerateControl(emulator::Host &host, const ControlDefinition &record,
                     const std::string &plugin, size_t position, size_t count, Generated *out,
                     std::string *error) {
    std::string page = std::string(record.name) + ".md";
    std::string prefix = record.name;
    out->pages.push_back(page);
    out->index.push_back(IndexRow(plugin, "control", record.name, page, record.name));
    out->blocks.push_back(
        {page, prefix + ".record", ControlSummary(record, plugin, position, count)});

    // A control placed at the window's top left at its default size.
    void *window = host.NewWindow(record.defaultWidth, record.defaultHeight);
    void *control = host.NewControl(record.name, window,
                                    HostRect{0, 0, static_cast<int16_t>(record.defaultHeight),
                                             static_cast<int16_t>(record.defaultWidth)});
    // Read before GenerateSurfaceExtras, which writes to Depth and works the keys; afterwards the
    // values would no longer be those of a fresh control.
    std::vector<std::string> defaults =
        ReadDefaults(host, control, record.properties, record.propertyCount);
    out->blocks.push_back({page, prefix + ".properties",
                           PropertiesTable(record.properties, record.propertyCount, defaults)});
    // Kept rather than returned at once, so that the control is closed and the window released
    // even when the extra observations fail.
    bool ok = true;
    if (std::string_view(record.name) == "SpriteSurface") {
        ok = GenerateSurfaceExtras(host, control, out, error);
    }
    host.CloseControl(control);
    host.Release(window);

    out->blocks.push_back(
        {page, prefix + ".methods", MethodsTable(record.methods, record.methodCount)});
    out->blocks.push_back(
        {page, prefix + ".events", EventsTable(record.events, record.eventCount)});
    out->blocks.push_back({page, prefix + ".behaviour", BehaviourTable(record.behaviour)});
    AddMembers(out, page, "Properties", PropertyNames(record.properties, record.propertyCount));
    AddMembers(out, page, "Methods", DeclaredNames(record.methods, record.methodCount));
    AddMembers(out, page, "Events", DeclaredNames(record.events, record.eventCount));
    return ok;
}

// Each function is really called, with empty arguments, and its answer goes into the "Answers
// here" column. That column shows what the emulator makes the function return, so a function added
// to a plug-in must cope with empty arguments.
void GenerateGlobals(emulator::Host &host, const std::vector<MethodDefinition *> &globals,
                     const std::string &plugin, Generated *out) {
    const std::string page = "GlobalFunctions.md";
    Table table{{"#", "Declaration", "Parameters", "Returns", "Answers here"}, {}};
    std::vector<std::string> names;
    for (size_t i = 0; i < globals.size(); ++i) {
        emulator::Declaration d = emulator::ParseDeclaration(globals[i]->declaration);
        std::vector<Value> args;
        for (const emulator::Parameter &parameter : d.parameters) {
            // One value per declared parameter, in order, so the call has the number and kinds of
            // arguments that the declaration promises.
            args.push_back(EmptyArgument(parameter.wire));
        }
        Value answer = host.CallGlobal(d.name, args);
        table.rows.push_back({std::to_string(i + 1), Code(globals[i]->declaration), Parameters(d),
                              Result(d), DescribeValue(answer)});
        // Follows the row that describes the answer, for the same reason as in ReadDefaults.
        Discard(host, answer);
        names.push_back(d.name);
        out->index.push_back(IndexRow(plugin, "global function", d.name, page, "Global functions"));
    }
    out->blocks.push_back({page, "GlobalFunctions.functions", Render(table)});
    AddMembers(out, page, "Functions", names);
    // All global functions share one page, so a second plug-in that registers some must not list
    // the page again.
    if (std::find(out->pages.begin(), out->pages.end(), page) == out->pages.end()) {
        out->pages.push_back(page);
    }
}

// Works in two stages: a design-time host that documents every registration, then, if the plug-in
// has the SpriteSurface control, a second host for what needs a running one. After a failure `out`
// may be partly filled, so the caller must not use it.
bool GeneratePlugin(const std::string &path, Generated *out, std::string *error) {
    std::string plugin = PluginName(path);
    bool hasSurface = false;
    {
        // Design time: the initialisers run, nothing opens or paints.
        emulator::HostOptions options;
        options.runtime = false;
        emulator::Host host(options);
        if (!host.Load(path, error)) return false;
        // A reference into the host, which is why everything that uses the records stays inside
        // this scope.
        const std::vector<emulator::Registration> &registrations = host.Registrations();
        std::vector<MethodDefinition *> globals;
        size_t position = 0;
        for (const emulator::Registration &r : registrations) {
            // Raised before use, so the first registration is number 1. Every kind counts, and a
            // class after two global functions is the third.
            ++position;
            switch (r.kind) {
                case emulator::Registration::Kind::Class:
                    // `kind` tells what the untyped record points to, and the cast in each case
                    // relies on it. A new kind needs its own case here.
                    GenerateClass(host, *static_cast<ClassDefinition *>(r.record), plugin, position,
                                  registrations.size(), out);
                    break;
                case emulator::Registration::Kind::Control: {
                    auto &record = *static_cast<ControlDefinition *>(r.record);
                    hasSurface = hasSurface || std::string_view(record.name) == "SpriteSurface";
                    if (!GenerateControl(host, record, plugin, position, registrations.size(), out,
                                         error)) {
                        return false;
                    }
                    break;
                }
                case emulator::Registration::Kind::GlobalMethod:
                    // Collected first because the global functions go into one table rather than a
                    // block each.
                    globals.push_back(static_cast<MethodDefinition *>(r.record));
                    break;
            }
        }
        if (!globals.empty()) GenerateGlobals(host, globals, plugin, out);
    }
    // Runs after the scope above has destroyed the design-time host, so the two hosts never hold
    // the plug-in at the same time.
    return !hasSurface || ObserveRunningSurface(path, out, error);
}

// Call this once, after the last plug-in: it copies the rows gathered so far, and later ones would
// be lost.
void AddIndex(Generated *out) {
    // The blank lines at both ends belong to the block's content, so they are compared and written
    // like the rows.
    Lines lines{"", "| Plug-in | Registers, in this order | Reference |", "|---|---|---|"};
    lines.insert(lines.end(), out->index.begin(), out->index.end());
    lines.push_back("");
    out->blocks.push_back({"README.md", "plugins.index", lines});
}

// ---------------------------------------------------------------------------
// Check and write.

struct Outcome {
    // Anything in here makes the exit status 1, in --write mode too, for example a missing heading
    // that writing cannot supply.
    Lines problems;
    std::vector<std::string> rewritten;  // pages that --write changed
};

// Judges one page: its blocks against the generated ones, then its headings against the members.
// All problems are collected rather than stopping at the first, and a write happens at the end, if
// at all.
void ReconcilePage(const std::filesystem::path &docs, const std::string &file,
                   const std::vector<const Block *> &blocks, const std::vector<Member> &members,
                   bool write, Outcome *outcome) {
    std::optional<Page> page = ReadPage(docs / file);
    if (!page) {
        // A missing page is not created. The markers it needs are listed ready to paste, and the
        // heading checks are skipped for now.
        outcome->problems.push_back(file + " is missing; it must hold the blocks:");
        for (const Block *block : blocks) {
            outcome->problems.push_back("    " + std::string(kBlockOpen) + block->name +
                                        std::string(kBlockOpenEnd));
        }
        return;
    }
    std::map<std::string, BlockSpan> found = FindBlocks(*page, &outcome->problems);
    std::set<std::string> expected;
    // Replace from the bottom up so that earlier spans stay valid.
    std::vector<std::pair<BlockSpan, const Block *>> replacements;
    for (const Block *block : blocks) {
        expected.insert(block->name);
        auto it = found.find(block->name);
        if (it == found.end()) {
            // A missing block is reported in both modes, since the place for its markers cannot be
            // derived from the plug-in.
            outcome->problems.push_back(file + " has no block " + block->name +
                                        ": place its markers where the table belongs");
            continue;
        }
        Lines current(page->lines.begin() + it->second.open + 1,
                      page->lines.begin() + it->second.close);
        // Equal blocks are left out of `replacements`, so a page already in sync is not written
        // again.
        if (current == block->lines) continue;
        // In --write mode a difference is work to do, not a problem, so a run that repairs
        // everything exits with 0.
        if (write) {
            replacements.push_back({it->second, block});
        } else {
            outcome->problems.push_back(file + ", block " + block->name +
                                        " differs from the plug-in (- committed, + generated):");
            for (const std::string &line : Diff(current, block->lines)) {
                outcome->problems.push_back("    " + line);
            }
        }
    }
    // The opposite direction: blocks on the page that no record asked for. They are reported and
    // left in place even by --write.
    for (const auto &[name, span] : found) {
        if (expected.count(name) == 0) {
            outcome->problems.push_back(file + " has a block " + name +
                                        " that no plug-in generates: remove it");
        }
    }
    // The prose: one heading per registered member, none for anything else.
    std::set<std::pair<std::string, std::string>> headings = FindHeadings(*page);
    // Holds the sections in which this page has registered members. Headings under other sections,
    // such as a "## Notes", are ordinary prose and are not checked.
    std::set<std::string> sections;
    for (const Member &member : members) {
        sections.insert(member.section);
        if (headings.count({member.section, member.name}) == 0) {
            outcome->problems.push_back(file + " does not describe " + member.name +
                                        ": add a \"### `" + member.name +
                                        "`\" heading under \"## " + member.section + "\"");
        }
    }
    for (const std::pair<std::string, std::string> &heading : headings) {
        if (sections.count(heading.first) == 0) continue;
        // Section and name must both match, so a method's name under "## Events" counts as not
        // registered there.
        bool registered = std::any_of(members.begin(), members.end(), [&](const Member &m) {
            return m.section == heading.first && m.name == heading.second;
        });
        if (!registered) {
            outcome->problems.push_back(file + " describes " + heading.second + " under \"## " +
                                        heading.first + "\", which is not registered");
        }
    }
    if (replacements.empty()) return;
    // Sorted by descending start. With blocks opening at 5 and 20, the one at 20 is replaced
    // first; a change in its length moves only the lines after it, and the span at 5 still fits.
    std::sort(replacements.begin(), replacements.end(),
              [](const auto &a, const auto &b) { return a.first.open > b.first.open; });
    for (const auto &[span, block] : replacements) {
        // Takes out the old content between the markers; the new lines then go in at the same
        // index, right after the opening marker. Both markers stay as they were.
        page->lines.erase(page->lines.begin() + span.open + 1, page->lines.begin() + span.close);
        page->lines.insert(page->lines.begin() + span.open + 1, block->lines.begin(),
                           block->lines.end());
    }
    // A page counts as rewritten just when this succeeds. A failure becomes a problem, and the
    // other pages are still processed.
    if (!WritePage(*page)) {
        outcome->problems.push_back(file + " could not be written");
        return;
    }
    outcome->rewritten.push_back(file);
}

// Checks each page that has generated blocks, then looks through the folder for pages whose blocks
// have lost their source.
Outcome Reconcile(const std::filesystem::path &docs, const Generated &generated, bool write) {
    Outcome outcome;
    // Pointers into `generated.blocks`, valid because `generated` is constant for the whole call.
    // The map also puts the pages in name order, which keeps the report the same from run to run.
    std::map<std::string, std::vector<const Block *>> blocksByPage;
    std::map<std::string, std::vector<Member>> membersByPage;
    for (const Block &block : generated.blocks) blocksByPage[block.page].push_back(&block);
    for (const Member &member : generated.members) membersByPage[member.page].push_back(member);
    for (const auto &[file, blocks] : blocksByPage) {
        // Indexing creates an empty list for a page without members, such as README.md, so no
        // heading is demanded there.
        ReconcilePage(docs, file, blocks, membersByPage[file], write, &outcome);
    }
    // A page with generated blocks that no registration produces any more.
    std::error_code ignored;
    // If the folder cannot be opened, the iterator made with an error code is already at its end
    // and the loop does not run.
    for (const auto &entry : std::filesystem::directory_iterator(docs, ignored)) {
        std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".md" || blocksByPage.count(file) != 0) continue;
        std::optional<Page> page = ReadPage(entry.path());
        // Discarded: the one question here is whether the page has any block at all, not whether
        // its markers are in order.
        Lines ignoredProblems;
        if (page && !FindBlocks(*page, &ignoredProblems).empty()) {
            outcome.problems.push_back(file +
                                       " has generated blocks, but no plug-in registers "
                                       "what it describes");
        }
    }
    return outcome;
}

// Shared by --help, which prints it to standard output, and by Usage, which prints it to standard
// error.
constexpr const char *kUsage =
    "usage: torv-docgen --check DOCS_DIR KESTRUNE MORVANE\n"
    "       torv-docgen --write DOCS_DIR KESTRUNE MORVANE\n"
    "  (any list of plug-in files may stand for KESTRUNE MORVANE)\n";

constexpr const char *kExitStatus =
    "Exit status: 0 in sync (or written); 1 drift; 2 a wrong command line, a\n"
    "plug-in that cannot be loaded or driven, or standard output that could not\n"
    "all be written.\n";

// Returns the status so that callers can print and leave in one statement.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// What is printed comes from the command line, the pages and the plug-ins:
// none of it may reach the terminal as a control sequence.
using emulator::ShownLine;
using emulator::ShownName;

}  // namespace

// Does all the work and returns the exit status; main adds the check of standard output. The order
// matters: arguments, then the folder, then every plug-in, and the pages last.
static int Run(int argc, char **argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        std::fputs(kExitStatus, stdout);
        return 0;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    // Reported before the argument count is looked at, so a mistyped option is named instead of
    // just giving the usage. A lone "-" is too short for this and falls to the next test.
    if (mode.size() > 1 && mode[0] == '-' && mode != "--check" && mode != "--write") {
        std::fprintf(stderr, "torv-docgen: unknown option %s\n", emulator::Quoted(mode).c_str());
        return Usage();
    }
    // Four is the program name, the mode, the folder and at least one plug-in.
    if (argc < 4 || (mode != "--check" && mode != "--write")) return Usage();
    bool write = mode == "--write";
    std::filesystem::path docs = argv[2];
    // Tested before any plug-in is loaded, so a wrong path fails quickly.
    if (!std::filesystem::is_directory(docs)) {
        std::fprintf(stderr, "torv-docgen: %s is not a folder\n", ShownName(argv[2]).c_str());
        return 2;
    }
    Generated generated;
    for (int i = 3; i < argc; ++i) {
        std::string error;
        // The first failure ends the run before Reconcile, so --write changes no page on the
        // strength of an incomplete set of records.
        if (!GeneratePlugin(argv[i], &generated, &error)) {
            // The emulator's messages name the file already; the others do not.
            const std::string shown = emulator::ShownMessage(error, argv[i]);
            // Searches the raw message, since the version made for display may spell the path
            // differently.
            if (error.find(argv[i]) != std::string::npos) {
                std::fprintf(stderr, "torv-docgen: %s\n", shown.c_str());
            } else {
                std::fprintf(stderr, "torv-docgen: %s: %s\n", ShownName(argv[i]).c_str(),
                             shown.c_str());
            }
            return 2;
        }
    }
    AddIndex(&generated);

    Outcome outcome = Reconcile(docs, generated, write);
    // Printed before the problems are considered: some pages may have been rewritten although
    // others could not be.
    for (const std::string &file : outcome.rewritten) {
        std::printf("torv-docgen: rewrote the generated blocks of %s\n",
                    ShownName((docs / file).string()).c_str());
    }
    // When writing, success is shown by the lines above alone, and nothing is printed if no page
    // had to change.
    if (outcome.problems.empty()) {
        if (!write) {
            std::printf("torv-docgen: %s is in sync with the plug-ins\n",
                        ShownName(argv[2]).c_str());
        }
        return 0;
    }
    for (const std::string &problem : outcome.problems)
        std::fprintf(stderr, "%s\n", ShownLine(problem).c_str());
    // Rebuilds the caller's own command line with --write as the mode: arguments from index 2 on
    // are the folder and the plug-ins, and index 1, the old mode, is left out.
    std::string command = ShownName(argv[0]) + " --write";
    for (int i = 2; i < argc; ++i) command += " " + ShownName(argv[i]);
    std::fprintf(stderr,
                 "\nTo regenerate the blocks (the prose and its headings stay yours to write):\n"
                 "    %s\n",
                 command.c_str());
    return 1;
}

// `status`, unless standard output could not all be written: then 2.
static int ExitAfterOutput(int status) {
    // Cleared so that a value left by some earlier call is not reported as the cause. If the flush
    // itself sets nothing, EIO stands in below.
    errno = 0;
    // Two tests are needed: the flush finds errors in text still buffered, and ferror remembers a
    // failure from an earlier write.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "torv-docgen: cannot write to standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    // A 0 turns into 2, because success cannot be claimed for output that was lost. A status of 1
    // or 2 is kept, as it already reports a failure.
    return status == 0 ? 2 : status;
}

int main(int argc, char **argv) {
    // Standard exceptions from anywhere below, such as a file system error, end here with a
    // message and status 2 instead of terminating the program.
    try {
        return ExitAfterOutput(Run(argc, argv));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "torv-docgen: %s\n", ShownLine(error.what()).c_str());
        return 2;
    }
}
