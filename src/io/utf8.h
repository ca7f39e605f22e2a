// UTF-8 checks for file contents and file names.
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

#include <filesystem>
#include <optional>

namespace converter::io {

// The last component of path as UTF-8 text; none if the path has no file name
// or the name is not valid text.
std::optional<std::string> file_name_text(const std::filesystem::path& path);

// The path as UTF-8 text, with U+FFFD for every part that is not valid text.
std::string path_text_lossy(const std::filesystem::path& path);

// The path named by UTF-8 text, whatever the system's narrow code page.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace converter::io
