// The program's log: every record goes, as one timestamped line, to log.txt in the
// working directory and to standard output. Records below info are dropped unformatted.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "io/file_names.h"
#include "io/io_error.h"

namespace converter::log {

// Why initialize_logger failed, with the operating-system error where there is one.
struct InitError {
  std::string message;
  std::optional<io::IoError> cause;
};

class FileSink;

// Keeps the started log; flushing it writes out the file buffer. Destroying it
// flushes too, so the file holds every record issued before, also on an early end.
class LogHandle {
 public:
  LogHandle(std::shared_ptr<spdlog::logger> logger, std::shared_ptr<FileSink> file)
      : logger_(std::move(logger)), file_(std::move(file)) {}
  LogHandle(LogHandle&&) noexcept = default;
  LogHandle& operator=(LogHandle&&) noexcept = default;
  ~LogHandle();

  void flush();
  // The last error that kept a record out of log.txt, the final flush included;
  // none if the file holds every record so far.
  std::optional<io::IoError> file_failure() const;

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<FileSink> file_;
};

// Installs the process-wide log at level info with its file and console writers and
// starts the flush every second. The file is opened only by the first record.
// May be called once per process.
std::expected<LogHandle, InitError> initialize_logger();

// A logger as initialize_logger installs one, writing to `sinks`: level info, no
// flush per record, and a record that a sink cannot write reported on standard
// error (report_write_failure).
std::shared_ptr<spdlog::logger> make_logger(std::vector<spdlog::sink_ptr> sinks);

// The installed logger, or null before initialize_logger has run.
spdlog::logger* active_logger();

// Holds back the records issued while it lives (the records of one file, of
// one summary), so that they reach log.txt and the console together when it
// ends, in one write to each: few writes for many records, and a process killed
// later still leaves every record of a batch that ended. Batches may nest; the
// outermost writes them out. For the one thread that issues records; never throws.
class Batch {
 public:
  Batch() noexcept;
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
};

namespace detail {
// Issues a record; a message that is one text alone ("{}") is taken as it
// stands, not formatted into a copy: a record may quote a line of any length.
template <typename... Args>
void issue(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args) {
  spdlog::logger* l = active_logger();
  if (!l || !l->should_log(level)) return;
  if constexpr (sizeof...(Args) == 1 && (std::is_convertible_v<const Args&, std::string_view> && ...)) {
    if (const fmt::string_view pattern = format; std::string_view(pattern.data(), pattern.size()) == "{}") {
      auto text = [](const auto& arg) { return std::string_view(arg); };
      std::string_view message = text(args...);
      l->log(level, spdlog::string_view_t(message.data(), message.size()));
      return;
    }
  }
  l->log(level, format, std::forward<Args>(args)...);
}
}  // namespace detail

template <typename... Args>
void info(fmt::format_string<Args...> format, Args&&... args) {
  detail::issue(spdlog::level::info, format, std::forward<Args>(args)...);
}

template <typename... Args>
void warn(fmt::format_string<Args...> format, Args&&... args) {
  detail::issue(spdlog::level::warn, format, std::forward<Args>(args)...);
}

}  // namespace converter::log
