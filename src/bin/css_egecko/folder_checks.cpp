#include "bin/css_egecko/folder_checks.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "formats/kinds.h"
#include "io/file_names.h"
#include "io/path_text.h"
#include "io/walk.h"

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
    if (written.contains(name) || !name.ends_with(io::kInputEnding)) continue;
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

}  // namespace converter::end_screen
