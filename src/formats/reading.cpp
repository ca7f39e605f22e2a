// Reading: the walk for candidate files and the parsing of each into groups.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/converter.h"
#include "io/file.h"
#include "io/file_names.h"
#include "io/path_text.h"
#include "io/walk.h"
#include "log/log.h"
#include "util/waiting_work.h"

namespace converter::formats {
namespace fs = std::filesystem;
namespace {

// A file parsed ahead of its turn, and whether it met another program's hold.
struct Parsed {
  ParseResult result;
  bool held = false;
};

// A candidate's name (invalid UTF-8 shown as U+FFFD) is one the program reads.
bool is_candidate(const fs::path& file_name) { return io::is_candidate_name(io::path_text_lossy(file_name)); }

}  // namespace

Status GeckoConverter::read_files() {
  log::info("#### Reading files:");
  std::vector<io::WalkEvent> candidates;
  if (keep_listing_) {
    std::vector<io::PassedEntry> passed;
    candidates = io::walk(".", is_candidate, passed);
    for (io::PassedEntry& entry : passed) report_.passed.push_back({std::move(entry.path), entry.link});
  } else {
    candidates = io::walk(".", is_candidate);
  }

  int32_t candidates_read = 0;
  // Each file is parsed ahead of its turn, on whichever thread, never waiting for
  // another program's hold: one that met a hold is read again in its turn, where
  // the wait is the one a run that reads one file after the other would have.
  util::InOrder<std::optional<Parsed>> parsed_files(candidates.size(), kFilesAhead,
                                                    [&](size_t i) -> std::optional<Parsed> {
                                                      if (candidates[i].error) return std::nullopt;
                                                      io::NoWaitingForHolds no_waiting;
                                                      ParseResult result = kind_.parse(candidates[i].path, arena_);
                                                      return Parsed{std::move(result), no_waiting.met_a_hold()};
                                                    });
  for (io::WalkEvent& candidate : candidates) {
    std::optional<Parsed> parsed = parsed_files.take();
    log::Batch records;  // the file's, written together
    if (parsed && parsed->held) parsed->result = kind_.parse(candidate.path, arena_);
    if (candidate.error) {
      log::warn("    Error while walking {}, skipping it: {}", io::path_text_lossy(candidate.path),
                candidate.error->debug());
      if (keep_refusals_) {
        report_.refused.push_back({std::move(candidate.path), FormatError::Kind::IoError,
                                   std::move(candidate.error), true});
      }
      continue;
    }
    ++candidates_read;
    std::string name = io::path_text_lossy(fs::path(candidate.path).filename());
    log::info("Reading file {}", name);
    ParseResult& result = parsed->result;
    bool empty = result && std::all_of(result->parts.begin(), result->parts.end(),
                                       [](const ParsedFile::Part& part) { return part.segment.entries == 0; });
    Status added = add(std::move(result));
    if (added) {
      ++report_.files_taken;
      report_.files_empty += empty;
      if (keep_refusals_) {
        if (empty) report_.empty.push_back(candidate.path);
        report_.taken.push_back(std::move(candidate.path));
      }
      continue;
    }
    const FormatError& error = added.error();
    log::warn("{}", rejection_warning(error));
    if (!keep_refusals_) continue;
    if (is_name_refusal(error.kind())) {
      report_.name_refused.push_back(std::move(candidate.path));
    } else {
      report_.refused.push_back(
          {std::move(candidate.path), error.kind(), error.cause() ? std::optional(*error.cause()) : std::nullopt});
    }
  }
  log::info("Reading files finished; read a total of {} files", candidates_read);
  log_statistics();
  return {};
}

}  // namespace converter::formats
