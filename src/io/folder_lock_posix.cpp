// The folder lock on POSIX systems: an exclusive flock on the folder itself,
// which the system lets go when the descriptor is closed or the process ends,
// however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "io/folder_lock.h"

namespace converter::io {

// The folder itself is locked: there is no file to name the holder in.
FolderLock FolderLock::acquire(const std::filesystem::path& folder, void (*on_wait)(),
                               void (*)(const LockHolder&)) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FolderLock();
  OwnedHandle handle(fd);
  int rc = ::flock(fd, LOCK_EX | LOCK_NB);
  if (rc != 0 && errno == EWOULDBLOCK) {
    on_wait();
    do {
      rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
  }
  if (rc != 0) return FolderLock();
  return FolderLock(std::move(handle));
}

}  // namespace converter::io
