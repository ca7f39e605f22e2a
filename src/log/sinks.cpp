#include "log/sinks.h"

#include <atomic>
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

// Batches open: read by the sinks under their locks, on the background flush's thread too.
std::atomic<int> g_batches{0};
bool in_batch() { return g_batches.load(std::memory_order_acquire) > 0; }

// A record's line as the layout makes it: its head (time and blank) in `head`,
// and whether the whole line would take kBufferSize bytes or more (it is then
// written in pieces, the message never copied).
bool is_large(spdlog::formatter& layout, const spdlog::details::log_msg& msg, spdlog::memory_buf_t& head) {
  constexpr size_t kHeadMost = 32;  // "2024-03-05 15:07:09 " and room: most records need no look at it
  if (msg.payload.size() + kHeadMost < FileSink::kBufferSize) return false;
  spdlog::details::log_msg bare = msg;
  bare.payload = {};
  layout.format(bare, head);
  head.resize(head.size() - 1);  // the line end
  return head.size() + msg.payload.size() + 1 >= FileSink::kBufferSize;
}

std::string_view view(const spdlog::memory_buf_t& buffer) { return {buffer.data(), buffer.size()}; }

}  // namespace

void begin_batch() noexcept { g_batches.fetch_add(1, std::memory_order_acq_rel); }
bool end_batch() noexcept { return g_batches.fetch_sub(1, std::memory_order_acq_rel) == 1; }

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

ConsoleSink::~ConsoleSink() {
  std::lock_guard lock(mutex_);
  write_held();
}

void ConsoleSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;  // the head alone, for a large record
  if (is_large(*formatter_, msg, line)) {
    write_held();
    for (std::string_view piece : {view(line), std::string_view(msg.payload.data(), msg.payload.size()),
                                   std::string_view("\n")}) {
      if (auto written = io::write_text(stream_, piece); !written) throw WriteFailure(written.error());
    }
    return;
  }
  line.clear();
  formatter_->format(msg, line);
  if (in_batch()) {
    held_.append(line.data(), line.size());
    ++held_count_;
    return;
  }
  auto written = io::write_text(stream_, view(line));
  if (!written) throw WriteFailure(written.error());
}

void ConsoleSink::flush_() {
  if (!in_batch()) write_held();
}

void ConsoleSink::write_held() {
  if (held_count_ == 0) return;
  auto written = io::write_text(stream_, held_);
  const size_t records = held_count_;
  held_.clear();
  held_count_ = 0;
  if (!written) {
    const WriteFailure failure(written.error());
    for (size_t i = 0; i < records; ++i) report_write_failure(failure.what());
  }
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
  std::expected<void, io::IoError> appended;
  if (is_large(*formatter_, msg, line)) {
    appended = write_large(view(line), std::string_view(msg.payload.data(), msg.payload.size()));
  } else {
    line.clear();
    formatter_->format(msg, line);
    appended = append(view(line));
  }
  if (!appended) {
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

std::expected<void, io::IoError> FileSink::write_large(std::string_view head, std::string_view message) {
  if (auto opened = append({}); !opened) return opened;  // opens the file if need be
  if (auto written = write_buffer(); !written) return written;
  for (std::string_view piece : {head, message, std::string_view("\n")}) {
    if (auto written = io::write_all(file_.get(), piece); !written) return written;
  }
  return {};
}

std::optional<io::IoError> FileSink::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

void FileSink::flush_() {
  if (in_batch()) return;  // its records go out together when it ends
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
