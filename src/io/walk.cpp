#include "io/walk.h"

#include "io/directory.h"
#include "io/file_names.h"
#include "io/folder_listings.h"
#include "io/path_text.h"

namespace converter::io {
namespace {

// One folder on the way down, with its listing read whole: no folder stays open,
// so that the depth of a tree is no matter of open files.
struct Level {
  std::filesystem::path dir;
  std::vector<DirectoryEntry> entries;  // in listing order
  size_t next = 0;                      // the next entry
};

// One walk: the stack of folders on the way down and the events so far.
class Walker {
 public:
  Walker(bool (*keep)(const std::filesystem::path& name), std::vector<PassedEntry>* passed)
      : keep_(keep),
        passed_(passed),
        listings_([keep, passed](const DirectoryEntry& entry) {
          return !is_system_folder(entry) && (passed || wanted(entry, keep));
        }) {}

  std::vector<WalkEvent> run(const std::filesystem::path& root) {
    enter(root);
    while (!stack_.empty()) {
      Level& level = stack_.back();
      if (level.next == level.entries.size()) {
        stack_.pop_back();
        continue;
      }
      DirectoryEntry entry = std::move(level.entries[level.next++]);
      if (entry.name.empty()) {  // the listing broke off here
        events_.push_back({level.dir.native(), std::move(entry.error)});
        continue;
      }
      std::filesystem::path path = level.dir / entry.name;
      if (entry.error) {
        events_.push_back({path.native(), std::move(entry.error)});
      } else if (entry.type == EntryType::Directory) {
        enter(path);
      } else if (entry.type == EntryType::File && (!passed_ || keep_(std::filesystem::path(entry.name)))) {
        // (Without passed_ the listing held only the files kept.)
        events_.push_back({path.native(), std::nullopt});
      } else if (passed_) {
        passed_->push_back({path.native(), entry.type != EntryType::File});
      }
    }
    return std::move(events_);
  }

 private:
  // The entries that make an event or a descent; files the caller does not
  // want are left out as they come.
  static bool wanted(const DirectoryEntry& entry, bool (*keep)(const std::filesystem::path& name)) {
    return entry.error || entry.type == EntryType::Directory ||
           (entry.type == EntryType::File && keep(std::filesystem::path(entry.name)));
  }

  // A system's own folder (a recycle bin), or an entry of that name whose type
  // could not be read: left out of every listing, so never entered nor listed
  // ahead, nor passed over.
  static bool is_system_folder(const DirectoryEntry& entry) {
    return (entry.type == EntryType::Directory || entry.error) &&
           is_system_folder_name(path_text_lossy(std::filesystem::path(entry.name)));
  }

  void enter(const std::filesystem::path& dir) {
    FolderListing listing = listings_.take(dir);
    if (listing.open_error) {
      events_.push_back({dir.native(), std::move(listing.open_error)});
      return;
    }
    stack_.push_back({dir, std::move(listing.entries), 0});
  }

  bool (*keep_)(const std::filesystem::path& name);
  std::vector<PassedEntry>* passed_;  // null where nobody asks
  FolderListings listings_;
  std::vector<Level> stack_;
  std::vector<WalkEvent> events_;
};

}  // namespace

std::vector<WalkEvent> walk(const std::filesystem::path& root, bool (*keep)(const std::filesystem::path& name)) {
  return Walker(keep, nullptr).run(root);
}

std::vector<WalkEvent> walk(const std::filesystem::path& root, bool (*keep)(const std::filesystem::path& name),
                            std::vector<PassedEntry>& passed) {
  return Walker(keep, &passed).run(root);
}

}  // namespace converter::io
