// Directory listing on Windows, with FindFirstFileExW. An entry with a reparse
// point (a symbolic link, a junction, a mount point) is never a file or directory
// to the walk, since it stands for another name.
#include <windows.h>

#include <memory>
#include <string>

#include "io/directory.h"

namespace converter::io {
namespace {

struct Search {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = true;  // data holds an entry not yet handed out
};

EntryType type_of(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryType::Other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryType::Other;
  return EntryType::File;
}

}  // namespace

std::expected<DirectoryReader, IoError> DirectoryReader::open(const std::filesystem::path& dir) {
  auto search = std::make_unique<Search>();
  std::wstring pattern = (dir / L"*").native();
  search->handle = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &search->data, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search->handle == INVALID_HANDLE_VALUE) {
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) return std::unexpected(IoError::last_os_error());
    search->pending = false;  // nothing at all, not even "."
  }
  return DirectoryReader(search.release());
}

DirectoryReader::DirectoryReader(DirectoryReader&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }

DirectoryReader::~DirectoryReader() {
  auto* search = static_cast<Search*>(state_);
  if (!search) return;
  if (search->handle != INVALID_HANDLE_VALUE) ::FindClose(search->handle);
  delete search;
}

std::expected<std::optional<DirectoryEntry>, IoError> DirectoryReader::next() {
  auto* search = static_cast<Search*>(state_);
  for (;;) {
    if (!search->pending) {
      if (search->handle == INVALID_HANDLE_VALUE) return std::nullopt;
      if (!::FindNextFileW(search->handle, &search->data)) {
        if (::GetLastError() == ERROR_NO_MORE_FILES) return std::nullopt;
        return std::unexpected(IoError::last_os_error());
      }
    }
    search->pending = false;
    std::wstring name = search->data.cFileName;
    if (name == L"." || name == L"..") continue;
    return DirectoryEntry{std::move(name), type_of(search->data.dwFileAttributes), std::nullopt};
  }
}

}  // namespace converter::io
