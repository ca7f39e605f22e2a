#include "formats/converter.h"

#include "log/log.h"

namespace converter::formats {

Status GeckoConverter::parse_file(const std::filesystem::path& path) { return add(kind_.parse(path, arena_)); }

Status GeckoConverter::add(ParseResult&& parsed) {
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
    Group& group = entry_groups_[ClientPeriod{std::move(part.mandantennummer), parsed->abrechnungszeitraum}];
    group.segments.push_back(part.segment);
    group.entries += part.segment.entries;
  }
  return {};
}

void GeckoConverter::log_statistics() const {
  log::Batch records;  // the block, written together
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
