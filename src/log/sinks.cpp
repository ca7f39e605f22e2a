#include "log/sinks.h"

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
  (void)io::write_text(io::standard_error(), text);  // nowhere left to report a failure
}

void ConsoleSink::log(const spdlog::details::log_msg& msg) {
  fmt::memory_buffer line;
  format_line(line, msg);
  auto written = io::write_text(stream_, std::string_view(line.data(), line.size()));
  if (!written) write_diagnostic("writing failed", written.error());
}

FileSink::~FileSink() {
  std::lock_guard lock(mutex_);
  write_buffer(nullptr);
  if (file_) io::close_handle(*file_);
}

void FileSink::log(const spdlog::details::log_msg& msg) {
  fmt::memory_buffer line;
  format_line(line, msg);
  std::string_view text(line.data(), line.size());

  std::lock_guard lock(mutex_);
  if (!file_) {
    auto opened = io::create_or_truncate(path_);
    if (!opened) {
      write_diagnostic("writing failed", opened.error());
      return;
    }
    file_ = *opened;
  }
  if (text.size() > kBufferSize - buffer_.size()) {
    io::IoError error = io::IoError::write_zero();
    if (!write_buffer(&error)) {
      write_diagnostic("writing failed", error);
      return;
    }
  }
  if (text.size() >= kBufferSize) {
    auto written = io::write_all(*file_, text);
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
  if (!file_ || buffer_.empty()) return true;
  size_t written = 0;
  auto result = io::write_all(*file_, buffer_, &written);
  buffer_.erase(0, written);
  if (!result && error) *error = std::move(result.error());
  return result.has_value();
}

}  // namespace converter::log
