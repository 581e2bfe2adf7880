// Text from outside (file names, command-line words, a plug-in's strings)
// made safe to print on a terminal: no byte of it can move the cursor,
// change colours or forge a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace emulator {

// Text as the user can read it back: in quotes, with every byte that is not
// printable ASCII (and the quote and backslash) escaped.
std::string Quoted(std::string_view text);
// A file name for a message: as it is when every byte is printable ASCII,
// else Quoted, so that a name cannot move the terminal's cursor or forge a
// line.
std::string ShownName(std::string_view name);
// A line of a message or listing: printable ASCII and well-formed UTF-8
// characters as they are, control characters (C1 ones too) and bytes that
// are not UTF-8 as \xNN.
std::string ShownLine(std::string_view line);
// A message that names `name`: the name as ShownName shows it, the rest as
// ShownLine.
std::string ShownMessage(std::string_view message, std::string_view name);

}  // namespace emulator
