// Finding the candidate input files and offering each to a format's parser.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/format_error.h"
#include "formats/parsed_file.h"
#include "io/io_error.h"

namespace converter::formats {

// Calls on_candidate(path) for every candidate input file below root, depth
// first, without following links, in the order the file system lists entries. A
// candidate is a regular file whose name (invalid UTF-8 shown as U+FFFD) ends with
// ".txt", does not contain "Zusammenfassung" and is not the log file. A folder
// that cannot be listed, or an entry that cannot be inspected, is passed to
// on_error and skipped; the walk goes on with the rest.
void walk_dir(const std::filesystem::path& root,
              const std::function<void(const std::filesystem::path&)>& on_candidate,
              const std::function<void(const std::filesystem::path&, const io::IoError&)>& on_error);

// The record read_files writes for a file that parse_file refused.
std::string rejection_warning(const FormatError& error);

// The walk of read_files. Each candidate is parsed with parse, on several threads,
// and handed in walk order to add, which logs the file's own records and keeps
// its entries or refuses it. Logs each candidate, each refusal and each walk
// error in walk order. Returns the extension of the last accepted file, if any.
std::optional<std::string> read_candidates(const std::function<ParseResult(const std::filesystem::path&)>& parse,
                                           const std::function<Status(ParseResult&&)>& add);

}  // namespace converter::formats
