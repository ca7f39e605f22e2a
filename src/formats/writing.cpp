#include "formats/writing.h"

#include "formats/converter.h"

#include <filesystem>

#include "io/file.h"
#include "io/file_names.h"
#include "io/path_text.h"
#include "log/log.h"

namespace converter::formats {
namespace {

std::unexpected<FormatError> io_failure(io::IoError error) {
  return std::unexpected(FormatError::io_error(std::move(error)));
}

Status write_group(const std::filesystem::path& path, const OutputGroup& group) {
  auto file = io::AtomicFile::create(path);
  if (!file) return io_failure(std::move(file.error()));
  std::vector<std::string_view> pieces;
  pieces.reserve(group.segments.size());
  for (const Segment& segment : group.segments) pieces.push_back(segment.bytes);
  if (auto w = file->write(pieces); !w) return io_failure(std::move(w.error()));
  if (auto c = file->commit(); !c) return io_failure(std::move(c.error()));
  log::info("    Wrote {} entries", group.entries);
  return {};
}

}  // namespace

std::string output_file_name(std::string_view prefix, const ClientPeriod& header) {
  return io::summary_file_name(prefix, header.mandantennummer, header.abrechnungszeitraum);
}

Status write_groups(std::string_view prefix, std::span<const OutputGroup> groups, size_t& written) {
  log::info("#### Writing files:");
  written = 0;
  if (groups.empty()) {
    log::info("    No files written, no entries found");
    return {};
  }
  for (const OutputGroup& group : groups) {
    std::string name = output_file_name(prefix, *group.header);
    log::info("Writing to file {}", name);
    std::filesystem::path path = io::path_from_utf8(name);
    if (io::exists(path)) log::info("    File already exists, overwriting it");
    if (Status status = write_group(path, group); !status) {
      (void)io::sync_directory(".");  // keep what was renamed before; the write's error is the one to report
      return status;
    }
    ++written;
  }
  // One sync makes every new name durable before the run reports success.
  if (auto synced = io::sync_directory("."); !synced) return io_failure(std::move(synced.error()));
  return {};
}

Status GeckoConverter::write_files() {
  std::vector<OutputGroup> groups;
  groups.reserve(entry_groups_.size());
  for (const auto& [header, group] : entry_groups_) groups.push_back({&header, group.segments, group.entries});
  Status written = write_groups(kind_.name, groups, report_.summaries_written);
  if (keep_refusals_) {
    for (size_t i = 0; i < report_.summaries_written; ++i) {
      report_.written.push_back(output_file_name(kind_.name, *groups[i].header));
    }
  }
  if (!written && report_.summaries_written < groups.size()) {  // else the folder's sync failed
    report_.failed_summary =
        output_file_name(kind_.name, *groups[report_.summaries_written].header);
  }
  return written;
}

}  // namespace converter::formats
