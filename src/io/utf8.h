// UTF-8 checks and conversions for file contents and file names.
#pragma once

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

}  // namespace converter::io
