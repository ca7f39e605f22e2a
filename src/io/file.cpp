#include "io/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "io/utf8.h"

namespace converter::io {
namespace {

std::unexpected<IoError> os_error(int code) { return std::unexpected(IoError::from_os(code)); }

std::unexpected<IoError> last_os_error() { return os_error(errno); }

std::expected<void, IoError> sync_directory_of(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_os_error();
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory at all; the rename stands regardless.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return os_error(err);
  return {};
}

}  // namespace

std::expected<std::string, IoError> read_text_file(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO swapped in after the walk must not stall the run.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return last_os_error();
  std::string text;
  try {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      text.resize(static_cast<size_t>(st.st_size));
    }
    size_t used = 0;
    for (;;) {
      if (used == text.size()) text.resize(text.size() < 4096 ? 4096 : text.size() * 2);
      ssize_t n = ::read(fd, text.data() + used, text.size() - used);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        return os_error(err);
      }
      if (n == 0) break;
      used += static_cast<size_t>(n);
    }
    text.resize(used);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return os_error(ENOMEM);
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return std::unexpected(IoError::invalid_utf8());
  return text;
}

void reserve_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int placeholder = ::open("/dev/null", O_RDONLY);  // the lowest free descriptor: fd
      if (placeholder != fd && placeholder >= 0) ::close(placeholder);
    }
  }
}

std::expected<void, IoError> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (n == 0) return std::unexpected(IoError::write_zero());
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::expected<AtomicFile, IoError> AtomicFile::create(std::filesystem::path final_path) {
  std::filesystem::path temp_path = final_path;
  temp_path += ".tmp";
  // A leftover of an interrupted run; a directory of that name stays and makes
  // the exclusive creation below fail.
  if (::unlink(temp_path.c_str()) != 0 && errno != ENOENT && errno != EISDIR &&
      errno != EPERM) {
    return last_os_error();
  }
  int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return last_os_error();
  return AtomicFile(std::move(final_path), std::move(temp_path), fd);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : final_path_(std::move(other.final_path_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(other.fd_),
      done_(other.done_) {
  other.fd_ = -1;
  other.done_ = true;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!done_) ::unlink(temp_path_.c_str());
  done_ = true;
}

std::expected<void, IoError> AtomicFile::write(std::string_view data) {
  auto written = write_all(fd_, data);
  if (!written) discard();
  return written;
}

std::expected<void, IoError> AtomicFile::commit() {
  if (::fsync(fd_) != 0) {
    int err = errno;
    discard();
    return os_error(err);
  }
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 && errno != EINTR) {
    int err = errno;
    discard();
    return os_error(err);
  }
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    int err = errno;
    discard();
    return os_error(err);
  }
  done_ = true;
  return sync_directory_of(final_path_);
}

}  // namespace converter::io
