// Writing each group of entries into its summary file in the working directory.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/client_period.h"
#include "formats/format_error.h"
#include "formats/parsed_file.h"

namespace converter::formats {

struct OutputGroup {
  const ClientPeriod* header;
  std::span<const Segment> segments;  // the entries, each already followed by CR LF
  size_t entries;
};

// "{prefix}_Zusammenfassung_{mandantennummer}_{abrechnungszeitraum}.txt". The
// extension is always that of the exports taken: only ".txt" files are read.
std::string output_file_name(std::string_view prefix, const ClientPeriod& header);

// Writes the groups in the given order, each file
// replaced only once complete. Stops at the first failure with IoError; files of
// earlier groups stay written, the failing group's old file stays as it was.
// `written` counts the files written, so on failure it is the failing group's index.
Status write_groups(std::string_view prefix, std::span<const OutputGroup> groups, size_t& written);

}  // namespace converter::formats
