// Reading: the walk for candidate files and the parsing of each into groups.
#include <cstdint>
#include <vector>

#include "formats/converter.h"
#include "io/path_text.h"
#include "io/walk.h"
#include "log/log.h"
#include "util/parallel_in_order.h"

namespace converter::formats {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kAcceptedEnding = ".txt";
constexpr std::string_view kExcludedWord = "Zusammenfassung";

// A candidate's name (invalid UTF-8 shown as U+FFFD) ends with ".txt", does not
// contain "Zusammenfassung" and is not the log file.
bool is_candidate(const fs::path& file_name) {
  std::string name = io::path_text_lossy(file_name);
  return name.ends_with(kAcceptedEnding) && name.find(kExcludedWord) == std::string::npos &&
         name != log::kLogFileName;
}

// The part of a file name after its last dot; none if the only dot is the first character.
std::optional<std::string> extension_of(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Files differ a thousandfold in size: a long way ahead keeps a worker on a run
// of large files from holding up the others.
constexpr util::Pace kFilesAhead{.longest_run = 16, .runs_ahead = 32};

}  // namespace

Status GeckoConverter::read_files() {
  log::info("#### Reading files:");
  std::vector<io::WalkEvent> candidates = io::walk(".", is_candidate);

  int32_t candidates_read = 0;
  util::parallel_in_order(
      candidates.size(),
      [&](size_t i) -> std::optional<ParseResult> {
        if (candidates[i].error) return std::nullopt;
        return kind_.parse(candidates[i].path, arena_);
      },
      [&](size_t i, std::optional<ParseResult>&& parsed) {
        io::WalkEvent& candidate = candidates[i];
        if (candidate.error) {
          log::warn("    Error while walking {}, skipping it: {}", io::path_text_lossy(candidate.path),
                    candidate.error->debug());
          if (keep_refusals_) {
            report_.refused.push_back({std::move(candidate.path), FormatError::Kind::IoError,
                                       std::move(candidate.error), true});
          }
          return;
        }
        ++candidates_read;
        std::string name = io::path_text_lossy(fs::path(candidate.path).filename());
        log::info("Reading file {}", name);
        Status added = add(std::move(*parsed));
        if (added) {
          file_extension_ = extension_of(name);
          return;
        }
        const FormatError& error = added.error();
        log::warn("{}", rejection_warning(error));
        if (!keep_refusals_) return;
        if (is_name_refusal(error.kind())) {
          report_.name_refused.push_back(std::move(candidate.path));
        } else {
          report_.refused.push_back(
              {std::move(candidate.path), error.kind(), error.cause() ? std::optional(*error.cause()) : std::nullopt});
        }
      },
      kFilesAhead);
  log::info("Reading files finished; read a total of {} files", candidates_read);
  log_statistics();
  return {};
}

}  // namespace converter::formats
