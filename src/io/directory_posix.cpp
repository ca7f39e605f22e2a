// Directory listing on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "io/directory.h"

namespace converter::io {
namespace {

// Walks one directory through a DIR stream that open() stores in a State owned by the reader. Each
// next() moves that stream on, so a reader lists its directory once, from start to end. An entry's
// type comes from d_type or, where that is unknown, from fstatat and the mode. The end is an empty
// optional and a failed read an error, while a failed type query travels inside its entry, so the
// caller can go on listing.
EntryType type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::File;
  if (S_ISDIR(mode)) return EntryType::Directory;
  return EntryType::Other;
}

}  // namespace

struct DirectoryReader::State {
  explicit State(DIR* dir) : dir(dir) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { ::closedir(dir); }
  DIR* dir;
};

std::expected<DirectoryReader, IoError> DirectoryReader::open(const std::filesystem::path& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (!handle) return std::unexpected(IoError::last_os_error());
  return DirectoryReader(std::make_unique<State>(handle));
}

DirectoryReader::DirectoryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

std::expected<std::optional<DirectoryEntry>, IoError> DirectoryReader::next() {
  DIR* dir = state_->dir;
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end: only
    // a zero set before each call tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) return std::unexpected(IoError::last_os_error());
      return std::nullopt;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    DirectoryEntry result{entry->d_name, EntryType::Other, std::nullopt};
    switch (entry->d_type) {
      case DT_REG: result.type = EntryType::File; break;
      case DT_DIR: result.type = EntryType::Directory; break;
      case DT_UNKNOWN: {
        // The file system does not give types in its listing: ask without following links.
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          result.type = type_of_mode(st.st_mode);
        } else {
          result.error = IoError::last_os_error();
        }
        break;
      }
      default: break;
    }
    return result;
  }
}

}  // namespace converter::io
