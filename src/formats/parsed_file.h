// What one accepted input file contributes, and the parsing every format shares:
// reading, line splitting, checking every line, grouping by client.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "formats/format_error.h"
#include "util/arena.h"

namespace converter::formats {

// A run of entries of one group in output form: every entry followed by CR LF.
struct Segment {
  std::string_view bytes;
  size_t entries = 0;
};

struct ParsedFile {
  struct Part {
    std::string mandantennummer;
    Segment segment;
  };
  std::string abrechnungszeitraum;
  std::vector<Part> parts;  // ascending by Mandantennummer, one per client
};

using ParseResult = std::expected<ParsedFile, FormatError>;

// Checks one line of a file; yields the line's Mandantennummer or InvalidLine.
// file_mandant is the Mandantennummer the file name gave, if the format has one.
using LineCheck = std::expected<std::string_view, FormatError> (*)(std::string_view line,
                                                                   std::string_view file_mandant);

// Reads the file at path and checks each of its lines with check; the segments
// of an accepted file point into arena. Fails with IoError if the file cannot be
// read or is not UTF-8, with the InvalidLine of the first line check refuses
// otherwise, and then leaves nothing in arena. Touches no other shared state and
// logs nothing, so files may be parsed on several threads at once.
ParseResult parse_text_file(const std::filesystem::path& path, std::string abrechnungszeitraum,
                            std::string_view file_mandant, LineCheck check, util::Arena& arena);

}  // namespace converter::formats
