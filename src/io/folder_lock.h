// Keeps two runs of the program from working in one folder at the same time:
// the second waits until the first has ended. On Windows the lock is a file in
// the folder, so that the file server keeps runs apart in every session and on
// every PC that works in the folder; on POSIX systems it is a lock on the folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "io/file.h"
#include "io/file_names.h"

namespace converter::io {

class FolderLock {
 public:
  // Takes the lock on `folder`, calling on_wait() once first if another run holds
  // it and waiting until that run has ended (a run that was killed counts as
  // ended). If the folder offers no lock (on Windows: the lock file cannot be
  // made, as in a folder the user may only read), the lock is not held and the
  // run goes on unguarded, to fail where it would have.
  static FolderLock acquire(const std::filesystem::path& folder, void (*on_wait)());

  FolderLock(FolderLock&&) noexcept = default;
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock() { release(); }

  bool held() const { return handle_.is_open(); }
  // Lets the next run in; nothing if not held.
  void release() { handle_.close(); }

 private:
  FolderLock() = default;  // not held
  explicit FolderLock(OwnedHandle handle) : handle_(std::move(handle)) {}
  // POSIX: the folder, open and locked. Windows: the lock file, open.
  OwnedHandle handle_;
};

}  // namespace converter::io
