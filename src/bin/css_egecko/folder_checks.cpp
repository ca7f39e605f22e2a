#include "bin/css_egecko/folder_checks.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "formats/kinds.h"
#include "formats/lines.h"
#include "io/file_names.h"
#include "io/path_text.h"
#include "io/walk.h"
#include "util/arena.h"

namespace converter::end_screen {
namespace {

bool fits_a_kind(std::string_view name) {
  return std::any_of(formats::EXPORT_KINDS.begin(), formats::EXPORT_KINDS.end(),
                     [&](const formats::ExportKind* kind) { return kind->name_fits(name); });
}

bool has_wrong_ending_of_an_export(const std::filesystem::path& file_name) {
  std::string name = io::path_text_lossy(file_name);
  if (io::is_candidate_name(name) || name.find(io::kSummaryWord) != std::string::npos) return false;
  std::string fixed = with_txt_ending(name);
  return !fixed.empty() && fits_a_kind(fixed);
}

}  // namespace

std::string with_txt_ending(std::string_view name) {
  size_t dot = name.rfind('.');
  std::string ending = dot == std::string_view::npos ? "" : std::string(name.substr(dot));
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (ending == ".txt" || ending == ".csv") return std::string(name.substr(0, dot)) + ".txt";
  // A dot in the name itself (the period 03.2024 of a Fehlzeiten name) is no ending.
  bool other_ending = ending.size() >= 2 && ending.size() <= 5 &&
                      std::all_of(ending.begin() + 1, ending.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (other_ending) return "";
  return std::string(name) + ".txt";
}

std::vector<std::string> summaries_not_renewed(const std::vector<formats::ConversionReport>& reports) {
  std::unordered_set<std::string> written;
  for (const auto& report : reports) written.insert(report.written.begin(), report.written.end());
  std::vector<std::string> old;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    std::string name = io::path_text_lossy(entry.path().filename());
    if (written.contains(name) || !name.ends_with(io::kInputEnding) || !entry.is_regular_file(error)) continue;
    for (const formats::ExportKind* kind : formats::EXPORT_KINDS) {
      if (name.starts_with(io::summary_name_prefix(kind->name))) old.push_back(name);
    }
  }
  return old;
}

std::vector<formats::ConversionReport::PathText> exports_with_wrong_ending() {
  std::vector<formats::ConversionReport::PathText> found;
  for (io::WalkEvent& event : io::walk(".", has_wrong_ending_of_an_export)) {
    if (!event.error) found.push_back(std::move(event.path));  // a place not read is listed by the run already
  }
  return found;
}

namespace {

// A month as a count: year * 12 + month - 1.
using MonthIndex = int;

std::optional<int> ascii_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "3-2024" (Lohn) or "03.2024" (Fehlzeiten).
std::optional<MonthIndex> month_of_period(std::string_view period) {
  size_t split = period.find_first_of("-.");
  if (split == std::string_view::npos) return std::nullopt;
  auto month = ascii_number(period.substr(0, split));
  auto year = ascii_number(period.substr(split + 1));
  if (!month || !year || *month < 1 || *month > 12) return std::nullopt;
  return *year * 12 + *month - 1;
}

// The month of the date "dd.mm.yyyy" at the start of field `field` (counted from 1).
std::optional<MonthIndex> month_of_date_field(std::string_view line, int field) {
  size_t start = 0;
  for (int i = 1; i < field; ++i) {
    start = line.find('^', start);
    if (start == std::string_view::npos) return std::nullopt;
    ++start;
  }
  std::string_view date = line.substr(start, 10);
  if (date.size() != 10 || date[2] != '.' || date[5] != '.') return std::nullopt;
  auto month = ascii_number(date.substr(3, 2));
  auto year = ascii_number(date.substr(6, 4));
  if (!month || !year || *month < 1 || *month > 12) return std::nullopt;
  return *year * 12 + *month - 1;
}

std::string month_text(MonthIndex month) { return fmt::format("{:02}.{}", month % 12 + 1, month / 12); }

uint64_t line_hash(std::string_view line) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a, then mixed
  for (char c : line) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return hash;
}

bool is_candidate(const std::filesystem::path& file_name) { return io::is_candidate_name(io::path_text_lossy(file_name)); }

}  // namespace

std::vector<std::string> months_of_another_period(const formats::ExportKind& kind, std::string_view period,
                                                  const std::vector<std::string_view>& lines) {
  auto named = month_of_period(period);
  if (!named || lines.empty()) return {};
  const bool ranges = &kind == &formats::css_egecko_fehlzeiten::KIND;
  const int second_field = ranges ? 4 : 5;
  std::set<MonthIndex> months;
  for (std::string_view line : lines) {
    auto first = month_of_date_field(line, 3);
    auto second = month_of_date_field(line, second_field);
    if (!first || !second) return {};  // dates in other digits: not judged
    bool of_the_period = ranges ? *first <= *named && *named <= *second : *first == *named || *second == *named;
    if (of_the_period) return {};
    months.insert({*first, *second});
  }
  std::vector<std::string> texts;
  for (MonthIndex month : months) texts.push_back(month_text(month));
  return texts;
}

ExportContents check_export_contents() {
  ExportContents found;
  std::vector<io::WalkEvent> candidates = io::walk(".", is_candidate);
  for (const formats::ExportKind* kind : formats::EXPORT_KINDS) {
    // Per summary (client and period): each line's hash and the exports it stands in, in walk order.
    std::map<formats::ClientPeriod, std::unordered_map<uint64_t, std::vector<uint32_t>>> summaries;
    std::vector<const formats::ConversionReport::PathText*> taken;
    for (const io::WalkEvent& candidate : candidates) {
      if (candidate.error || !kind->name_fits(io::path_text_lossy(std::filesystem::path(candidate.path).filename()))) {
        continue;
      }
      util::Arena arena;
      auto parsed = kind->parse(candidate.path, arena);
      if (!parsed) continue;  // not taken, and listed so
      auto index = static_cast<uint32_t>(taken.size());
      taken.push_back(&candidate.path);
      std::vector<std::string_view> lines;
      for (const formats::ParsedFile::Part& part : parsed->parts) {
        auto& hashes = summaries[{part.mandantennummer, parsed->abrechnungszeitraum}];
        formats::for_each_line(part.segment.bytes, [&](std::string_view line) {
          lines.push_back(line);
          std::vector<uint32_t>& files = hashes[line_hash(line)];
          if (files.empty() || files.back() != index) files.push_back(index);
          return true;
        });
      }
      auto months = months_of_another_period(*kind, parsed->abrechnungszeitraum, lines);
      if (!months.empty()) found.other_month.push_back({candidate.path, std::move(months)});
    }
    std::map<std::pair<uint32_t, uint32_t>, size_t> pairs;
    for (const auto& [summary, hashes] : summaries) {
      for (const auto& [hash, files] : hashes) {
        for (size_t a = 0; a < files.size(); ++a) {
          for (size_t b = a + 1; b < files.size(); ++b) ++pairs[{files[a], files[b]}];
        }
      }
    }
    for (const auto& [pair, lines] : pairs) found.shared.push_back({*taken[pair.first], *taken[pair.second], lines});
  }
  return found;
}

}  // namespace converter::end_screen
