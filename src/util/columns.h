// How many columns of a console a text takes: East Asian wide and full-width
// characters two, combining marks and other characters without a width of their
// own none, every other character one. From the Unicode Character Database's
// East_Asian_Width and General_Category (column_widths.inc, written by
// scripts/make-column-widths.py), as consoles with a CJK font show them.
#pragma once

#include <cstddef>
#include <string_view>

namespace converter::util {

// The columns of one code point: 0, 1 or 2 as above.
int code_point_columns(char32_t code_point);

// The columns of UTF-8 text; a byte that is no part of a UTF-8 character takes
// one, as the U+FFFD a console shows for it.
size_t columns(std::string_view utf8);

// The bytes of the longest start of `utf8` that takes at most `room` columns and
// ends before a character of a width of its own: a letter is never parted from
// the combining marks after it (an "a" and its U+0308 stay together).
size_t prefix_of_columns(std::string_view utf8, size_t room);

}  // namespace converter::util
