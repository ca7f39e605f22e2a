// What every converter offers the driver, and the state and shared reading and
// writing of the CSS eGecko converters.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/conversion_report.h"
#include "formats/entry_header.h"
#include "formats/format_error.h"
#include "formats/parsed_file.h"
#include "formats/reading.h"
#include "formats/writing.h"
#include "io/file.h"
#include "log/log.h"

namespace converter::formats {

// The entries of one group, in the order they arrived: runs of entries in output form.
struct Group {
  std::vector<Segment> segments;
  size_t entries = 0;
};

// Groups by header, iterated in ascending header order, so that the log and the
// output come in the same order on every run.
template <class Header>
using EntryGroups = std::map<Header, Group>;

class FormatConverter {
 public:
  virtual ~FormatConverter() = default;
  // Reads every candidate file below the working directory; never fails.
  virtual Status read_files() = 0;
  // Writes one summary file per group; fails with IoError.
  virtual Status write_files() = 0;
};

// A converter whose format supplies its EntryHeader (a ClientPeriod), the parsing
// of one file and the prefix of its output names.
template <class Header>
class GeckoConverter : public FormatConverter {
 public:
  const EntryGroups<Header>& entry_groups() const { return entry_groups_; }
  const std::optional<std::string>& file_extension() const { return file_extension_; }
  // What read_files and write_files did, in short, for the end of the run.
  const ConversionReport& report() const { return report_; }
  ConversionReport take_report() { return std::move(report_); }

  Status read_files() override {
    file_extension_ = read_candidates([this](const std::filesystem::path& path) { return parse(path); },
                                      [this](ParseResult&& parsed) { return add(std::move(parsed)); }, report_);
    log_statistics();
    return {};
  }

  Status write_files() override {
    std::vector<OutputGroup> groups;
    groups.reserve(entry_groups_.size());
    for (const auto& [header, group] : entry_groups_) groups.push_back({&header, group.segments, group.entries});
    Status written = write_groups(output_prefix(), file_extension_, groups, report_.summaries_written);
    if (!written && report_.summaries_written < groups.size()) {  // else the folder's sync failed
      report_.failed_summary =
          output_file_name(output_prefix(), *groups[report_.summaries_written].header, file_extension_);
    }
    return written;
  }

  // Parses one file and appends its entries; on failure the groups are unchanged.
  Status parse_file(const std::filesystem::path& path) { return add(parse(path)); }

 protected:
  // Judges the file's name, reads it and checks its lines. Changes nothing and
  // logs nothing, so that files can be parsed on several threads.
  virtual ParseResult parse(const std::filesystem::path& path) const = 0;
  virtual std::string_view output_prefix() const = 0;

 private:
  // Logs the file's own records and keeps its entries, or returns its error.
  Status add(ParseResult&& parsed);
  void log_statistics() const;

  EntryGroups<Header> entry_groups_;
  std::optional<std::string> file_extension_;
  ConversionReport report_;
  std::vector<io::Buffer> texts_;  // the accepted files' entries; segments point into them
};

template <class Header>
Status GeckoConverter<Header>::add(ParseResult&& parsed) {
  if (!parsed) {
    const FormatError& error = parsed.error();
    if (error.kind() == FormatError::Kind::IoError) {
      log::warn("    Error while reading file, skipping it: {}", error.cause()->debug());
    } else if (error.kind() == FormatError::Kind::InvalidLine) {
      log::warn("    File is not valid");
    }
    return std::unexpected(std::move(parsed.error()));
  }
  for (ParsedFile::Part& part : parsed->parts) {
    log::info("    Found {} entries", part.segment.entries);
    Group& group = entry_groups_[Header{{std::move(part.mandantennummer), parsed->abrechnungszeitraum}}];
    group.segments.push_back(part.segment);
    group.entries += part.segment.entries;
  }
  if (!parsed->parts.empty()) texts_.push_back(std::move(parsed->bytes));
  return {};
}

template <class Header>
void GeckoConverter<Header>::log_statistics() const {
  log::info("#### Statistics:");
  size_t total = 0;
  for (const auto& [header, group] : entry_groups_) total += group.entries;
  log::info("Found a total of {} entries", total);
  log::info("Found a total of {} groups", entry_groups_.size());
  for (const auto& [header, group] : entry_groups_) {
    log::info("    Group {}: found a total of {} entries", header.display(), group.entries);
  }
}

}  // namespace converter::formats
