// File names and paths as UTF-8 text, and back: the system's own spelling is
// UTF-8 bytes on POSIX and UTF-16 on Windows (path_text_posix.cpp,
// path_text_windows.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace converter::io {

// The last component of path as UTF-8 text; none if the path has no file name
// or the name is not valid text.
std::optional<std::string> file_name_text(const std::filesystem::path& path);

// The path as UTF-8 text, with U+FFFD for every part that is not valid text.
std::string path_text_lossy(const std::filesystem::path& path);

// The path named by UTF-8 text, whatever the system's narrow code page.
inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace converter::io
