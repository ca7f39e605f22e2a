// Directory listing on Windows, with FindFirstFileExW. Each entry's type comes
// from its attributes and reparse tag (windows_entry_type).
#include <windows.h>

#include <memory>
#include <string>

#include "io/directory.h"
#include "io/windows_path.h"

namespace converter::io {
namespace {

struct Search {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = true;  // data holds an entry not yet handed out
};

}  // namespace

std::expected<DirectoryReader, IoError> DirectoryReader::open(const std::filesystem::path& dir) {
  auto search = std::make_unique<Search>();
  std::wstring pattern = system_path(dir);
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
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
    return DirectoryEntry{std::move(name), windows_entry_type(search->data.dwFileAttributes, search->data.dwReserved0), std::nullopt};
  }
}

}  // namespace converter::io
