#include "io/walk.h"

#include "io/directory.h"

namespace converter::io {
namespace {

// One folder on the way down. Only the deepest folder's listing is open: before
// the walk descends, the rest of a listing is read into `rest` and the folder
// closed, so that the depth of a tree is no matter of open files.
struct Level {
  std::filesystem::path dir;
  std::optional<DirectoryReader> reader;
  std::vector<DirectoryEntry> rest;  // read ahead, in listing order
  size_t next = 0;                   // the next entry of rest
};

}  // namespace

std::vector<WalkEvent> walk(const std::filesystem::path& root, bool (*keep)(const std::filesystem::path& name)) {
  std::vector<WalkEvent> events;
  std::vector<Level> stack;
  // The entries that make an event or a descent; files the caller does not want are left out as they come.
  auto wanted = [&](const DirectoryEntry& entry) {
    return entry.error || entry.type == EntryType::Directory ||
           (entry.type == EntryType::File && keep(std::filesystem::path(entry.name)));
  };
  // The next wanted entry of a level; none at its end. A listing error ends the level after its event.
  auto next_entry = [&](Level& level) -> std::optional<DirectoryEntry> {
    if (!level.reader) {
      if (level.next == level.rest.size()) return std::nullopt;
      return std::move(level.rest[level.next++]);
    }
    for (;;) {
      auto entry = level.reader->next();
      if (!entry) {
        events.push_back({level.dir.native(), std::move(entry.error())});
        return std::nullopt;
      }
      if (!*entry || wanted(**entry)) return std::move(*entry);
    }
  };
  // Reads the rest of a level's listing and closes it.
  auto read_ahead = [&](Level& level) {
    if (!level.reader) return;
    for (;;) {
      auto entry = level.reader->next();
      if (!entry) {
        // The error comes at its place: after the entries read before it.
        level.rest.push_back({{}, EntryType::Other, std::move(entry.error())});
        break;
      }
      if (!*entry) break;
      if (wanted(**entry)) level.rest.push_back(std::move(**entry));
    }
    level.reader.reset();
  };
  auto enter = [&](const std::filesystem::path& dir) {
    auto reader = DirectoryReader::open(dir);
    if (!reader) {
      events.push_back({dir.native(), std::move(reader.error())});
      return;
    }
    stack.push_back({dir, std::move(*reader), {}, 0});
  };

  enter(root);
  while (!stack.empty()) {
    auto entry = next_entry(stack.back());
    if (!entry) {
      stack.pop_back();
      continue;
    }
    const std::filesystem::path& dir = stack.back().dir;
    if (entry->name.empty()) {  // a listing error read ahead
      events.push_back({dir.native(), std::move(entry->error)});
      continue;
    }
    std::filesystem::path path = dir / entry->name;
    if (entry->error) {
      events.push_back({path.native(), std::move(entry->error)});
    } else if (entry->type == EntryType::Directory) {
      read_ahead(stack.back());
      enter(path);
    } else {
      events.push_back({path.native(), std::nullopt});
    }
  }
  return events;
}

}  // namespace converter::io
