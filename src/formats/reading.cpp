#include "formats/reading.h"

#include <cstdint>
#include <vector>

#include "io/path_text.h"
#include "io/walk.h"
#include "log/log.h"
#include "util/parallel_in_order.h"

namespace converter::formats {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kAcceptedEnding = ".txt";
constexpr std::string_view kExcludedWord = "Zusammenfassung";

bool is_candidate(const fs::path& file_name) {
  std::string name = io::path_text_lossy(file_name);
  return name.ends_with(kAcceptedEnding) && name.find(kExcludedWord) == std::string::npos &&
         name != log::kLogFileName;
}

void report_walk_error(const fs::path& path, const io::IoError& error) {
  log::warn("    Error while walking {}, skipping it: {}", io::path_text_lossy(path), error.debug());
}

// The part of a file name after its last dot; none if the only dot is the first character.
std::optional<std::string> extension_of(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::optional<std::string> read_candidates(const std::function<ParseResult(const fs::path&)>& parse,
                                           const std::function<Status(ParseResult&&)>& add,
                                           ConversionReport& report) {
  log::info("#### Reading files:");
  std::vector<io::WalkEvent> events = io::walk(".", is_candidate);

  int32_t files = 0;
  std::optional<std::string> last_extension;
  util::parallel_in_order(
      events.size(),
      [&](size_t i) -> std::optional<ParseResult> {
        if (events[i].error) return std::nullopt;
        return parse(events[i].path);
      },
      [&](size_t i, std::optional<ParseResult>&& parsed) {
        io::WalkEvent& event = events[i];
        if (event.error) {
          report_walk_error(event.path, *event.error);
          report.refused.push_back({std::move(event.path), FormatError::Kind::IoError, std::move(event.error), true});
          return;
        }
        ++files;
        std::string name = io::path_text_lossy(fs::path(event.path).filename());
        log::info("Reading file {}", name);
        Status added = add(std::move(*parsed));
        if (added) {
          last_extension = extension_of(name);
        } else {
          const FormatError& error = added.error();
          log::warn("{}", rejection_warning(error));
          if (is_name_refusal(error.kind())) {
            report.name_refused.push_back(std::move(event.path));
          } else {
            report.refused.push_back(
                {std::move(event.path), error.kind(), error.cause() ? std::optional(*error.cause()) : std::nullopt});
          }
        }
      });
  log::info("Reading files finished; read a total of {} files", files);
  return last_extension;
}

}  // namespace converter::formats
