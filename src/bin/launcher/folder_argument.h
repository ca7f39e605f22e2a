// The folder a right-click entry hands to the launcher, read from its whole
// command line.
#pragma once

#include <string>
#include <string_view>

namespace converter::launcher {

// The folder in a command line `"<program>" "<folder>"`, as Explorer writes it
// for the entry's `"%V"`: the text inside the quotes, or without quotes the rest
// of the line. A folder name cannot hold a quote, so a closing backslash stays
// with the folder ("C:\" is C:\), where the C runtime's rules would make it an
// escaped quote (C:"). Empty if no folder is given.
std::wstring folder_argument(std::wstring_view command_line);

// Where a command line's words after the program's own name begin: after its
// quoted name, or after the first word.
size_t end_of_program_name(std::wstring_view command_line);

}  // namespace converter::launcher
