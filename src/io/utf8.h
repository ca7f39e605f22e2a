// UTF-8 checks for file contents and file names.
#pragma once

#include <string>
#include <string_view>

namespace converter::io {

// True if text is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The text with every maximal ill-formed subsequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view text);

}  // namespace converter::io

#include <filesystem>
#include <optional>

namespace converter::io {

// The last component of path as UTF-8 text; none if the path has no file name
// or the name is not valid text.
std::optional<std::string> file_name_text(const std::filesystem::path& path);

// The path as UTF-8 text, with U+FFFD for every part that is not valid text.
std::string path_text_lossy(const std::filesystem::path& path);

}  // namespace converter::io
