// The two writers behind the log: the console copy and the buffered log file.
// Neither throws; a failure becomes a diagnostic on standard error.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/sinks/sink.h>

#include "io/file.h"
#include "io/io_error.h"

namespace converter::log {

// Writes the diagnostic for a failed write of the log to standard error.
void write_diagnostic(std::string_view message, const io::IoError& cause);

// Writes each record as one whole line to a stream (standard output).
class ConsoleSink final : public spdlog::sinks::sink {
 public:
  explicit ConsoleSink(io::NativeHandle stream) : stream_(stream) {}
  void log(const spdlog::details::log_msg& msg) override;
  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  io::NativeHandle stream_;
};

// Appends records to a file that is created or truncated when the first record
// arrives, through a buffer of kBufferSize bytes. flush() writes the buffer out.
class FileSink final : public spdlog::sinks::sink {
 public:
  static constexpr size_t kBufferSize = 8192;

  explicit FileSink(std::filesystem::path path) : path_(std::move(path)) { buffer_.reserve(kBufferSize); }
  ~FileSink() override;
  void log(const spdlog::details::log_msg& msg) override;
  void flush() override;
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  // Writes the buffer out; what could not be written stays in it.
  bool write_buffer(io::IoError* error);

  std::mutex mutex_;
  std::filesystem::path path_;
  std::optional<io::NativeHandle> file_;
  std::string buffer_;
};

}  // namespace converter::log
