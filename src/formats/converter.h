// The conversion of one kind of export: every candidate file below the working
// folder is parsed into groups by client and period (read_files, reading.cpp),
// and each group is written to its summary (write_files, writing.cpp). Each kind
// (css_egecko_lohn.h, css_egecko_fehlzeiten.h) is a GeckoConverter with its own
// ExportKind: how a file of that kind is parsed and how its summaries are named.
//
// The way of one line: read_files walks the folder (io::walk, with the candidate rule) and hands
// each candidate's path to the kind's parse on a worker thread; parse reads the
// file, checks every line and lays the lines out by client in the converter's
// arena (parse_text_file); back on the calling thread, in walk order, add logs the file's records and
// keeps its parts in entry_groups; write_files writes each group's parts.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/client_period.h"
#include "formats/conversion_report.h"
#include "formats/format_error.h"
#include "formats/parsed_file.h"
#include "util/arena.h"
#include "util/waiting_work.h"

namespace converter::formats {

// Parsing computes: a thread a core from the start. On a share or in a cloud
// folder opening a file waits for the network: once an export takes 5 ms or
// more on average, 16 are under way at once, however few the cores. Files
// differ a thousandfold in size: a long way ahead keeps one large file, or a
// thread the system let wait, from holding up the threads behind it (a window
// of 512 read the large exports a fifth slower). The parsed files' text is held
// until the summaries are written in any case, so the window weighs nothing of
// its own.
inline constexpr util::Policy kFilesAhead{
    .threads = 16, .slow = std::chrono::microseconds(5000), .recent = 8, .window = 4096, .computes = true};

// What the driver asks of a converter: read, then write. A concept, not a
// virtual base: the driver holds each converter by its own type.
template <class C>
concept FormatConverter = requires(C converter) {
  { converter.read_files() } -> std::same_as<Status>;
  { converter.write_files() } -> std::same_as<Status>;
};

// (An entry is one line and counts one; the DATEV formats' count_entries rules
// are not needed by any CSS eGecko format and are not built.)
// The entries of one group, in the order they arrived: runs of entries in output form.
struct Group {
  std::vector<Segment> segments;
  size_t entries = 0;
};

// Groups by client and period (each kind's EntryHeader is a ClientPeriod),
// iterated in ascending order, so that the log and the output come in the same
// order on every run.
using EntryGroups = std::map<ClientPeriod, Group>;

// What sets one kind of export apart.
struct ExportKind {
  std::string_view name;  // "Lohn": in the start record and the summaries' names (Lohn_Zusammenfassung_...)
  // Judges the file's name, reads the file and checks its lines. Changes nothing
  // and logs nothing, so that files can be parsed on several threads.
  // The entries of an accepted file are placed in arena.
  ParseResult (*parse)(const std::filesystem::path& path, util::Arena& arena);
  // The file-name rule alone, for a name (UTF-8).
  bool (*name_fits)(std::string_view file_name);
  // The line rule alone.
  bool (*line_fits)(std::string_view line);
  // The form of a name that fits, as the clerk is told it, and a name of that
  // form as a clerk would give it.
  std::string_view name_form;
  std::string_view example_name;

  // What the end of a run judges a kind's exports by (export_facts.h).
  // The client and period of a file that fits the name rule (the client empty
  // where each line's first field names it), and whether it does.
  std::optional<ClientPeriod> (*header_of_name)(const std::filesystem::path& path) = nullptr;
  bool client_in_line = false;
  // The fields (counted from 1) of a line's first and second date.
  int first_date_field = 0, second_date_field = 0;
  // How many leading fields name a line's record (the employee, the wage type
  // or kind of absence, ...): the rest are its values.
  int record_fields = 0;
  // How many fields a line has: with the date fields, what tells a line of the
  // kind's shape where another program saved it again (checks/saved_again.h).
  int field_count = 0;
  // The name with the kind's own typo mended, or empty where it has none.
  std::string (*near_miss)(std::string_view name) = nullptr;
  // Whether an export without lines is normal (a month without absences),
  // rather than a sign that figures are missing.
  bool empty_is_normal = false;
  // Whether a summary whose lines lie after its month, or none in it, is
  // certainly wrong (wages are paid for the month they are exported for),
  // rather than only to be checked.
  bool month_is_certain = false;
  // The field of a line's amount (the sum paid, the days taken), whose sign a
  // cancellation turns; 0 for none.
  int amount_field = 0;
  // The fields (counted from 1) of a line's person, the employee it is of (the
  // personnel number), and of the name the person goes by; 0 for none.
  int person_field = 0, name_field = 0;
  // Whether a record twice in one export (its key and days) counts twice,
  // rather than being two records that can both be due (two equal wage lines).
  bool record_once_per_export = false;
  // Whether lines wholly in earlier months beside the month's are to be checked
  // (a range of months exported, already imported then), rather than normal
  // (corrections of earlier months, a late sick note).
  bool earlier_months_to_check = false;
  // Whether a line of an earlier month with the record (its dates aside) and
  // amount of a line of the month is to be checked: the whole amount paid for
  // that month again, where a recalculation pays the difference.
  bool amount_again_to_check = false;
};

class GeckoConverter {
 public:
  explicit GeckoConverter(const ExportKind& kind) : kind_(kind) { report_.kind = &kind; }

  // Reads every candidate file below the working directory, logging each and the
  // statistics. Never fails: a file that cannot be taken is skipped with a warning.
  Status read_files();
  // Writes one summary file per group; fails with IoError.
  Status write_files();
  // Parses one file and appends its entries; on failure the groups are unchanged.
  Status parse_file(const std::filesystem::path& path);

  const EntryGroups& entry_groups() const { return entry_groups_; }
  // (No file_extension is remembered: every file taken ends in ".txt", and so
  // do the summaries; see io::summary_file_name.)
  // Whether the report lists the files and folders this kind did not take. Its
  // counts are always kept; the lists (in a folder of the other kind's exports,
  // nearly every file is refused by its name) only where someone will read them.
  void keep_refusals(bool keep) { keep_refusals_ = keep; }
  // Whether the report lists what the walk passed over (ConversionReport::passed).
  void keep_listing(bool keep) { keep_listing_ = keep; }
  // What read_files and write_files did, in short, for the end of the run.
  const ConversionReport& report() const { return report_; }
  ConversionReport take_report() { return std::move(report_); }

 private:
  // Logs the file's own records and keeps its entries, or returns its error.
  Status add(ParseResult&& parsed);
  void log_statistics() const;

  const ExportKind& kind_;
  EntryGroups entry_groups_;
  ConversionReport report_;
  bool keep_refusals_ = false;
  bool keep_listing_ = false;
  util::Arena arena_;  // the accepted files' entries; the segments point into it
};
static_assert(FormatConverter<GeckoConverter>);

}  // namespace converter::formats
