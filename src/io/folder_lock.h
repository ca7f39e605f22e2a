// Keeps two runs of the program from working in one folder at the same time:
// the second waits until the first has ended, in any session of the machine; runs
// on two PCs that share a network folder do not see each other's locks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "io/file.h"

namespace converter::io {

class FolderLock {
 public:
  // Takes the lock on `folder`, calling on_wait() once first if another run holds
  // it and waiting until that run has ended (a run that was killed counts as
  // ended). If the system offers no lock for the folder, the lock is not held
  // and the run goes on unguarded.
  static FolderLock acquire(const std::filesystem::path& folder, void (*on_wait)());

  FolderLock(FolderLock&&) noexcept = default;
  FolderLock& operator=(FolderLock&&) = delete;
  // Lets the next run in.
  ~FolderLock();

  bool held() const { return handle_.is_open(); }

 private:
  FolderLock() = default;  // not held
  explicit FolderLock(OwnedHandle handle) : handle_(std::move(handle)) {}
  // POSIX: the folder, open and locked. Windows: a mutex owned by this thread.
  OwnedHandle handle_;
};

// Windows only (folder_lock_windows.cpp), named here for its tests:
// What names a folder for the lock: its final path, or without one its volume
// and file id ("id:..."), or at the last the full path as written.
std::wstring folder_identity(const std::filesystem::path& folder);
// The name of the lock's mutex for a folder identity; the same for every
// spelling of one path (case, "\\?\" forms, a closing backslash).
std::wstring folder_lock_name(std::wstring_view identity);

}  // namespace converter::io
