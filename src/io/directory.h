// Lists the entries of one directory, with each entry's type as the listing gives
// it: links are never followed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

#include "io/io_error.h"

namespace converter::io {

enum class EntryType {
  File,       // a regular file
  Directory,  // a directory that is not a link
  Other,      // a symbolic link, a Windows junction or mount point, a device, a FIFO, ...
};

// The type of an entry that a Windows listing describes by its attributes and,
// for a reparse point, its tag (WIN32_FIND_DATAW's dwFileAttributes and
// dwReserved0). Only a name surrogate (a symbolic link, a junction, a mount point)
// stands for another name and is Other; every other reparse point (a cloud file
// or folder of OneDrive or SharePoint, a deduplicated or compressed file) is the
// file or folder it shows. A reparse point without a tag is taken for a link.
// Plain values, so that the rule can be checked on every system: the constants
// are the SDK's (winnt.h), spelt out; directory_windows.cpp checks them.
constexpr EntryType windows_entry_type(uint32_t attributes, uint32_t reparse_tag) {
  constexpr uint32_t kAttributeDirectory = 0x10;
  constexpr uint32_t kAttributeDevice = 0x40;
  constexpr uint32_t kAttributeReparsePoint = 0x400;
  constexpr uint32_t kTagNameSurrogateBit = 0x20000000;
  if (attributes & kAttributeReparsePoint) {
    if (reparse_tag == 0 || (reparse_tag & kTagNameSurrogateBit)) return EntryType::Other;
  }
  if (attributes & kAttributeDirectory) return EntryType::Directory;
  if (attributes & kAttributeDevice) return EntryType::Other;
  return EntryType::File;
}

struct DirectoryEntry {
  std::filesystem::path::string_type name;  // the name alone, as the system spells it
  EntryType type = EntryType::Other;
  std::optional<IoError> error;  // the type could not be read; type is then Other
};

class DirectoryReader {
 public:
  static std::expected<DirectoryReader, IoError> open(const std::filesystem::path& dir);

  DirectoryReader(DirectoryReader&&) noexcept;
  DirectoryReader& operator=(DirectoryReader&&) = delete;
  ~DirectoryReader();

  // The next entry other than "." and "..", in the order the file system lists
  // them; none at the end.
  std::expected<std::optional<DirectoryEntry>, IoError> next();

 private:
  struct State;  // each system's own (directory_posix.cpp, directory_windows.cpp)
  explicit DirectoryReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace converter::io
