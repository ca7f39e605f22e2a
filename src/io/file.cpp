#include "io/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "io/utf8.h"

namespace converter::io {
namespace {

std::unexpected<IoError> os_error(int code) { return std::unexpected(IoError::from_os(code)); }

std::unexpected<IoError> last_os_error() { return os_error(errno); }

// Reads until end of file into buffer from offset `used`, growing it as needed.
std::expected<size_t, IoError> read_rest(int fd, Buffer& buffer, size_t used) {
  for (;;) {
    if (used == buffer.size()) {
      // Full: a probe tells the end of file from a file that grew since fstat.
      char probe[16384];
      ssize_t n = ::read(fd, probe, sizeof probe);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(IoError::from_os(errno));
      if (n == 0) return used;
      Buffer larger(buffer.size() * 2 + sizeof probe);
      if (used) std::memcpy(larger.data(), buffer.data(), used);
      std::memcpy(larger.data() + used, probe, static_cast<size_t>(n));
      used += static_cast<size_t>(n);
      buffer = std::move(larger);
      continue;
    }
    ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(IoError::from_os(errno));
    if (n == 0) return used;
    used += static_cast<size_t>(n);
  }
}

}  // namespace

std::expected<void, IoError> sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_os_error();
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory at all; the rename stands regardless.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return os_error(err);
  return {};
}

void Buffer::shrink(size_t size) {
  if (size >= size_) return;
  Buffer smaller(size);
  if (size) std::memcpy(smaller.data(), data_.get(), size);
  *this = std::move(smaller);
}

std::expected<Buffer, IoError> read_text_file(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO swapped in after the walk must not stall the run.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return last_os_error();
  std::expected<size_t, IoError> used;
  Buffer buffer;
  try {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) buffer = Buffer(static_cast<size_t>(st.st_size));
    used = read_rest(fd, buffer, 0);
    if (used) buffer.shrink(*used);
  } catch (const std::bad_alloc&) {
    used = std::unexpected(IoError::from_os(ENOMEM));
  }
  ::close(fd);
  if (!used) return std::unexpected(std::move(used.error()));
  if (!is_valid_utf8(buffer.view())) return std::unexpected(IoError::invalid_utf8());
  return buffer;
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
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temp_path.c_str(), kFlags, 0666);
  if (fd < 0 && errno == EEXIST) {
    // A leftover of an interrupted run. A directory of that name stays, and the
    // second exclusive creation fails on it.
    ::unlink(temp_path.c_str());
    fd = ::open(temp_path.c_str(), kFlags, 0666);
  }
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

std::expected<void, IoError> AtomicFile::write(std::span<const std::string_view> pieces) {
  std::vector<iovec> vec;
  vec.reserve(std::min<size_t>(pieces.size(), IOV_MAX));
  size_t next = 0;  // the first piece not yet in vec
  auto fail = [&](IoError error) -> std::expected<void, IoError> {
    discard();
    return std::unexpected(std::move(error));
  };
  while (next < pieces.size() || !vec.empty()) {
    while (vec.size() < IOV_MAX && next < pieces.size()) {
      std::string_view piece = pieces[next++];
      if (!piece.empty()) vec.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    if (vec.empty()) break;
    ssize_t n = ::writev(fd_, vec.data(), static_cast<int>(vec.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(IoError::from_os(errno));
    if (n == 0) return fail(IoError::write_zero());
    // Drop what was written; a piece written in part stays with its rest.
    auto written = static_cast<size_t>(n);
    size_t done = 0;
    while (done < vec.size() && written >= vec[done].iov_len) written -= vec[done++].iov_len;
    vec.erase(vec.begin(), vec.begin() + static_cast<std::ptrdiff_t>(done));
    if (!vec.empty()) {
      vec[0].iov_base = static_cast<char*>(vec[0].iov_base) + written;
      vec[0].iov_len -= written;
    }
  }
  return {};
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
  return {};
}

}  // namespace converter::io
