// UTF-8 checks and conversions for file contents and file names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace converter::io {

// True if text is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The text with every maximal ill-formed subsequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view text);

// True if every surrogate in text is part of a pair.
bool is_valid_utf16(std::u16string_view text);

// UTF-16 text (Windows file names) as UTF-8, each unpaired surrogate becoming U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);

// How many of the `count` UTF-16 units at `units` to hand on as one piece of at
// most `max` units (max > 0), so that no piece ends between the halves of a
// surrogate pair. Unit is any type that holds a UTF-16 unit (wchar_t on Windows).
template <class Unit>
size_t utf16_piece_length(const Unit* units, size_t count, size_t max) {
  if (count <= max) return count;
  bool ends_in_high_surrogate = units[max - 1] >= 0xD800 && units[max - 1] <= 0xDBFF;
  return ends_in_high_surrogate && max > 1 ? max - 1 : max;
}

}  // namespace converter::io
