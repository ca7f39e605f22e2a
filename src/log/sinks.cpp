#include "log/sinks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "io/file.h"
#include "log/log.h"

namespace converter::log {
namespace {

void format_line(fmt::memory_buffer& line, const spdlog::details::log_msg& msg) {
  custom_format_simple(line, msg.time, std::string_view(msg.payload.data(), msg.payload.size()));
  line.push_back('\n');
}

}  // namespace

void write_diagnostic(std::string_view message, const io::IoError& cause) {
  std::string text = fmt::format(
      "[converter::log][ERRCODE::Write] {}, caused by {}\n"
      "    See the section \"When the log cannot be written\" in README.md\n",
      message, cause.debug());
  (void)io::write_all(STDERR_FILENO, text);  // nowhere left to report a failure
}

void ConsoleSink::log(const spdlog::details::log_msg& msg) {
  fmt::memory_buffer line;
  format_line(line, msg);
  auto written = io::write_all(fd_, std::string_view(line.data(), line.size()));
  if (!written) write_diagnostic("writing failed", written.error());
}

FileSink::~FileSink() {
  std::lock_guard lock(mutex_);
  write_buffer(nullptr);
  if (fd_ >= 0) ::close(fd_);
}

void FileSink::log(const spdlog::details::log_msg& msg) {
  fmt::memory_buffer line;
  format_line(line, msg);
  std::string_view text(line.data(), line.size());

  std::lock_guard lock(mutex_);
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      write_diagnostic("writing failed", io::IoError::from_os(errno));
      return;
    }
  }
  if (text.size() > kBufferSize - buffer_.size()) {
    io::IoError error = io::IoError::write_zero();
    if (!write_buffer(&error)) {
      write_diagnostic("writing failed", error);
      return;
    }
  }
  if (text.size() >= kBufferSize) {
    auto written = io::write_all(fd_, text);
    if (!written) write_diagnostic("writing failed", written.error());
    return;
  }
  buffer_.append(text);
}

void FileSink::flush() {
  std::lock_guard lock(mutex_);
  write_buffer(nullptr);  // errors of a flush are not reported
}

bool FileSink::write_buffer(io::IoError* error) {
  if (fd_ < 0 || buffer_.empty()) return true;
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = n < 0 ? io::IoError::from_os(errno) : io::IoError::write_zero();
      buffer_.erase(0, buffer_.size() - rest.size());
      return false;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  buffer_.clear();
  return true;
}

}  // namespace converter::log
