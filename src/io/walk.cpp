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

// One walk: the stack of folders on the way down and the events so far.
class Walker {
 public:
  explicit Walker(bool (*keep)(const std::filesystem::path& name)) : keep_(keep) {}

  std::vector<WalkEvent> run(const std::filesystem::path& root) {
    enter(root);
    while (!stack_.empty()) {
      auto entry = next_entry(stack_.back());
      if (!entry) {
        stack_.pop_back();
        continue;
      }
      const std::filesystem::path& dir = stack_.back().dir;
      if (entry->name.empty()) {  // a listing error read ahead
        events_.push_back({dir.native(), std::move(entry->error)});
        continue;
      }
      std::filesystem::path path = dir / entry->name;
      if (entry->error) {
        events_.push_back({path.native(), std::move(entry->error)});
      } else if (entry->type == EntryType::Directory) {
        read_ahead(stack_.back());
        enter(path);
      } else {
        events_.push_back({path.native(), std::nullopt});
      }
    }
    return std::move(events_);
  }

 private:
  // The entries that make an event or a descent; files the caller does not
  // want are left out as they come.
  bool wanted(const DirectoryEntry& entry) const {
    return entry.error || entry.type == EntryType::Directory ||
           (entry.type == EntryType::File && keep_(std::filesystem::path(entry.name)));
  }

  // The next wanted entry of a level; none at its end. A listing error ends the
  // level after its event.
  std::optional<DirectoryEntry> next_entry(Level& level) {
    if (!level.reader) {
      if (level.next == level.rest.size()) return std::nullopt;
      return std::move(level.rest[level.next++]);
    }
    for (;;) {
      auto entry = level.reader->next();
      if (!entry) {
        events_.push_back({level.dir.native(), std::move(entry.error())});
        return std::nullopt;
      }
      if (!*entry || wanted(**entry)) return std::move(*entry);
    }
  }

  // Reads the rest of a level's listing and closes it.
  void read_ahead(Level& level) {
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
  }

  void enter(const std::filesystem::path& dir) {
    auto reader = DirectoryReader::open(dir);
    if (!reader) {
      events_.push_back({dir.native(), std::move(reader.error())});
      return;
    }
    stack_.push_back({dir, std::move(*reader), {}, 0});
  }

  bool (*keep_)(const std::filesystem::path& name);
  std::vector<Level> stack_;
  std::vector<WalkEvent> events_;
};

}  // namespace

std::vector<WalkEvent> walk(const std::filesystem::path& root, bool (*keep)(const std::filesystem::path& name)) {
  return Walker(keep).run(root);
}

}  // namespace converter::io
