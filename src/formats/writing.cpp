#include "formats/writing.h"

#include "formats/converter.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "io/file.h"
#include "io/path_text.h"
#include "log/log.h"
#include "util/parallel_in_order.h"

namespace converter::formats {
namespace {

std::unexpected<FormatError> io_failure(io::IoError error) {
  return std::unexpected(FormatError::io_error(std::move(error)));
}

// The group's entries in the summary's temporary file, flushed to stable storage.
std::expected<io::AtomicFile, io::IoError> write_temporary(const std::filesystem::path& path,
                                                           const OutputGroup& group) {
  auto file = io::AtomicFile::create(path);
  if (!file) return file;
  std::vector<std::string_view> pieces;
  pieces.reserve(group.segments.size());
  for (const Segment& segment : group.segments) pieces.push_back(segment.bytes);
  if (auto w = file->write(pieces); !w) return std::unexpected(std::move(w.error()));
  if (auto s = file->sync(); !s) return std::unexpected(std::move(s.error()));
  return file;
}

// A summary written to its temporary file, ready to take its name.
struct PreparedSummary {
  std::string name;
  bool replaces;  // a file of that name was there before the temporary file was made
  std::expected<io::AtomicFile, io::IoError> file;
};

// How far the workers write ahead of the summary taking its name: runs of about
// kRunBytes, so that tiny summaries go many to a run and handing them over costs
// less than writing them, while large ones go one at a time; and four runs per
// worker, so that a failure leaves little to remove and the disk holds few old
// and new summaries side by side.
util::Pace pace_for(std::span<const OutputGroup> groups) {
  constexpr size_t kRunBytes = 256 * 1024;
  size_t bytes = 0;
  for (const OutputGroup& group : groups) {
    for (const Segment& segment : group.segments) bytes += segment.bytes.size();
  }
  size_t average = bytes / groups.size() + 1;
  return {.longest_run = std::clamp<size_t>(kRunBytes / average, 1, 16), .runs_ahead = 4};
}

}  // namespace

std::string output_file_name(std::string_view prefix, const ClientPeriod& header,
                             const std::optional<std::string>& extension) {
  return fmt::format("{}_{}_{}_{}.{}", prefix, "Zusammenfassung", header.mandantennummer,
                     header.abrechnungszeitraum, extension.value_or("txt"));
}

Status write_groups(std::string_view prefix, const std::optional<std::string>& extension,
                    std::span<const OutputGroup> groups, size_t& written) {
  log::info("#### Writing files:");
  written = 0;
  if (groups.empty()) {
    log::info("    No files written, no entries found");
    return {};
  }
  // Workers look whether each summary is there already and write and flush its
  // temporary file, a few summaries ahead; here, in order, each is announced,
  // takes its name and is reported. No
  // two groups share a name (neither a client number nor a period holds "_"), so
  // no two temporary files do. The first failure stops the writing: the files
  // prepared after it are removed, and the summaries keep their old state.
  Status outcome;
  util::parallel_in_order(
      groups.size(),
      [&](size_t i) {
        std::string name = output_file_name(prefix, *groups[i].header, extension);
        std::filesystem::path path = io::path_from_utf8(name);
        bool replaces = io::exists(path);
        auto file = write_temporary(path, groups[i]);
        return PreparedSummary{std::move(name), replaces, std::move(file)};
      },
      [&](size_t i, PreparedSummary&& summary) {
        log::info("Writing to file {}", summary.name);
        if (summary.replaces) log::info("    File already exists, overwriting it");
        auto committed = summary.file ? summary.file->commit() : std::unexpected(std::move(summary.file.error()));
        if (!committed) {
          outcome = io_failure(std::move(committed.error()));
          return false;
        }
        log::info("    Wrote {} entries", groups[i].entries);
        ++written;
        return true;
      },
      pace_for(groups));
  if (!outcome) {
    (void)io::sync_directory(".");  // keep what was renamed before; the write's error is the one to report
    return outcome;
  }
  // One sync makes every new name durable before the run reports success.
  if (auto synced = io::sync_directory("."); !synced) return io_failure(std::move(synced.error()));
  return {};
}

Status GeckoConverter::write_files() {
  std::vector<OutputGroup> groups;
  groups.reserve(entry_groups_.size());
  for (const auto& [header, group] : entry_groups_) groups.push_back({&header, group.segments, group.entries});
  Status written = write_groups(kind_.output_prefix, file_extension_, groups, report_.summaries_written);
  if (!written && report_.summaries_written < groups.size()) {  // else the folder's sync failed
    report_.failed_summary =
        output_file_name(kind_.output_prefix, *groups[report_.summaries_written].header, file_extension_);
  }
  return written;
}

}  // namespace converter::formats
