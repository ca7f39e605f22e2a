// The folder lock on Windows: a hidden file in the folder, opened without
// sharing and deleted when it is closed. The file system (on a share, the file
// server) refuses a second open with a sharing violation, whichever session,
// terminal server or PC it comes from; the system closes the handle of a run
// that was killed, and the file goes with it. Only who may make files in the
// folder can hold the lock, and that is who could spoil its summaries.
#include <windows.h>

#include <string>

#include "io/folder_lock.h"
#include "io/windows_path.h"

namespace converter::io {
namespace {

// A run that holds the lock is asked again this often.
constexpr DWORD kPollMs = 200;
// A lock file whose deletion is pending (the last run closed it while a scanner
// still looked at it) denies access until it is gone: a moment, waited out for
// at most this long. A lock file that denies access for longer (made read-only
// by hand) is no lock.
constexpr DWORD kMaxDeletePendingMs = 2000;

// True if `path` names something, or if the question is refused, as it is for
// a file whose deletion is pending.
bool present(const std::wstring& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = ::GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

}  // namespace

FolderLock FolderLock::acquire(const std::filesystem::path& folder, void (*on_wait)()) {
  const std::wstring path = system_path(folder / std::filesystem::path(std::string(kLockFileName)));
  bool told = false;
  DWORD denied_ms = 0;
  for (;;) {
    // DELETE is the access FILE_FLAG_DELETE_ON_CLOSE needs; no sharing at all.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return FolderLock(OwnedHandle(handle));
    DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
      if (!told) on_wait();
      told = true;
      ::Sleep(kPollMs);
      continue;
    }
    // Access denied to a lock file that is there: its deletion is pending. To
    // one that is not there: the folder takes no new file from this user.
    if (error == ERROR_ACCESS_DENIED && denied_ms < kMaxDeletePendingMs && present(path)) {
      ::Sleep(50);
      denied_ms += 50;
      continue;
    }
    return FolderLock();
  }
}

}  // namespace converter::io
