#include "log/sinks.h"

#include <memory>

#include <fmt/format.h>
#include <spdlog/pattern_formatter.h>

namespace converter::log {
namespace {

// "2024-03-05 15:07:09 Reading file a.txt": local time, a blank, the message, LF
// also on Windows.
std::unique_ptr<spdlog::formatter> record_layout() {
  return std::make_unique<spdlog::pattern_formatter>("%Y-%m-%d %H:%M:%S %v", spdlog::pattern_time_type::local,
                                                     "\n");
}

}  // namespace

WriteFailure::WriteFailure(const io::IoError& cause)
    : spdlog::spdlog_ex(fmt::format("writing failed, caused by {}", cause.debug())) {}

void report_write_failure(const std::string& what) {
  std::string text = fmt::format(
      "[converter::log][ERRCODE::Write] {}\n"
      "    See \"log.txt konnte nicht geschrieben werden\" in IT-Hinweise.txt, which comes with the program\n",
      what);
  (void)io::write_text(io::standard_error(), text);  // nowhere left to report a failure
}

ConsoleSink::ConsoleSink(io::NativeHandle stream) : base_sink(record_layout()), stream_(stream) {}

void ConsoleSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  auto written = io::write_text(stream_, std::string_view(line.data(), line.size()));
  if (!written) throw WriteFailure(written.error());
}

FileSink::FileSink(std::filesystem::path path) : base_sink(record_layout()), path_(std::move(path)) {
  buffer_.reserve(kBufferSize);
}

FileSink::~FileSink() {
  std::lock_guard lock(mutex_);
  (void)write_buffer();
}

void FileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  if (auto appended = append(std::string_view(line.data(), line.size())); !appended) {
    failure_ = appended.error();
    throw WriteFailure(appended.error());
  }
}

std::expected<void, io::IoError> FileSink::append(std::string_view text) {
  if (!file_.is_open()) {
    auto opened = io::create_or_truncate(path_);
    if (!opened) return std::unexpected(std::move(opened.error()));
    file_ = std::move(*opened);
  }
  if (text.size() > kBufferSize - buffer_.size()) {
    if (auto written = write_buffer(); !written) return written;
  }
  if (text.size() >= kBufferSize) return io::write_all(file_.get(), text);
  buffer_.append(text);
  return {};
}

std::optional<io::IoError> FileSink::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

void FileSink::flush_() {
  if (auto written = write_buffer(); !written) failure_ = std::move(written.error());
}

std::expected<void, io::IoError> FileSink::write_buffer() {
  if (!file_.is_open() || buffer_.empty()) return {};
  size_t written = 0;
  auto result = io::write_all(file_.get(), buffer_, &written);
  buffer_.erase(0, written);
  return result;
}

}  // namespace converter::log
