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
// Exit status: 0 in sync (or written), 1 drift, 2 a usage error or a plug-in
// that cannot be loaded or driven.
#include <algorithm>
#include <cstdint>
#include <cstdio>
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
#include "platform/win32.h"

namespace {

using Lines = std::vector<std::string>;
using emulator::Value;
using emulator::WireType;

constexpr std::string_view kBlockOpen = "<!-- generated:";
constexpr std::string_view kBlockOpenEnd = " -->";
constexpr std::string_view kBlockClose = "<!-- end generated -->";

// ---------------------------------------------------------------------------
// What the generator produces.

// One generated block: its marker name and the page that must hold it.
struct Block {
    std::string page;  // file name inside DOCS_DIR
    std::string name;  // "SpriteSurface.properties"
    Lines lines;
};

// A registered member that the prose of a page must describe under a
// "### `name`" heading inside the "## section" of that page.
struct Member {
    std::string page;
    std::string section;  // "Properties", "Methods", "Events", "Functions"
    std::string name;
};

struct Generated {
    std::vector<Block> blocks;
    std::vector<Member> members;
    std::vector<std::string> pages;  // reference pages, one per class or control
    Lines index;                     // rows of the README's registration table
};

// ---------------------------------------------------------------------------
// Markdown.

std::string Code(std::string_view text) {
    return "`" + std::string(text) + "`";
}

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// A table framed by blank lines, so that it renders wherever the markers sit.
Lines Render(const Table &table) {
    auto row = [](const std::vector<std::string> &cells) {
        std::string line = "|";
        for (const std::string &cell : cells) line += " " + cell + " |";
        return line;
    };
    Lines lines{"", row(table.header)};
    std::string rule = "|";
    for (size_t i = 0; i < table.header.size(); ++i) rule += "---|";
    lines.push_back(rule);
    for (const auto &cells : table.rows) lines.push_back(row(cells));
    lines.push_back("");
    return lines;
}

std::string Ordinal(size_t n) {
    const char *suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

std::string Plural(int32_t count, std::string_view one, std::string_view many) {
    if (count == 0) return "no " + std::string(many);
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// ---------------------------------------------------------------------------
// Values as a program sees them.

std::string DescribeValue(const Value &value) {
    if (std::holds_alternative<int32_t>(value)) return std::to_string(std::get<int32_t>(value));
    if (std::holds_alternative<bool>(value)) return std::get<bool>(value) ? "True" : "False";
    if (std::holds_alternative<void *>(value)) {
        return std::get<void *>(value) == nullptr ? "Nil" : "an object";
    }
    if (std::holds_alternative<HostString>(value)) {
        HostString s = std::get<HostString>(value);
        return s == nullptr ? "`\"\"` (empty)" : Code("\"" + emulator::Host::Text(s) + "\"");
    }
    return "—";
}

// Gives back the reference that a result handed to the program, if any.
void Discard(emulator::Host &host, const Value &value) {
    if (std::holds_alternative<HostString>(value) && std::get<HostString>(value) != nullptr) {
        host.ReleaseString(std::get<HostString>(value));
    }
    if (std::holds_alternative<void *>(value) && std::get<void *>(value) != nullptr) {
        host.Release(std::get<void *>(value));
    }
}

// The empty argument of a parameter: 0, False, Nil, or the empty string.
Value EmptyArgument(WireType wire) {
    switch (wire) {
        case WireType::Integer:
            return int32_t{0};
        case WireType::Boolean:
            return false;
        case WireType::String:
            return static_cast<HostString>(nullptr);
        case WireType::Object:
            return static_cast<void *>(nullptr);
        case WireType::None:
            break;
    }
    return std::monostate{};
}

// ---------------------------------------------------------------------------
// Records as tables.

std::string ReadSide(const void *getter) {
    if (getter == nullptr) return "—";
    return getter == TORV_DIRECT ? "direct" : "getter";
}

std::string WriteSide(const void *setter) {
    if (setter == nullptr) return "—";
    return setter == TORV_DIRECT ? "direct" : "setter";
}

std::string Access(const PropertyDefinition &p) {
    if (p.getter != nullptr && p.setter != nullptr) return "read/write";
    return p.getter != nullptr ? "read-only" : "write-only";
}

std::string NamedValues(const PropertyDefinition &p) {
    if (p.enumCount <= 0 || p.enumValues == nullptr) return "—";
    std::string text;
    for (int32_t i = 0; i < p.enumCount; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(i) + " = " + Code(p.enumValues[i]);
    }
    return text;
}

Lines PropertiesTable(const PropertyDefinition *properties, int32_t count,
                      const std::vector<std::string> &defaults) {
    Table table{{"#", "Property", "Type", "Access", "Read", "Write", "Default", "Category", "Flags",
                 "Named values"},
                {}};
    for (int32_t i = 0; i < count; ++i) {
        const PropertyDefinition &p = properties[i];
        table.rows.push_back({std::to_string(i + 1), Code(p.name), Code(p.type), Access(p),
                              ReadSide(p.getter), WriteSide(p.setter), defaults[i],
                              p.category != nullptr ? p.category : "—", std::to_string(p.flags),
                              NamedValues(p)});
    }
    return Render(table);
}

std::string Parameters(const emulator::Declaration &declaration) {
    if (declaration.parameters.empty()) return "—";
    std::string text;
    for (const emulator::Parameter &parameter : declaration.parameters) {
        if (!text.empty()) text += ", ";
        text += Code(parameter.name) + " as " + parameter.type;
    }
    return text;
}

std::string Result(const emulator::Declaration &declaration) {
    return declaration.resultType.empty() ? "—" : declaration.resultType;
}

Lines MethodsTable(const MethodDefinition *methods, int32_t count) {
    Table table{{"#", "Declaration", "Parameters", "Returns"}, {}};
    for (int32_t i = 0; i < count; ++i) {
        emulator::Declaration d = emulator::ParseDeclaration(methods[i].declaration);
        table.rows.push_back(
            {std::to_string(i + 1), Code(methods[i].declaration), Parameters(d), Result(d)});
    }
    return Render(table);
}

Lines EventsTable(const EventDefinition *events, int32_t count) {
    Table table{{"#", "Declaration", "Handler receives", "Handler returns"}, {}};
    for (int32_t i = 0; i < count; ++i) {
        emulator::Declaration d = emulator::ParseDeclaration(events[i].declaration);
        table.rows.push_back(
            {std::to_string(i + 1), Code(events[i].declaration), Parameters(d), Result(d)});
    }
    return Render(table);
}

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

Lines BehaviourTable(const ControlBehaviour *behaviour) {
    Table table{{"Slot", "Role"}, {}};
    for (int slot = 0; slot < TORV_BEHAVIOUR_SLOTS; ++slot) {
        if (behaviour != nullptr && behaviour->slots[slot] != nullptr) {
            table.rows.push_back({std::to_string(slot), SlotRole(slot)});
        }
    }
    return Render(table);
}

std::string PluginName(const std::string &path) {
    return std::filesystem::path(path).stem().string();
}

Lines ClassSummary(const ClassDefinition &record, const std::string &plugin, size_t position,
                   size_t registrations) {
    Table table{{"Item", "Value"}, {}};
    table.rows.push_back({"Kind", "class"});
    table.rows.push_back({"Plug-in", plugin + ", registered " + Ordinal(position) + " of " +
                                         std::to_string(registrations)});
    table.rows.push_back({"Members", Plural(record.propertyCount, "property", "properties") + ", " +
                                         Plural(record.methodCount, "method", "methods")});
    table.rows.push_back({"Constructor", record.constructor != nullptr
                                             ? "runs for every new instance"
                                             : "none: a new instance starts with cleared data"});
    table.rows.push_back({"Destructor", record.destructor != nullptr
                                            ? "runs when the host destroys the instance"
                                            : "none"});
    table.rows.push_back({"Record version", std::to_string(record.version)});
    return Render(table);
}

Lines ControlSummary(const ControlDefinition &record, const std::string &plugin, size_t position,
                     size_t registrations) {
    Table table{{"Item", "Value"}, {}};
    table.rows.push_back({"Kind", "control, placed in a window"});
    table.rows.push_back({"Plug-in", plugin + ", registered " + Ordinal(position) + " of " +
                                         std::to_string(registrations)});
    table.rows.push_back({"Members", Plural(record.propertyCount, "property", "properties") + ", " +
                                         Plural(record.methodCount, "method", "methods") + ", " +
                                         Plural(record.eventCount, "event", "events")});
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
    std::vector<std::string> defaults;
    for (int32_t i = 0; i < count; ++i) {
        Value value = host.Get(instance, properties[i].name);
        defaults.push_back(DescribeValue(value));
        Discard(host, value);
    }
    return defaults;
}

// What Depth reads back after each written value, on a design-time control.
Lines DepthMapping(emulator::Host &host, void *control) {
    Table table{{"Depth written", "Depth reads back"}, {}};
    for (int32_t written : {-5, 0, 1, 4, 8, 9, 12, 15, 16, 17, 24, 32, 99}) {
        host.Set(control, "Depth", written);
        table.rows.push_back(
            {std::to_string(written), std::to_string(host.GetInt(control, "Depth"))});
    }
    host.Set(control, "Depth", 8);
    return Render(table);
}

// Measures the time from the start of one frame to the start of the next
// with the frame loop of Run on a manual clock.  The program's messages move
// the clock by 1 ms on every second pass (the loop dispatches one message per
// pass), so that a frame that is due at every pass shows as 0 ms.
class IntervalProbe {
  public:
    IntervalProbe(emulator::Host &host, void *control) : host_(host), control_(control) {
        host_.SetHandler(control_, "NextFrame", [this](void *, emulator::EventArgs) {
            frameTicks_.push_back(now_);
            if (frameTicks_.size() == 2) host_.Call(control_, "Stop");
            return intptr_t{0};
        });
    }

    std::optional<uint32_t> Measure(int32_t frameSpeed) {
        host_.Set(control_, "FrameSpeed", frameSpeed);
        now_ = 1000;
        host_.UseManualClock(now_, 0);
        frameTicks_.clear();
        passes_ = 0;
        advance_ = false;
        ++generation_;
        PostTick(generation_);
        host_.Call(control_, "Run");
        ++generation_;  // a message left in the queue does nothing from here on
        if (frameTicks_.size() < 2) return std::nullopt;
        return frameTicks_[1] - frameTicks_[0];
    }

  private:
    static constexpr int kPassLimit = 20000;

    void PostTick(int generation) {
        host_.PostToProgram([this, generation] {
            if (generation != generation_ || frameTicks_.size() >= 2) return;
            if (++passes_ > kPassLimit) {
                host_.Call(control_, "Stop");
                return;
            }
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
    uint32_t now_ = 0;
    std::vector<uint32_t> frameTicks_;
    int passes_ = 0;
    bool advance_ = false;
    int generation_ = 0;
};

std::string FramesPerSecond(uint32_t interval) {
    if (interval == 0) return "as many as the loop can run";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 1000.0 / interval);
    return text;
}

std::optional<Lines> FrameIntervals(emulator::Host &host, void *control, std::string *error) {
    Table table{{"`FrameSpeed`", "Interval (ms)", "Frames per second, at most"}, {}};
    IntervalProbe probe(host, control);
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
    host.SetHandler(control, "NextFrame", {});
    host.Set(control, "FrameSpeed", 0);
    return Render(table);
}

// Whether a sprite whose picture is the grey (v, v, v) lets the backdrop show
// through, at the surface's current depth, once a frame has been composed.
bool GreyIsTransparent(emulator::Host &host, void *control, void *window, uint8_t v) {
    constexpr int kSize = 8, kAt = 8, kProbe = kAt + kSize / 2;
    emulator::Rgb before = host.WindowSurface(window).Pixel(kProbe, kProbe);
    void *picture = host.NewPicture(kSize, kSize, 32);
    host.PictureSurface(picture).Fill({v, v, v});
    Value sprite = host.Call(control, "NewSprite", {picture, int32_t{kAt}, int32_t{kAt}});
    host.Call(control, "Update");
    emulator::Rgb shown = host.WindowSurface(window).Pixel(kProbe, kProbe);
    if (std::holds_alternative<void *>(sprite) && std::get<void *>(sprite) != nullptr) {
        host.Call(std::get<void *>(sprite), "Close");
        host.Release(std::get<void *>(sprite));
    }
    host.Release(picture);
    host.Call(control, "Update");
    return shown.r == before.r && shown.g == before.g && shown.b == before.b;
}

// The lightest grey that still shows, per depth: what "pure white" means once
// a picture has been converted to the surface's depth.
Lines WhiteThresholds(emulator::Host &host, void *control, void *window) {
    Table table{{"`Depth`", "A sprite pixel is transparent when red, green and blue are all",
                 "Lightest grey that still shows"},
                {}};
    void *backdrop = host.NewPicture(64, 64, 32);
    host.PictureSurface(backdrop).Fill({255, 0, 0});
    host.Set(control, "Backdrop", backdrop);
    for (int32_t depth : {8, 16, 32}) {
        host.Set(control, "Depth", depth);
        host.Call(control, "Update");
        int lowest = 256;  // the lowest v from 255 down that is still transparent
        while (lowest > 0 && GreyIsTransparent(host, control, window, uint8_t(lowest - 1))) {
            --lowest;
        }
        std::string rule = lowest == 255   ? "255 (pure white only)"
                           : lowest == 256 ? "— (nothing is transparent)"
                                           : std::to_string(lowest) + " or more";
        std::string grey = lowest == 0 ? "—" : std::to_string(lowest - 1);
        table.rows.push_back({std::to_string(depth), rule,
                              lowest == 0 ? grey : "(" + grey + ", " + grey + ", " + grey + ")"});
    }
    host.Set(control, "Backdrop", static_cast<void *>(nullptr));
    host.Release(backdrop);
    host.Set(control, "Depth", 8);
    return Render(table);
}

// Rules seen only on a running control, in a host of its own: the frame
// intervals of Run and the transparent colours of each depth.
bool ObserveRunningSurface(const std::string &path, Generated *out, std::string *error) {
    emulator::Host host;
    if (!host.Load(path, error)) return false;
    const ControlDefinition *record = host.FindControl("SpriteSurface");
    if (record == nullptr) {
        *error = "SpriteSurface is not registered in a second load";
        return false;
    }
    void *window = host.NewWindow(record->defaultWidth, record->defaultHeight);
    void *control = host.NewControl("SpriteSurface", window,
                                    HostRect{0, 0, static_cast<int16_t>(record->defaultHeight),
                                             static_cast<int16_t>(record->defaultWidth)});
    host.Set(control, "ClickToStop", false);
    host.OpenControl(control);
    std::optional<Lines> intervals = FrameIntervals(host, control, error);
    if (intervals) {
        out->blocks.push_back({"SpriteSurface.md", "SpriteSurface.intervals", *intervals});
        out->blocks.push_back(
            {"SpriteSurface.md", "SpriteSurface.white", WhiteThresholds(host, control, window)});
    }
    host.CloseControl(control);
    host.Release(window);
    return intervals.has_value();
}

// ---------------------------------------------------------------------------
// The key-code table of KeyTest, as a program sees it.

// One host key code and the Windows virtual key that sets it.
struct KeyCodePair {
    int hostCode;
    uint8_t virtualKey;
};

// KeyTest answers for codes 0..255 only; the keyboard table has 256 keys.
constexpr int kHostCodeCount = 256;
constexpr int kVirtualKeyCount = 256;

struct VirtualKeyName {
    uint8_t code;
    const char *symbol;  // the Windows name of the virtual key
    const char *key;     // the key as a reader finds it on a US keyboard
    int hostCode;        // for a key that shares its virtual key: its own code, else -1
};

// Every key that is not a letter, digit, function key or keypad digit, in the
// order of the table: the main keyboard, the arrows, the editing keys, the
// rest of the keypad.
constexpr VirtualKeyName kVirtualKeyNames[] = {
    {VK_ESCAPE, "VK_ESCAPE", "Escape", -1},
    {VK_OEM_3, "VK_OEM_3", "grave accent `` ` ``", -1},
    {VK_OEM_MINUS, "VK_OEM_MINUS", "minus `-`", -1},
    {VK_OEM_PLUS, "VK_OEM_PLUS", "equals `=`", -1},
    {VK_SPACE, "VK_SPACE", "Space", -1},
    {VK_BACK, "VK_BACK", "Backspace", -1},
    {VK_TAB, "VK_TAB", "Tab", -1},
    {VK_OEM_4, "VK_OEM_4", "left bracket `[`", -1},
    {VK_OEM_6, "VK_OEM_6", "right bracket `]`", -1},
    {VK_OEM_5, "VK_OEM_5", "backslash `\\`", -1},
    {VK_CAPITAL, "VK_CAPITAL", "Caps Lock", -1},
    {VK_OEM_1, "VK_OEM_1", "semicolon `;`", -1},
    {VK_OEM_7, "VK_OEM_7", "apostrophe `'`", -1},
    {VK_RETURN, "VK_RETURN", "Return", -1},
    {VK_SHIFT, "VK_SHIFT", "Shift (either)", -1},
    {VK_OEM_COMMA, "VK_OEM_COMMA", "comma `,`", -1},
    {VK_OEM_PERIOD, "VK_OEM_PERIOD", "period `.`", -1},
    {VK_OEM_2, "VK_OEM_2", "slash `/`", -1},
    {VK_CONTROL, "VK_CONTROL", "Control (either)", -1},
    {VK_MENU, "VK_MENU", "Alt (either)", -1},
    {VK_UP, "VK_UP", "Up arrow", -1},
    {VK_DOWN, "VK_DOWN", "Down arrow", -1},
    {VK_LEFT, "VK_LEFT", "Left arrow", -1},
    {VK_RIGHT, "VK_RIGHT", "Right arrow", -1},
    {VK_INSERT, "VK_INSERT", "Insert", -1},
    {VK_HOME, "VK_HOME", "Home", -1},
    {VK_PRIOR, "VK_PRIOR", "Page Up", -1},
    {VK_DELETE, "VK_DELETE", "Delete", -1},
    {VK_END, "VK_END", "End", -1},
    {VK_NEXT, "VK_NEXT", "Page Down", -1},
    {VK_NUMLOCK, "VK_NUMLOCK", "Num Lock", -1},
    {VK_DIVIDE, "VK_DIVIDE", "keypad divide `/`", -1},
    {VK_MULTIPLY, "VK_MULTIPLY", "keypad multiply `*`", -1},
    {VK_SUBTRACT, "VK_SUBTRACT", "keypad minus `-`", -1},
    {VK_ADD, "VK_ADD", "keypad plus `+`", -1},
    // Windows sends VK_RETURN for both Enter keys.
    {VK_RETURN, "VK_RETURN", "keypad Enter (reported as Return)", 76},
    {VK_DECIMAL, "VK_DECIMAL", "keypad decimal point `.`", -1},
};

std::string Hex(uint8_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

bool IsLetterOrDigit(uint8_t vk) {
    return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
}
bool IsFunctionKey(uint8_t vk) {
    return vk >= VK_F1 && vk < VK_F1 + 24;
}
bool IsKeypadDigit(uint8_t vk) {
    return vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9;
}

// The named key of a pair that is none of the numbered groups; null for an
// unknown key.
const VirtualKeyName *FindKeyName(const KeyCodePair &pair) {
    const VirtualKeyName *shared = nullptr, *plain = nullptr;
    for (const VirtualKeyName &candidate : kVirtualKeyNames) {
        if (candidate.code != pair.virtualKey) continue;
        if (candidate.hostCode == pair.hostCode) shared = &candidate;
        if (candidate.hostCode < 0 && plain == nullptr) plain = &candidate;
    }
    return shared != nullptr ? shared : plain;
}

// Where a pair stands in the table: letters, then main-keyboard digits, each
// by host code; then function keys and keypad digits by number; then the
// named keys in their list's order.
std::pair<int, int> TableOrder(const KeyCodePair &pair) {
    uint8_t vk = pair.virtualKey;
    if (vk >= 'A' && vk <= 'Z') return {0, pair.hostCode};
    if (vk >= '0' && vk <= '9') return {1, pair.hostCode};
    if (IsFunctionKey(vk)) return {2, vk};
    if (IsKeypadDigit(vk)) return {3, vk};
    const VirtualKeyName *name = FindKeyName(pair);
    return {4, name == nullptr ? kVirtualKeyCount : static_cast<int>(name - kVirtualKeyNames)};
}

// The key and the virtual-key column of one pair; false for an unknown key.
bool NameKey(const KeyCodePair &pair, std::string *key, std::string *virtualKey) {
    uint8_t vk = pair.virtualKey;
    if (IsLetterOrDigit(vk)) {
        *key = std::string(1, static_cast<char>(vk));
        *virtualKey = Hex(vk) + " `'" + std::string(1, static_cast<char>(vk)) + "'`";
    } else if (IsFunctionKey(vk)) {
        *key = "F" + std::to_string(vk - VK_F1 + 1);
        *virtualKey = Hex(vk) + " VK_" + *key;
    } else if (IsKeypadDigit(vk)) {
        *key = "keypad " + std::to_string(vk - VK_NUMPAD0);
        *virtualKey = Hex(vk) + " VK_NUMPAD" + std::to_string(vk - VK_NUMPAD0);
    } else {
        const VirtualKeyName *name = FindKeyName(pair);
        if (name == nullptr) return false;
        *key = name->key;
        *virtualKey = Hex(vk) + " " + name->symbol;
    }
    return true;
}

bool KeyTestAnswers(emulator::Host &host, void *control, int hostCode) {
    Value answer = host.Call(control, "KeyTest", {int32_t{hostCode}});
    return std::holds_alternative<bool>(answer) && std::get<bool>(answer);
}

// Which host codes each virtual key sets: with that key alone down on the
// thread's keyboard, every code that KeyTest answers True for, as a program
// on a surface that is not running sees it.  A code that answers True with
// no key down is an error.
std::optional<std::vector<KeyCodePair>> ObserveKeyCodes(emulator::Host &host, void *control,
                                                        std::string *error) {
    for (int code = 0; code < kHostCodeCount; ++code) {
        if (KeyTestAnswers(host, control, code)) {
            *error = "KeyTest(" + std::to_string(code) + ") answers True with no key down";
            return std::nullopt;
        }
    }
    std::vector<KeyCodePair> pairs;
    for (int vk = 0; vk < kVirtualKeyCount; ++vk) {
        host.SetKeyDown(vk, true);
        for (int code = 0; code < kHostCodeCount; ++code) {
            if (KeyTestAnswers(host, control, code)) {
                pairs.push_back({code, static_cast<uint8_t>(vk)});
            }
        }
        host.SetKeyDown(vk, false);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const KeyCodePair &a, const KeyCodePair &b) {
        return TableOrder(a) < TableOrder(b);
    });
    return pairs;
}

std::optional<Lines> KeyTable(const std::vector<KeyCodePair> &pairs, std::string *error) {
    Table table{{"Host code", "Key", "Windows virtual key"}, {}};
    for (const KeyCodePair &pair : pairs) {
        std::string key, virtualKey;
        if (!NameKey(pair, &key, &virtualKey)) {
            *error = "host key code " + std::to_string(pair.hostCode) + " reads virtual key " +
                     Hex(pair.virtualKey) +
                     ", which torv-docgen cannot name: add it to kVirtualKeyNames";
            return std::nullopt;
        }
        table.rows.push_back({std::to_string(pair.hostCode), key, virtualKey});
    }
    return Render(table);
}

Lines UnlistedKeyCodes(const std::vector<KeyCodePair> &pairs) {
    std::set<int> listed;
    for (const KeyCodePair &pair : pairs) listed.insert(pair.hostCode);
    int highest = listed.empty() ? -1 : *listed.rbegin();
    std::string codes;
    for (int code = 0; code <= highest; ++code) {
        if (listed.count(code) != 0) continue;
        if (!codes.empty()) codes += ", ";
        codes += std::to_string(code);
    }
    return {"",
            "Codes that no key sets, so that `KeyTest` always answers False for them: " + codes +
                ", and every code from " + std::to_string(highest + 1) + " on.",
            ""};
}

// ---------------------------------------------------------------------------
// One plug-in.

void AddMembers(Generated *out, const std::string &page, const char *section,
                const std::vector<std::string> &names) {
    for (const std::string &name : names) out->members.push_back({page, section, name});
}

std::vector<std::string> PropertyNames(const PropertyDefinition *properties, int32_t count) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) names.push_back(properties[i].name);
    return names;
}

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
    return "| " + plugin + " | " + std::string(kind) + " " + Code(name) + " | [" + title + "](" +
           page + ") |";
}

void GenerateClass(emulator::Host &host, const ClassDefinition &record, const std::string &plugin,
                   size_t position, size_t count, Generated *out) {
    std::string page = std::string(record.name) + ".md";
    std::string prefix = record.name;
    out->pages.push_back(page);
    out->index.push_back(IndexRow(plugin, "class", record.name, page, record.name));
    out->blocks.push_back(
        {page, prefix + ".record", ClassSummary(record, plugin, position, count)});
    if (record.propertyCount > 0) {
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
    std::optional<std::vector<KeyCodePair>> pairs = ObserveKeyCodes(host, control, error);
    if (!pairs) return false;
    std::optional<Lines> keys = KeyTable(*pairs, error);
    if (!keys) return false;
    out->blocks.push_back({page, "SpriteSurface.keys", *keys});
    out->blocks.push_back({page, "SpriteSurface.unlistedKeys", UnlistedKeyCodes(*pairs)});
    return true;
}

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
    std::vector<std::string> defaults =
        ReadDefaults(host, control, record.properties, record.propertyCount);
    out->blocks.push_back({page, prefix + ".properties",
                           PropertiesTable(record.properties, record.propertyCount, defaults)});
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

void GenerateGlobals(emulator::Host &host, const std::vector<MethodDefinition *> &globals,
                     const std::string &plugin, Generated *out) {
    const std::string page = "GlobalFunctions.md";
    Table table{{"#", "Declaration", "Parameters", "Returns", "Answers here"}, {}};
    std::vector<std::string> names;
    for (size_t i = 0; i < globals.size(); ++i) {
        emulator::Declaration d = emulator::ParseDeclaration(globals[i]->declaration);
        std::vector<Value> args;
        for (const emulator::Parameter &parameter : d.parameters) {
            args.push_back(EmptyArgument(parameter.wire));
        }
        Value answer = host.CallGlobal(d.name, args);
        table.rows.push_back({std::to_string(i + 1), Code(globals[i]->declaration), Parameters(d),
                              Result(d), DescribeValue(answer)});
        Discard(host, answer);
        names.push_back(d.name);
        out->index.push_back(IndexRow(plugin, "global function", d.name, page, "Global functions"));
    }
    out->blocks.push_back({page, "GlobalFunctions.functions", Render(table)});
    AddMembers(out, page, "Functions", names);
    if (std::find(out->pages.begin(), out->pages.end(), page) == out->pages.end()) {
        out->pages.push_back(page);
    }
}

bool GeneratePlugin(const std::string &path, Generated *out, std::string *error) {
    std::string plugin = PluginName(path);
    bool hasSurface = false;
    {
        // Design time: the initialisers run, nothing opens or paints.
        emulator::HostOptions options;
        options.runtime = false;
        emulator::Host host(options);
        if (!host.Load(path, error)) return false;
        const std::vector<emulator::Registration> &registrations = host.Registrations();
        std::vector<MethodDefinition *> globals;
        size_t position = 0;
        for (const emulator::Registration &r : registrations) {
            ++position;
            switch (r.kind) {
                case emulator::Registration::Kind::Class:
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
                    globals.push_back(static_cast<MethodDefinition *>(r.record));
                    break;
            }
        }
        if (!globals.empty()) GenerateGlobals(host, globals, plugin, out);
    }
    return !hasSurface || ObserveRunningSurface(path, out, error);
}

void AddIndex(Generated *out) {
    Lines lines{"", "| Plug-in | Registers, in this order | Reference |", "|---|---|---|"};
    lines.insert(lines.end(), out->index.begin(), out->index.end());
    lines.push_back("");
    out->blocks.push_back({"README.md", "plugins.index", lines});
}

// ---------------------------------------------------------------------------
// Pages.

struct Page {
    std::filesystem::path path;
    Lines lines;
    bool endsWithNewline = true;
};

std::optional<Page> ReadPage(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    Page page{path, {}, text.empty() || text.back() == '\n'};
    std::string line;
    std::istringstream stream(text);
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        page.lines.push_back(line);
    }
    return page;
}

bool WritePage(const Page &page) {
    std::ofstream out(page.path, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < page.lines.size(); ++i) {
        out << page.lines[i];
        if (i + 1 < page.lines.size() || page.endsWithNewline) out << '\n';
    }
    return static_cast<bool>(out);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The block name of an opening marker line, or "".
std::string OpeningName(std::string_view line) {
    line = Trim(line);
    if (line.substr(0, kBlockOpen.size()) != kBlockOpen) return "";
    line.remove_prefix(kBlockOpen.size());
    if (line.size() < kBlockOpenEnd.size() ||
        line.substr(line.size() - kBlockOpenEnd.size()) != kBlockOpenEnd) {
        return "";
    }
    return std::string(Trim(line.substr(0, line.size() - kBlockOpenEnd.size())));
}

// Where one block's content lies: lines (open, close), both markers excluded.
struct BlockSpan {
    size_t open = 0;
    size_t close = 0;
};

// The blocks of a page by name; problems for unclosed and repeated blocks.
std::map<std::string, BlockSpan> FindBlocks(const Page &page, Lines *problems) {
    std::map<std::string, BlockSpan> blocks;
    for (size_t i = 0; i < page.lines.size(); ++i) {
        std::string name = OpeningName(page.lines[i]);
        if (name.empty()) continue;
        size_t close = i + 1;
        while (close < page.lines.size() && Trim(page.lines[close]) != kBlockClose &&
               OpeningName(page.lines[close]).empty()) {
            ++close;
        }
        if (close == page.lines.size() || Trim(page.lines[close]) != kBlockClose) {
            problems->push_back(page.path.filename().string() + ": block " + name + " has no \"" +
                                std::string(kBlockClose) + "\" line");
            continue;
        }
        if (!blocks.emplace(name, BlockSpan{i, close}).second) {
            problems->push_back(page.path.filename().string() + ": block " + name +
                                " appears twice");
        }
        i = close;
    }
    return blocks;
}

// The "### `name`" headings of the page, by the "## section" they stand in,
// outside generated blocks and fenced code.
std::set<std::pair<std::string, std::string>> FindHeadings(const Page &page) {
    std::set<std::pair<std::string, std::string>> headings;
    std::string section;
    bool inFence = false;
    bool inBlock = false;
    for (const std::string &raw : page.lines) {
        std::string_view line = Trim(raw);
        if (line.substr(0, 3) == "```") inFence = !inFence;
        if (inFence) continue;
        if (!OpeningName(line).empty()) inBlock = true;
        if (line == kBlockClose) inBlock = false;
        if (inBlock) continue;
        if (line.substr(0, 3) == "## ") {
            section = std::string(Trim(line.substr(3)));
        } else if (line.substr(0, 4) == "### ") {
            std::string_view title = Trim(line.substr(4));
            size_t open = title.find('`');
            size_t close = open == std::string_view::npos ? open : title.find('`', open + 1);
            if (close != std::string_view::npos) {
                headings.insert({section, std::string(title.substr(open + 1, close - open - 1))});
            } else {
                headings.insert({section, std::string(title)});
            }
        }
    }
    return headings;
}

// ---------------------------------------------------------------------------
// A line diff (longest common subsequence), with two lines of context.

Lines Diff(const Lines &committed, const Lines &generated) {
    size_t n = committed.size(), m = generated.size();
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            common[i][j] = committed[i] == generated[j]
                               ? common[i + 1][j + 1] + 1
                               : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    struct Edit {
        char mark;
        std::string text;
    };
    std::vector<Edit> edits;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && committed[i] == generated[j]) {
            edits.push_back({' ', committed[i++]});
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            edits.push_back({'-', committed[i++]});
        } else {
            edits.push_back({'+', generated[j++]});
        }
    }
    constexpr size_t kContext = 2;
    Lines out;
    size_t lastShown = SIZE_MAX;
    for (size_t k = 0; k < edits.size(); ++k) {
        bool nearEdit = false;
        for (size_t d = (k >= kContext ? k - kContext : 0);
             d <= std::min(edits.size() - 1, k + kContext); ++d) {
            nearEdit = nearEdit || edits[d].mark != ' ';
        }
        if (!nearEdit) continue;
        if (lastShown != SIZE_MAX && k > lastShown + 1) out.push_back("  ...");
        out.push_back(std::string(1, edits[k].mark) + " " + edits[k].text);
        lastShown = k;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Check and write.

struct Outcome {
    Lines problems;
    std::vector<std::string> rewritten;  // pages that --write changed
};

void ReconcilePage(const std::filesystem::path &docs, const std::string &file,
                   const std::vector<const Block *> &blocks, const std::vector<Member> &members,
                   bool write, Outcome *outcome) {
    std::optional<Page> page = ReadPage(docs / file);
    if (!page) {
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
            outcome->problems.push_back(file + " has no block " + block->name +
                                        ": place its markers where the table belongs");
            continue;
        }
        Lines current(page->lines.begin() + it->second.open + 1,
                      page->lines.begin() + it->second.close);
        if (current == block->lines) continue;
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
    for (const auto &[name, span] : found) {
        if (expected.count(name) == 0) {
            outcome->problems.push_back(file + " has a block " + name +
                                        " that no plug-in generates: remove it");
        }
    }
    // The prose: one heading per registered member, none for anything else.
    std::set<std::pair<std::string, std::string>> headings = FindHeadings(*page);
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
        bool registered = std::any_of(members.begin(), members.end(), [&](const Member &m) {
            return m.section == heading.first && m.name == heading.second;
        });
        if (!registered) {
            outcome->problems.push_back(file + " describes " + heading.second + " under \"## " +
                                        heading.first + "\", which is not registered");
        }
    }
    if (replacements.empty()) return;
    std::sort(replacements.begin(), replacements.end(),
              [](const auto &a, const auto &b) { return a.first.open > b.first.open; });
    for (const auto &[span, block] : replacements) {
        page->lines.erase(page->lines.begin() + span.open + 1, page->lines.begin() + span.close);
        page->lines.insert(page->lines.begin() + span.open + 1, block->lines.begin(),
                           block->lines.end());
    }
    if (!WritePage(*page)) {
        outcome->problems.push_back(file + " could not be written");
        return;
    }
    outcome->rewritten.push_back(file);
}

Outcome Reconcile(const std::filesystem::path &docs, const Generated &generated, bool write) {
    Outcome outcome;
    std::map<std::string, std::vector<const Block *>> blocksByPage;
    std::map<std::string, std::vector<Member>> membersByPage;
    for (const Block &block : generated.blocks) blocksByPage[block.page].push_back(&block);
    for (const Member &member : generated.members) membersByPage[member.page].push_back(member);
    for (const auto &[file, blocks] : blocksByPage) {
        ReconcilePage(docs, file, blocks, membersByPage[file], write, &outcome);
    }
    // A page with generated blocks that no registration produces any more.
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(docs, ignored)) {
        std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".md" || blocksByPage.count(file) != 0) continue;
        std::optional<Page> page = ReadPage(entry.path());
        Lines ignoredProblems;
        if (page && !FindBlocks(*page, &ignoredProblems).empty()) {
            outcome.problems.push_back(file +
                                       " has generated blocks, but no plug-in registers "
                                       "what it describes");
        }
    }
    return outcome;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: torv-docgen --check DOCS_DIR KESTRUNE MORVANE\n"
                 "       torv-docgen --write DOCS_DIR KESTRUNE MORVANE\n"
                 "  (any list of plug-in files may stand for KESTRUNE MORVANE)\n");
    return 2;
}

}  // namespace

