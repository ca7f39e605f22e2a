// Finding the candidate input files and offering each to a format's parser.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/format_error.h"

namespace converter::formats {

// Calls on_candidate(path, name) for every candidate input file below root, depth
// first, without following links, in the order the file system lists entries. A
// candidate is a regular file whose name (invalid UTF-8 shown as U+FFFD) ends with
// ".txt", does not contain "Zusammenfassung" and is not the log file. A folder
// that cannot be listed, or an entry that cannot be inspected, is reported as a
// warning and skipped; the walk goes on with the rest.
void walk_dir(const std::filesystem::path& root,
              const std::function<void(const std::filesystem::path&, const std::string&)>& on_candidate);

// The record read_files writes for a file that parse_file refused.
std::string rejection_warning(const FormatError& error);

// The walk of read_files: logs each candidate, parses it with parse_file and warns
// about refused files. Returns the extension of the last accepted file, if it has one.
std::optional<std::string> read_candidates(
    const std::function<Status(const std::filesystem::path&)>& parse_file);

}  // namespace converter::formats
