// The two writers behind the log: the console copy and the buffered log file.
// Both are spdlog sinks that lay out a record with the log's pattern. A record
// they cannot write throws WriteFailure, which the logger hands to its error
// handler, report_write_failure.
//
// They are the program's own, not spdlog's file and console sinks, for the log's
// rules on writing: the log file is created (emptied) only by the first record
// and goes out through a buffer of exactly kBufferSize bytes, every record that
// fails to reach it is reported, and a console is written as characters
// (io::write_text). Records issued in a batch (begin_batch, end_batch: a file's
// records) are held back by both and written out together when it ends, one
// write each; a record of kBufferSize bytes or more is written at once, in
// pieces, never copied whole.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/common.h>
#include <spdlog/sinks/base_sink.h>

#include "io/file.h"
#include "io/io_error.h"

namespace converter::log {

// A record that could not be written, e.g. "writing failed, caused by Os { ... }".
class WriteFailure : public spdlog::spdlog_ex {
 public:
  explicit WriteFailure(const io::IoError& cause);
};

// The logger's error handler: writes the diagnostic for a failed write of the log
// (`what` of the failure) to standard error.
void report_write_failure(const std::string& what);

// A batch of records: from begin_batch() to the matching end_batch() (they
// nest) the sinks hold the records back; the flush that follows the outermost
// end (the logger's, see log::Batch) writes them out. No flush writes a sink's
// records out while a batch is open. For the one thread that issues records.
void begin_batch() noexcept;
// True where this ended the outermost batch.
bool end_batch() noexcept;

// Writes each record as one whole line to a stream (standard output), the
// records of a batch in one write when it ends. A write that fails is reported
// once for each record it held.
class ConsoleSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit ConsoleSink(io::NativeHandle stream);
  ~ConsoleSink() override;

 private:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;
  // Writes the records held back; reports each where that fails.
  void write_held();

  io::NativeHandle stream_;
  std::string held_;     // whole lines of a batch
  size_t held_count_ = 0;  // records in held_
};

// Appends records to a file that is created or truncated when the first record
// arrives, through a buffer of kBufferSize bytes. flush() writes the buffer out;
// it reports nothing, and what it could not write stays in the buffer.
class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  static constexpr size_t kBufferSize = 8192;

  explicit FileSink(std::filesystem::path path);
  ~FileSink() override;

  // The last error that kept a record out of the file, or left the buffer
  // unwritten at a flush; none while every record has reached the file or its buffer.
  std::optional<io::IoError> failure();

 private:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;
  // Opens the file if need be and appends text through the buffer.
  std::expected<void, io::IoError> append(std::string_view text);
  // Opens the file if need be and writes the buffer, then the pieces of a
  // large record, straight to the file.
  std::expected<void, io::IoError> write_large(std::string_view head, std::string_view message);
  // Writes the buffer out; what could not be written stays in it.
  std::expected<void, io::IoError> write_buffer();

  std::filesystem::path path_;
  io::OwnedHandle file_;
  std::string buffer_;
  std::optional<io::IoError> failure_;
};

}  // namespace converter::log
