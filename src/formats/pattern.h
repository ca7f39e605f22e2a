// Matching the file-name rules of the formats.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <re2/re2.h>

#include "io/path_text.h"

namespace converter::formats {

// Capture 1 of the leftmost match of regex in the file name of path; none if the
// path has no file name, the name is not valid text, or nothing matches.
inline std::optional<std::string> first_capture_in_file_name(const re2::RE2& regex,
                                                             const std::filesystem::path& path) {
  auto name = io::file_name_text(path);
  std::string capture;
  if (!name || !regex.ok() || !re2::RE2::PartialMatch(*name, regex, &capture)) return std::nullopt;
  return capture;
}

}  // namespace converter::formats
