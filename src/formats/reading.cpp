#include "formats/reading.h"

#include <cstdint>
#include <vector>

#include "formats/parallel.h"
#include "io/directory.h"
#include "io/utf8.h"
#include "log/log.h"

namespace converter::formats {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kAcceptedEnding = ".txt";
constexpr std::string_view kExcludedWord = "Zusammenfassung";

bool is_candidate_name(std::string_view name) {
  return name.ends_with(kAcceptedEnding) && name.find(kExcludedWord) == std::string_view::npos &&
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

void walk_dir(const fs::path& root, const std::function<void(const fs::path&)>& on_candidate,
              const std::function<void(const fs::path&, const io::IoError&)>& on_error) {
  struct Level {
    fs::path dir;
    io::DirectoryReader reader;
  };
  std::vector<Level> stack;
  auto enter = [&](const fs::path& dir) {
    auto reader = io::DirectoryReader::open(dir);
    if (!reader) {
      on_error(dir, reader.error());
      return;
    }
    stack.push_back({dir, std::move(*reader)});
  };

  enter(root);
  while (!stack.empty()) {
    Level& level = stack.back();
    auto entry = level.reader.next();
    if (!entry) {
      on_error(level.dir, entry.error());
      stack.pop_back();
      continue;
    }
    if (!*entry) {
      stack.pop_back();
      continue;
    }
    fs::path path = level.dir / (*entry)->name;
    if ((*entry)->error) {
      on_error(path, *(*entry)->error);
    } else if ((*entry)->type == io::EntryType::Directory) {
      enter(path);
    } else if ((*entry)->type == io::EntryType::File) {
      if (is_candidate_name(io::path_text_lossy(path.filename()))) on_candidate(path);
    }
  }
}

std::string rejection_warning(const FormatError& error) {
  constexpr std::string_view lead = "    Error while reading file, skipping it: ";
  using K = FormatError::Kind;
  switch (error.kind()) {
    case K::InvalidHeader: return fmt::format("{}Header is invalid \"{}\"", lead, error.text());
    case K::InvalidLine: return fmt::format("{}Line is invalid \"{}\"", lead, error.text());
    case K::InvalidFilename: return fmt::format("{}Filename is invalid \"{}\"", lead, error.text());
    case K::IoError: return fmt::format("{}{}", lead, error.cause()->debug());
    case K::SectionNotFound:
      return fmt::format("    Section {} not found: {}", error.text(), error.debug());
    default: return fmt::format("{}{}", lead, error.display());
  }
}

std::optional<std::string> read_candidates(const std::function<ParseResult(const fs::path&)>& parse,
                                           const std::function<Status(ParseResult&&)>& add) {
  log::info("#### Reading files:");
  // Plain strings: a path object of many components costs several times as much,
  // and a tree may hold hundreds of thousands of files.
  struct Event {
    fs::path::string_type path;
    std::optional<io::IoError> walk_error;
  };
  std::vector<Event> events;
  walk_dir(
      ".", [&](const fs::path& path) { events.push_back({path.native(), std::nullopt}); },
      [&](const fs::path& path, const io::IoError& error) { events.push_back({path.native(), error}); });

  int32_t files = 0;
  std::optional<std::string> last_extension;
  parallel_in_order<std::optional<ParseResult>>(
      events.size(),
      [&](size_t i) -> std::optional<ParseResult> {
        if (events[i].walk_error) return std::nullopt;
        return parse(events[i].path);
      },
      [&](size_t i, std::optional<ParseResult>&& parsed) {
        const Event& event = events[i];
        if (event.walk_error) {
          report_walk_error(event.path, *event.walk_error);
          return;
        }
        ++files;
        std::string name = io::path_text_lossy(fs::path(event.path).filename());
        log::info("Reading file {}", name);
        Status added = add(std::move(*parsed));
        if (added) {
          last_extension = extension_of(name);
        } else {
          log::warn("{}", rejection_warning(added.error()));
        }
      });
  log::info("Reading files finished; read a total of {} files", files);
  return last_extension;
}

}  // namespace converter::formats
