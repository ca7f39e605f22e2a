// Reading: the walk for candidate files and the parsing of each into groups.
#include <cstdint>
#include <vector>

#include "formats/converter.h"
#include "io/file_names.h"
#include "io/path_text.h"
#include "io/walk.h"
#include "log/log.h"
#include "util/parallel_in_order.h"

namespace converter::formats {
namespace fs = std::filesystem;
namespace {

// A candidate's name (invalid UTF-8 shown as U+FFFD) is one the program reads.
bool is_candidate(const fs::path& file_name) { return io::is_candidate_name(io::path_text_lossy(file_name)); }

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
        if (added) return;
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
