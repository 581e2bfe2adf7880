/*
 * Turns script text into actions ordered by frame and answers which of them fall on a given frame.
 * ParseInputScript cuts comments, splits each line into words and has ParseLine make the actions;
 * the first bad line ends the reading. InputScript sorts the actions once, on construction, and At
 * relies on that order.
 */
#include "player/input_script.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/win32.h"

namespace player {

namespace {

// The rows must keep the order of InputKey, since NameOf and VirtualKeyOf index the table by the
// enum's value: Space is 4, so it sits in row 4. ParseLine's message lists the names by hand.
const std::vector<KeyName> kKeys = {
    {InputKey::Left, "left", VK_LEFT},        // arrow keys steer the ship
    {InputKey::Right, "right", VK_RIGHT},     //
    {InputKey::Up, "up", VK_UP},              //
    {InputKey::Down, "down", VK_DOWN},        //
    {InputKey::Space, "space", VK_SPACE},     // fires
    {InputKey::Escape, "escape", VK_ESCAPE},  // stops the frame loop
};

// The words are views into the line's own characters, so they last only as long as those do. The
// \r among the blanks lets lines ending in CR LF parse alike.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) break;
        size_t end = line.find_first_of(" \t\r", start);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

std::optional<int> FrameNumber(std::string_view word) {
    int frame = 0;
    auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), frame);
    // The whole word must be a number: 12x stops at the x and is refused, as are 0 and -3.
    if (failure != std::errc{} || end != word.data() + word.size() || frame < 1) return {};
    return frame;
}

// One line's actions (a click is two), or a reason in *why.
std::vector<InputAction> ParseLine(const std::vector<std::string_view> &words, std::string *why) {
    // Needs at least one word; the caller skips lines that have none.
    std::optional<int> frame = FrameNumber(words[0]);
    if (!frame) {
        *why = Quoted(words[0]) + " is not a frame number (1 or more)";
        return {};
    }
    using Kind = InputAction::Kind;
    std::string_view verb = words.size() > 1 ? words[1] : "";
    if ((verb == "press" || verb == "release") && words.size() == 3) {
        std::optional<InputKey> key = KeyNamed(words[2]);
        if (!key) {
            *why = "unknown key " + Quoted(words[2]) + " (keys: left right up down space escape)";
            return {};
        }
        return {{*frame, verb == "press" ? Kind::Press : Kind::Release, *key}};
    }
    if (verb == "click" && words.size() == 2) {
        return {{*frame, Kind::MouseDown}, {*frame + 1, Kind::MouseUp}};
    }
    if (verb == "mouse" && words.size() == 3 && (words[2] == "down" || words[2] == "up")) {
        return {{*frame, words[2] == "down" ? Kind::MouseDown : Kind::MouseUp}};
    }
    if (verb == "close" && words.size() == 2) return {{*frame, Kind::Close}};
    *why =
        "expected FRAME press KEY, FRAME release KEY, FRAME click, FRAME mouse down|up "
        "or FRAME close";
    return {};
}

}  // namespace

const std::vector<KeyName> &KnownKeys() {
    return kKeys;
}

const char *NameOf(InputKey key) {
    return kKeys[static_cast<size_t>(key)].name;
}

int VirtualKeyOf(InputKey key) {
    return kKeys[static_cast<size_t>(key)].virtualKey;
}

std::optional<InputKey> KeyNamed(std::string_view name) {
    for (const KeyName &known : kKeys) {
        if (name == known.name) return known.key;
    }
    return {};
}

InputScript::InputScript(std::vector<InputAction> actions) : actions_(std::move(actions)) {
    // Stable, so that a press and a release written for the same frame keep their order.
    std::stable_sort(actions_.begin(), actions_.end(),
                     [](const InputAction &a, const InputAction &b) { return a.frame < b.frame; });
}

std::vector<InputAction> InputScript::At(int frame) const {
    // Finds the first action at or after the frame; if it belongs to a later one, the loop ends at
    // once and the answer is empty.
    auto first = std::lower_bound(
        actions_.begin(), actions_.end(), frame,
        [](const InputAction &action, int wanted) { return action.frame < wanted; });
    std::vector<InputAction> due;
    for (auto it = first; it != actions_.end() && it->frame == frame; ++it) due.push_back(*it);
    return due;
}

std::optional<InputScript> ParseInputScript(std::string_view text, std::string *error) {
    std::vector<InputAction> actions;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string_view content = line;
        // Without a # find gives npos, and substr keeps the whole line.
        content = content.substr(0, content.find('#'));
        std::vector<std::string_view> words = Words(content);
        if (words.empty()) continue;
        std::string why;
        std::vector<InputAction> parsed = ParseLine(words, &why);
        // A good line gives one action or two, so an empty list can only mean failure.
        if (parsed.empty()) {
            *error = "line " + std::to_string(number) + " " + Quoted(line) + ": " + why;
            return {};
        }
        actions.insert(actions.end(), parsed.begin(), parsed.end());
    }
    return InputScript(std::move(actions));
}

}  // namespace player
