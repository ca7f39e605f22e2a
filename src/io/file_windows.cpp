// The file operations on Windows. Every path reaches the system in its
// extended-length form below the working folder (system_path), so that depth
// is no limit. An operation that another program blocks for a moment (a virus
// scanner, the search indexer or a sync client holding the file it just saw
// change) is tried again for a short while before its error counts.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "io/file.h"
#include "io/file_names.h"
#include "io/platform.h"
#include "io/windows_path.h"

namespace converter::io {
namespace {

std::unexpected<IoError> last_os_error() { return std::unexpected(IoError::last_os_error()); }

// ReadFile and WriteFile take a 32-bit count.
constexpr size_t kMaxTransfer = 1u << 30;

// Pieces smaller than this are gathered before they are written.
constexpr size_t kGatherSize = 1u << 20;

// How long one operation, and all of a run together, may wait for a file to be
// let go: long enough for a scanner or sync client, short enough that a file
// held for good costs a clerk seconds, not minutes.
constexpr DWORD kMaxWaitPerOperationMs = 2000;
constexpr long kMaxWaitPerRunMs = 10000;
constexpr DWORD kMaxPauseMs = 250;
std::atomic<long> g_wait_left_ms{kMaxWaitPerRunMs};

// True if `error` may be a brief hold by another program on `target`. Access is
// denied for good to a read-only file or a folder; a file whose deletion is
// pending denies even the question for its attributes, and is soon gone.
bool may_be_held(DWORD error, const std::wstring& target) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError() == ERROR_ACCESS_DENIED;
  return !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

// Takes up to `wanted` milliseconds from what the run may still wait; 0 when spent
// or when this thread does work ahead of its turn, which then notes the hold.
DWORD take_wait(DWORD wanted) {
  if (NoWaitingForHolds::on_this_thread) {
    NoWaitingForHolds::held_on_this_thread = true;
    return 0;
  }
  long left = g_wait_left_ms.load(std::memory_order_relaxed);
  long granted;
  do {
    granted = std::min<long>(left, static_cast<long>(wanted));
    if (granted <= 0) return 0;
  } while (!g_wait_left_ms.compare_exchange_weak(left, left - granted, std::memory_order_relaxed));
  return static_cast<DWORD>(granted);
}

// Calls attempt() (true on success, GetLastError() set otherwise) until it
// succeeds, fails for another reason than a hold on `target`, or the wait is
// spent. Returns the last attempt's result, with its GetLastError().
template <class Attempt>
bool retry_while_held(const std::wstring& target, Attempt attempt) {
  DWORD waited = 0;
  for (DWORD pause = 10;; pause = std::min(pause * 2, kMaxPauseMs)) {
    if (attempt()) return true;
    DWORD error = ::GetLastError();
    DWORD granted = 0;
    if (waited < kMaxWaitPerOperationMs && may_be_held(error, target)) {
      granted = take_wait(std::min(pause, kMaxWaitPerOperationMs - waited));
    }
    if (granted == 0) {
      ::SetLastError(error);
      return false;
    }
    ::Sleep(granted);
    waited += granted;
  }
}

// Opens with CreateFileW, waiting out brief holds; INVALID_HANDLE_VALUE on failure.
HANDLE open_file(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  retry_while_held(path, [&] {
    handle = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

bool delete_file(const std::wstring& path) {
  return retry_while_held(path, [&] { return ::DeleteFileW(path.c_str()) != 0; });
}

}  // namespace

bool recalled_on_access(uint32_t listed_attributes) {
  // winnt.h's values ("File Attribute Constants"); mingw-w64's headers lack them.
  constexpr uint32_t kRecallOnOpen = 0x00040000;        // FILE_ATTRIBUTE_RECALL_ON_OPEN
  constexpr uint32_t kRecallOnDataAccess = 0x00400000;  // FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
  return (listed_attributes & (kRecallOnOpen | kRecallOnDataAccess)) != 0;
}

namespace platform {

std::expected<OwnedHandle, IoError> open_for_reading(const std::filesystem::path& path) {
  HANDLE handle = open_file(system_path(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (handle == INVALID_HANDLE_VALUE) return last_os_error();
  return OwnedHandle(handle);
}

std::optional<uint64_t> regular_file_size(NativeHandle handle) {
  LARGE_INTEGER size;
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

std::expected<size_t, IoError> read_some(NativeHandle handle, char* data, size_t size) {
  DWORD n = 0;
  if (!::ReadFile(handle, data, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n, nullptr)) {
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the writing end closed: end of data
    return last_os_error();
  }
  return n;
}

std::expected<size_t, IoError> write_some(NativeHandle handle, const char* data, size_t size) {
  DWORD n = 0;
  if (!::WriteFile(handle, data, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n, nullptr)) {
    return last_os_error();
  }
  return n;
}

IoError out_of_memory() { return IoError::from_os(ERROR_NOT_ENOUGH_MEMORY); }

bool held_only_online(const std::filesystem::path& path) {
  // The listing's entry of the file itself, not GetFileAttributesW: that opens
  // nothing either, but FILE_ATTRIBUTE_RECALL_ON_OPEN appears only in a
  // listing, and outside one its bit means FILE_ATTRIBUTE_EA.
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(system_path(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;  // opening it tells what is wrong
  ::FindClose(search);
  return recalled_on_access(found.dwFileAttributes);
}

std::filesystem::path system_form(const std::filesystem::path& path) { return system_path(path); }

std::expected<OwnedHandle, IoError> create_new(const std::filesystem::path& path, bool& existed) {
  // CREATE_NEW never opens what is there, a link included.
  HANDLE handle = open_file(path.native(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
  DWORD error = ::GetLastError();
  existed = handle == INVALID_HANDLE_VALUE && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
  if (handle == INVALID_HANDLE_VALUE) return last_os_error();
  return OwnedHandle(handle);
}

std::expected<void, IoError> write_pieces(NativeHandle handle, std::span<const std::string_view> pieces) {
  std::string gathered;
  for (std::string_view piece : pieces) {
    if (gathered.size() + piece.size() > kGatherSize && !gathered.empty()) {
      if (auto put = write_all(handle, gathered); !put) return put;
      gathered.clear();
    }
    if (piece.size() >= kGatherSize) {
      if (auto put = write_all(handle, piece); !put) return put;
    } else {
      gathered.append(piece);
    }
  }
  if (!gathered.empty()) return write_all(handle, gathered);
  return {};
}

std::expected<void, IoError> sync(NativeHandle handle) {
  if (!::FlushFileBuffers(handle)) return last_os_error();
  return {};
}

std::expected<void, IoError> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  bool moved = retry_while_held(to.native(), [&] {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
  if (!moved) return last_os_error();
  return {};
}

std::expected<void, IoError> remove(const std::filesystem::path& path) {
  if (!delete_file(path.native()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) return last_os_error();
  return {};
}

}  // namespace platform

bool OwnedHandle::close() {
  if (!open_) return true;
  open_ = false;
  return ::CloseHandle(handle_) != 0;
}

std::expected<OwnedHandle, IoError> create_or_truncate(const std::filesystem::path& path) {
  std::wstring name = system_path(path);
  // CREATE_ALWAYS denies access to a hidden or system file unless it is asked
  // for with the same attributes; so asked, the file keeps them.
  DWORD attributes = ::GetFileAttributesW(name.c_str());
  DWORD kept = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  HANDLE handle = open_file(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_ALWAYS,
                            kept ? kept : FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return last_os_error();
  return OwnedHandle(handle);
}

bool exists(const std::filesystem::path& path) {
  // Opening for attributes alone follows a link, as the question means: a link
  // whose target is missing is nothing. Such an open is no use of the file, so
  // no program's sharing rules stand in its way.
  std::wstring name = system_path(path);
  HANDLE handle = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return true;
  }
  DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  // Anything else (access denied, a file being deleted): something is there.
  return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::expected<void, IoError> sync_directory(const std::filesystem::path&) { return {}; }

std::optional<uint64_t> free_space(const std::filesystem::path& dir) {
  ULARGE_INTEGER available;
  std::wstring folder = system_path(dir);
  if (!folder.ends_with(L'\\')) folder += L'\\';  // a folder, as the function asks
  if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

}  // namespace converter::io
