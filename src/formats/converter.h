// What every converter offers the driver, and the state and shared reading and
// writing of the CSS eGecko converters.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/entry.h"
#include "formats/entry_header.h"
#include "formats/format_error.h"
#include "formats/lines.h"
#include "formats/reading.h"
#include "formats/writing.h"
#include "io/file.h"
#include "log/log.h"

namespace converter::formats {

// Groups of entries by header, iterated in ascending header order so that the
// log and the output come in the same order on every run.
template <class Header>
using EntryGroups = std::map<Header, std::vector<std::string_view>>;

class FormatConverter {
 public:
  virtual ~FormatConverter() = default;
  // Reads every candidate file below the working directory; never fails.
  virtual Status read_files() = 0;
  // Writes one summary file per group; fails with IoError.
  virtual Status write_files() const = 0;
};

// A converter whose format supplies its EntryHeader (a ClientPeriod), its
// parse_file and the prefix of its output names.
template <class Header>
class GeckoConverter : public FormatConverter {
 public:
  const EntryGroups<Header>& entry_groups() const { return entry_groups_; }
  const std::optional<std::string>& file_extension() const { return file_extension_; }

  Status read_files() override {
    file_extension_ = read_candidates([this](const std::filesystem::path& path) { return parse_file(path); });
    log_statistics();
    return {};
  }

  Status write_files() const override {
    std::vector<OutputGroup> groups;
    groups.reserve(entry_groups_.size());
    for (const auto& [header, entries] : entry_groups_) groups.push_back({&header, entries});
    return write_groups(output_prefix(), file_extension_, groups);
  }

  // Parses one file and appends its entries; on failure the groups are unchanged.
  virtual Status parse_file(const std::filesystem::path& path) = 0;

 protected:
  virtual std::string_view output_prefix() const = 0;

  // Reads the file at path and checks each line with mandant_of, which returns the
  // line's Mandantennummer or InvalidLine. Only if every line passes are the lines
  // appended to the groups (Mandantennummer, period), one "Found" record per group.
  template <class MandantOf>
  Status add_file(const std::filesystem::path& path, std::string_view period, MandantOf&& mandant_of);

 private:
  void log_statistics() const;

  EntryGroups<Header> entry_groups_;
  std::optional<std::string> file_extension_;
  std::vector<std::unique_ptr<const std::string>> texts_;  // accepted files; entries view into them
};

template <class Header>
template <class MandantOf>
Status GeckoConverter<Header>::add_file(const std::filesystem::path& path, std::string_view period,
                                        MandantOf&& mandant_of) {
  auto read = io::read_text_file(path);
  if (!read) {
    log::warn("    Error while reading file, skipping it: {}", read.error().debug());
    return std::unexpected(FormatError::io_error(std::move(read.error())));
  }
  auto text = std::make_unique<const std::string>(std::move(*read));

  std::map<std::string_view, std::vector<std::string_view>> file_groups;
  std::vector<std::string_view>* current = nullptr;  // lines of one client usually come together
  std::string_view current_key;
  std::optional<FormatError> invalid;
  for_each_line(*text, [&](std::string_view line) {
    auto mandant = mandant_of(line);
    if (!mandant) {
      invalid = std::move(mandant.error());
      return false;
    }
    if (current == nullptr || *mandant != current_key) {
      current_key = *mandant;
      current = &file_groups[current_key];
    }
    current->push_back(line);
    return true;
  });
  if (invalid) {
    log::warn("    File is not valid");
    return std::unexpected(std::move(*invalid));
  }

  for (auto& [mandant, lines] : file_groups) {
    log::info("    Found {} entries", lines.size());
    auto& group = entry_groups_[Header{{std::string(mandant), std::string(period)}}];
    if (group.empty()) {
      group = std::move(lines);
    } else {
      group.insert(group.end(), lines.begin(), lines.end());
    }
  }
  if (!file_groups.empty()) texts_.push_back(std::move(text));
  return {};
}

template <class Header>
void GeckoConverter<Header>::log_statistics() const {
  log::info("#### Statistics:");
  std::vector<size_t> counts;
  counts.reserve(entry_groups_.size());
  size_t total = 0;
  for (const auto& [header, entries] : entry_groups_) {
    size_t count = 0;
    for (std::string_view entry : entries) count += datev_lohn_gehalt::count_entries(entry);
    counts.push_back(count);
    total += count;
  }
  log::info("Found a total of {} entries", total);
  log::info("Found a total of {} groups", entry_groups_.size());
  size_t i = 0;
  for (const auto& [header, entries] : entry_groups_) {
    log::info("    Group {}: found a total of {} entries", header.display(), counts[i++]);
  }
}

}  // namespace converter::formats
