#include "log/log.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "io/file.h"
#include "log/sinks.h"

namespace converter::log {
namespace {

std::atomic<spdlog::logger*> g_logger{nullptr};

std::unexpected<InitError> init_error(std::string message, std::optional<io::IoError> cause = {}) {
  return std::unexpected(InitError{std::move(message), std::move(cause)});
}

constexpr const char* kNotAccessible =
    "Log cannot be written, e.g. because the configured output directory is not accessible";

}  // namespace

spdlog::logger* active_logger() { return g_logger.load(std::memory_order_acquire); }

std::shared_ptr<spdlog::logger> make_logger(std::vector<spdlog::sink_ptr> sinks) {
  auto logger = std::make_shared<spdlog::logger>("vanto_converter_css_egecko", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::off);
  logger->set_error_handler(report_write_failure);
  return logger;
}

Batch::Batch() noexcept { begin_batch(); }

Batch::~Batch() {
  if (!end_batch()) return;
  try {
    if (spdlog::logger* logger = active_logger()) logger->flush();
  } catch (...) {
    // Memory for a diagnostic ran out: the records stay held until the next flush.
  }
}

LogHandle::~LogHandle() { flush(); }

void LogHandle::flush() {
  if (logger_) logger_->flush();
}

std::optional<io::IoError> LogHandle::file_failure() const { return file_ ? file_->failure() : std::nullopt; }

std::expected<LogHandle, InitError> initialize_logger() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return init_error("Logger initialization failed");

  const std::filesystem::path directory = ".";
  // The log directory is the working folder, which exists; what can fail is
  // looking at it (a folder the user may not search).
  std::error_code ec;
  auto status = std::filesystem::status(directory, ec);
  if (ec) return init_error(kNotAccessible, io::IoError::from_error_code(ec));
  if (!std::filesystem::is_directory(status)) {
    return init_error("Log file cannot be written because the specified path is not a directory");
  }

  auto file = std::make_shared<FileSink>(directory / io::kLogFileName);
  auto logger = make_logger({std::make_shared<ConsoleSink>(io::standard_output()), file});
  try {
    spdlog::register_logger(logger);
    spdlog::flush_every(std::chrono::seconds(1));
  } catch (const std::system_error& e) {
    return init_error(kNotAccessible, io::IoError::from_error_code(e.code()));
  } catch (const spdlog::spdlog_ex&) {
    return init_error("Logger initialization failed");
  }
  g_logger.store(logger.get(), std::memory_order_release);
  return LogHandle(std::move(logger), std::move(file));
}

}  // namespace converter::log
