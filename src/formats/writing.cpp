#include "formats/writing.h"

#include "formats/converter.h"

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

// Writes the group's summary: complete, or the old file as it was.
Status write_group(const std::filesystem::path& path, const OutputGroup& group) {
  auto file = io::AtomicFile::create(path);
  if (!file) return io_failure(std::move(file.error()));
  std::vector<std::string_view> pieces;
  pieces.reserve(group.segments.size());
  for (const Segment& segment : group.segments) pieces.push_back(segment.bytes);
  if (auto w = file->write(pieces); !w) return io_failure(std::move(w.error()));
  if (auto c = file->commit(); !c) return io_failure(std::move(c.error()));
  return {};
}

// What writing one summary did, for its records.
struct WrittenSummary {
  std::string name;
  bool replaced = false;  // a file of that name was there before
  Status status;
};

// One worker writes the summaries, one after the other in their order, as one
// thread did: never more than one temporary file, and a failure at the same
// summary on a disk that fills up. Meanwhile this thread writes their records.
constexpr util::Pace kOneWriter{.longest_run = 16, .runs_ahead = 32, .most_workers = 1};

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
  Status outcome;
  bool stopped = false;  // the writer's own: set by a failure, after which it writes nothing
  util::parallel_in_order(
      groups.size(),
      [&](size_t i) {
        WrittenSummary summary;
        summary.name = output_file_name(prefix, *groups[i].header, extension);
        if (stopped) return summary;
        stopped = true;  // until this summary is written: an exception stops the writer too
        std::filesystem::path path = io::path_from_utf8(summary.name);
        summary.replaced = io::exists(path);
        summary.status = write_group(path, groups[i]);
        stopped = !summary.status;
        return summary;
      },
      [&](size_t i, WrittenSummary&& summary) {
        log::info("Writing to file {}", summary.name);
        if (summary.replaced) log::info("    File already exists, overwriting it");
        if (!summary.status) {
          outcome = std::move(summary.status);
          return false;
        }
        log::info("    Wrote {} entries", groups[i].entries);
        ++written;
        return true;
      },
      kOneWriter);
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
