#include "io/walk.h"

#include "io/directory.h"

namespace converter::io {

std::vector<WalkEvent> walk(const std::filesystem::path& root, bool (*keep)(const std::filesystem::path& name)) {
  std::vector<WalkEvent> events;
  struct Level {
    std::filesystem::path dir;
    DirectoryReader reader;
  };
  std::vector<Level> stack;
  auto enter = [&](const std::filesystem::path& dir) {
    auto reader = DirectoryReader::open(dir);
    if (!reader) {
      events.push_back({dir.native(), std::move(reader.error())});
      return;
    }
    stack.push_back({dir, std::move(*reader)});
  };

  enter(root);
  while (!stack.empty()) {
    Level& level = stack.back();
    auto entry = level.reader.next();
    if (!entry) {
      events.push_back({level.dir.native(), std::move(entry.error())});
      stack.pop_back();
      continue;
    }
    if (!*entry) {
      stack.pop_back();
      continue;
    }
    std::filesystem::path path = level.dir / (*entry)->name;
    if ((*entry)->error) {
      events.push_back({path.native(), std::move((*entry)->error)});
    } else if ((*entry)->type == EntryType::Directory) {
      enter(path);
    } else if ((*entry)->type == EntryType::File) {
      if (keep(path.filename())) events.push_back({path.native(), std::nullopt});
    }
  }
  return events;
}

}  // namespace converter::io
