// Directory listing on Windows, with FindFirstFileExW. Each entry's type comes
// from its attributes and reparse tag (windows_entry_type).
#include <windows.h>

#include <memory>
#include <string>

#include "io/directory.h"
#include "io/windows_path.h"

namespace converter::io {

// The rule's spelt-out constants are the SDK's.
static_assert(windows_entry_type(FILE_ATTRIBUTE_DIRECTORY, 0) == EntryType::Directory);
static_assert(windows_entry_type(FILE_ATTRIBUTE_DEVICE, 0) == EntryType::Other);
static_assert(windows_entry_type(FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK) == EntryType::Other);
static_assert(windows_entry_type(FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_DEDUP) == EntryType::File);
// Of the two tags only the symlink's is a name surrogate, an entry that stands for another path;
// the asserts above expect Other for it and File for the dedup tag.
static_assert(IsReparseTagNameSurrogate(IO_REPARSE_TAG_SYMLINK) && !IsReparseTagNameSurrogate(IO_REPARSE_TAG_DEDUP));

struct DirectoryReader::State {
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // The handle stays invalid when the search failed or matched nothing; there is then nothing to
    // close.
    if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = true;  // data holds an entry not yet handed out
};

std::expected<DirectoryReader, IoError> DirectoryReader::open(const std::filesystem::path& dir) {
  // The State exists before the search because FindFirstFileExW already delivers the first entry,
  // straight into data; pending starts true so that next() hands it out before it fetches another.
  auto search = std::make_unique<State>();
  std::wstring pattern = system_path(dir);
  // A folder "data" gives "data\*"; a root such as "C:\" already ends in its separator and gets
  // only the star.
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
  search->handle = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &search->data, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search->handle == INVALID_HANDLE_VALUE) {
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) return std::unexpected(IoError::last_os_error());
    search->pending = false;  // nothing at all, not even "."
  }
  return DirectoryReader(std::move(search));
}

DirectoryReader::DirectoryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

std::expected<std::optional<DirectoryEntry>, IoError> DirectoryReader::next() {
  State* search = state_.get();
  for (;;) {
    if (!search->pending) {
      if (search->handle == INVALID_HANDLE_VALUE) return std::nullopt;
      if (!::FindNextFileW(search->handle, &search->data)) {
        if (::GetLastError() == ERROR_NO_MORE_FILES) return std::nullopt;
        return std::unexpected(IoError::last_os_error());
      }
    }
    // Cleared before the test for "." and "..", so that continue fetches the next entry instead of
    // meeting the same one forever.
    search->pending = false;
    std::wstring name = search->data.cFileName;
    if (name == L"." || name == L"..") continue;
    // dwReserved0 holds the reparse tag only if the attributes include
    // FILE_ATTRIBUTE_REPARSE_POINT, so the two are passed together.
    return DirectoryEntry{std::move(name), windows_entry_type(search->data.dwFileAttributes, search->data.dwReserved0), std::nullopt};
  }
}

}  // namespace converter::io
