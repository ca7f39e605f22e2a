// The file operations on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>

#include "io/file.h"
#include "io/file_names.h"
#include "io/platform.h"

namespace converter::io {
namespace {

std::unexpected<IoError> last_os_error() { return std::unexpected(IoError::last_os_error()); }

}  // namespace

namespace platform {

std::expected<OwnedHandle, IoError> open_for_reading(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO swapped in after the walk must not stall the run.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return last_os_error();
  return OwnedHandle(fd);
}

std::optional<uint64_t> regular_file_size(NativeHandle handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::expected<size_t, IoError> read_some(NativeHandle handle, char* data, size_t size) {
  for (;;) {
    ssize_t n = ::read(handle, data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return last_os_error();
  }
}

std::expected<size_t, IoError> write_some(NativeHandle handle, const char* data, size_t size) {
  for (;;) {
    ssize_t n = ::write(handle, data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return last_os_error();
  }
}

IoError out_of_memory() { return IoError::from_os(ENOMEM); }

bool held_only_online(const std::filesystem::path&) { return false; }  // no placeholders here

std::filesystem::path system_form(const std::filesystem::path& path) { return path; }

std::expected<OwnedHandle, IoError> create_new(const std::filesystem::path& path, bool& existed) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  existed = fd < 0 && errno == EEXIST;
  if (fd < 0) return last_os_error();
  return OwnedHandle(fd);
}

std::expected<void, IoError> write_pieces(NativeHandle handle, std::span<const std::string_view> pieces) {
  iovec vec[IOV_MAX < 1024 ? IOV_MAX : 1024];  // on the stack: 16 KB
  size_t used = 0;
  size_t next = 0;  // the first piece not yet in vec
  while (next < pieces.size() || used > 0) {
    while (used < std::size(vec) && next < pieces.size()) {
      std::string_view piece = pieces[next++];
      if (!piece.empty()) vec[used++] = {const_cast<char*>(piece.data()), piece.size()};
    }
    if (used == 0) break;
    ssize_t n = ::writev(handle, vec, static_cast<int>(used));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_os_error();
    if (n == 0) return std::unexpected(IoError::write_zero());
    // Drop what was written; a piece written in part stays with its rest.
    auto written = static_cast<size_t>(n);
    size_t done = 0;
    while (done < used && written >= vec[done].iov_len) written -= vec[done++].iov_len;
    std::copy(vec + done, vec + used, vec);
    used -= done;
    if (used > 0) {
      vec[0].iov_base = static_cast<char*>(vec[0].iov_base) + written;
      vec[0].iov_len -= written;
    }
  }
  return {};
}

std::expected<void, IoError> sync(NativeHandle handle) {
  if (::fsync(handle) != 0) return last_os_error();
  return {};
}

std::expected<void, IoError> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_os_error();
  return {};
}

std::expected<void, IoError> remove(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_os_error();
  return {};
}

}  // namespace platform

bool OwnedHandle::close() {
  if (!open_) return true;
  open_ = false;
  // After EINTR the descriptor is closed all the same (Linux, the BSDs).
  return ::close(handle_) == 0 || errno == EINTR;
}

NativeHandle standard_output() { return STDOUT_FILENO; }
NativeHandle standard_error() { return STDERR_FILENO; }

void prepare_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int placeholder = ::open("/dev/null", O_RDONLY);  // the lowest free descriptor: fd
      if (placeholder != fd && placeholder >= 0) ::close(placeholder);
    }
  }
}

std::expected<void, IoError> write_text(NativeHandle stream, std::string_view text) { return write_all(stream, text); }

std::expected<OwnedHandle, IoError> create_or_truncate(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return last_os_error();
  return OwnedHandle(fd);
}

bool exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::expected<void, IoError> sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_os_error();
  OwnedHandle folder(fd);
  // Some file systems cannot sync a directory at all; the rename stands regardless.
  if (::fsync(folder.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return last_os_error();
  return {};
}

std::optional<uint64_t> free_space(const std::filesystem::path& dir) {
  struct statvfs space {};
  if (::statvfs(dir.c_str(), &space) != 0) return std::nullopt;
  return static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
}

}  // namespace converter::io
