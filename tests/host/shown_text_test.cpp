// What the player and the tools print from outside text: nothing of it may
// reach the terminal as a control sequence, and readable text stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "emulator/shown_text.h"

namespace {

struct ShownCase {
    std::string text, quoted, name, line;
};

const ShownCase kCases[] = {
    {"Sprite.so", "\"Sprite.so\"", "Sprite.so", "Sprite.so"},
    {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\"", "a \"b\" \\c", "a \"b\" \\c"},
    {"e\x1b[31m\n", "\"e\\x1b[31m\\x0a\"", "\"e\\x1b[31m\\x0a\"", "e\\x1b[31m\\x0a"},
    {"\x7f", "\"\\x7f\"", "\"\\x7f\"", "\\x7f"},
    // UTF-8 letters stay in a line; a C1 control, a lone or overlong byte
    // sequence and a surrogate half do not.
    {"\xc3\x97 \xe2\x80\x94", "\"\\xc3\\x97 \\xe2\\x80\\x94\"", "\"\\xc3\\x97 \\xe2\\x80\\x94\"",
     "\xc3\x97 \xe2\x80\x94"},
    {"\xc2\x9b"
     "1m",
     "\"\\xc2\\x9b1m\"", "\"\\xc2\\x9b1m\"", "\\xc2\\x9b1m"},
    {"\x9b\xc3", "\"\\x9b\\xc3\"", "\"\\x9b\\xc3\"", "\\x9b\\xc3"},
    {"\xc0\x9b", "\"\\xc0\\x9b\"", "\"\\xc0\\x9b\"", "\\xc0\\x9b"},
    {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\"", "\"\\xed\\xa0\\x80\"", "\\xed\\xa0\\x80"},
};

TEST(ShownText, EscapesWhatIsNotReadable) {
    for (const ShownCase &c : kCases) {
        EXPECT_EQ(emulator::Quoted(c.text), c.quoted) << c.quoted;
        EXPECT_EQ(emulator::ShownName(c.text), c.name) << c.quoted;
        EXPECT_EQ(emulator::ShownLine(c.text), c.line) << c.quoted;
    }
}

TEST(ShownText, MessageShowsTheNameAsANameAndTheRestAsALine) {
    EXPECT_EQ(emulator::ShownMessage("cannot load a\nb: a\nb: bad \x1b", "a\nb"),
              "cannot load \"a\\x0ab\": \"a\\x0ab\": bad \\x1b");
    EXPECT_EQ(emulator::ShownMessage("no plug-in file at x.so", "x.so"), "no plug-in file at x.so");
}

}  // namespace