static int Run(int argc, char **argv) {
    if (argc < 4) return Usage();
    std::string mode = argv[1];
    if (mode != "--check" && mode != "--write") return Usage();
    bool write = mode == "--write";
    std::filesystem::path docs = argv[2];
    if (!std::filesystem::is_directory(docs)) {
        std::fprintf(stderr, "torv-docgen: %s is not a folder\n", argv[2]);
        return 2;
    }
    Generated generated;
    for (int i = 3; i < argc; ++i) {
        std::string error;
        if (!GeneratePlugin(argv[i], &generated, &error)) {
            std::fprintf(stderr, "torv-docgen: %s: %s\n", argv[i], error.c_str());
            return 2;
        }
    }
    AddIndex(&generated);

    Outcome outcome = Reconcile(docs, generated, write);
    for (const std::string &file : outcome.rewritten) {
        std::printf("torv-docgen: rewrote the generated blocks of %s\n",
                    (docs / file).string().c_str());
    }
    if (outcome.problems.empty()) {
        if (!write) std::printf("torv-docgen: %s is in sync with the plug-ins\n", argv[2]);
        return 0;
    }
    for (const std::string &problem : outcome.problems)
        std::fprintf(stderr, "%s\n", problem.c_str());
    std::string command = std::string(argv[0]) + " --write";
    for (int i = 2; i < argc; ++i) command += std::string(" ") + argv[i];
    std::fprintf(stderr,
                 "\nTo regenerate the blocks (the prose and its headings stay yours to write):\n"
                 "    %s\n",
                 command.c_str());
    return 1;
}

int main(int argc, char **argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "torv-docgen: %s\n", error.what());
        return 2;
    }
}
