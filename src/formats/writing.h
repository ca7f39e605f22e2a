// Writing each group of entries into its summary file in the working directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/client_period.h"
#include "formats/format_error.h"
#include "formats/parsed_file.h"
#include "util/waiting_work.h"

namespace converter::formats {

struct OutputGroup {
  const ClientPeriod* header;
  std::span<const Segment> segments;  // the entries, each already followed by CR LF
  size_t entries;
};

// "{prefix}_Zusammenfassung_{mandantennummer}_{abrechnungszeitraum}.txt". The
// extension is always that of the exports taken: only ".txt" files are read.
std::string output_file_name(std::string_view prefix, const ClientPeriod& header);

// On a share or in a cloud folder, summaries prepared ahead of their turn: up
// to 32, 16 at once (the owner's turn among them), at most 64 MB together, once
// a summary takes a millisecond or more on average.
inline constexpr util::Policy kSummariesAhead{
    .threads = 16, .slow = std::chrono::microseconds(1000), .recent = 8, .window = 32, .weight = size_t{64} << 20};

// The room a summary prepared ahead leaves free on the disk: as much as may be
// prepared ahead together, and as much again for the log and the summaries in
// their turn. Where a disk has less, the summaries are written in their turn.
inline constexpr uint64_t kRoomKeptFree = uint64_t{128} << 20;
static_assert(2 * uint64_t{kSummariesAhead.weight} <= kRoomKeptFree);

// Writes the groups in the given order, each file
// replaced only once complete. A summary's .tmp file that cannot be made,
// written or flushed is made once more from the start, in every run alike; a
// second failure, or a failed rename, stops the writing with IoError: files of
// earlier groups stay written, the failing group's old file stays as it was.
// With work ahead, each summary sees the operations it sees without: a first
// attempt made ahead that failed is the first of the two, unless it may have
// failed for the work ahead alone (a hold the turn waits out, room that
// summaries prepared ahead held, which are then dropped).
// `written` counts the files written, so on failure it is the failing group's index.
// `policy`: how far summaries are prepared ahead.
Status write_groups(std::string_view prefix, std::span<const OutputGroup> groups, size_t& written,
                    const util::Policy& policy = kSummariesAhead);

// After a completed run: removes the .tmp files of summaries (a killed run's,
// of summaries this run did not write) still in the working folder. The run
// holds the folder, so no other run's file is among them. A removal that fails
// changes nothing.
void remove_leftover_temporaries();

}  // namespace converter::formats
