#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>

#include "log/log.h"
#include "log/sinks.h"
#include "test_support.h"

namespace converter::log {
namespace {

using converter::testing::log_write_diagnostic;
using converter::testing::read_file;
using converter::testing::TempDir;
using converter::testing::write_file;

spdlog::details::log_msg record(std::string_view text) {
  return spdlog::details::log_msg("test", spdlog::level::info, text);
}

std::string stamp_of(std::chrono::system_clock::time_point time) {
  std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

TEST(RecordFormatTest, LocalTimeBlankAndMessage) {
  // Points in different seconds, to see that the stamp follows the record's time.
  auto first = std::chrono::system_clock::from_time_t(1709647629);  // 2024-03-05 14:07:09 UTC
  auto second = first + std::chrono::hours(30) + std::chrono::seconds(7);
  TempDir dir;
  std::string expected;
  {
    FileSink sink(dir / "log.txt");
    for (auto [time, text] : {std::pair{first, "Starting vanto CSS eGecko Lohn converter (version 0.6.0)"},
                              std::pair{second, "Reading file a.txt"}, std::pair{first, ""}}) {
      auto msg = record(text);
      msg.time = time;
      sink.log(msg);
      expected += stamp_of(time) + " " + text + "\n";
    }
  }
  EXPECT_EQ(read_file(dir / "log.txt"), expected);
}

TEST(FileSinkTest, OpensAndTruncatesOnlyWithTheFirstRecord) {
  TempDir dir;
  write_file(dir / "log.txt", "earlier run\n");
  FileSink sink(dir / "log.txt");
  sink.flush();
  EXPECT_EQ(read_file(dir / "log.txt"), "earlier run\n");  // nothing logged yet

  auto msg = record("first\nsecond line");
  sink.log(msg);
  EXPECT_EQ(read_file(dir / "log.txt"), "");  // buffered
  sink.flush();
  EXPECT_EQ(read_file(dir / "log.txt"), stamp_of(msg.time) + " first\nsecond line\n");
}

TEST(FileSinkTest, BuffersUpToItsSizeAndWritesLargeRecordsWhole) {
  TempDir dir;
  FileSink sink(dir / "log.txt");
  std::string expected;
  // Lines of 1000 bytes: eight fit into the buffer, the ninth sends them out.
  std::string message(1000 - 21, 'x');
  for (int i = 0; i < 8; ++i) {
    auto msg = record(message);
    sink.log(msg);
    expected += stamp_of(msg.time) + " " + message + "\n";
  }
  EXPECT_EQ(read_file(dir / "log.txt"), "");
  auto ninth = record(message);
  sink.log(ninth);
  EXPECT_EQ(read_file(dir / "log.txt"), expected);
  expected += stamp_of(ninth.time) + " " + message + "\n";

  std::string big(9000, 'b');
  auto large = record(big);
  sink.log(large);
  expected += stamp_of(large.time) + " " + big + "\n";
  EXPECT_EQ(read_file(dir / "log.txt"), expected);  // buffer first, then the large record
}

TEST(FileSinkTest, ReportsEachRecordThatCannotReachTheFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "log.txt");
  auto sink = std::make_shared<FileSink>(dir / "log.txt");
  auto logger = make_logger({sink});
  ::testing::internal::CaptureStderr();
  logger->info("one");
  logger->info("two");
  logger->flush();
  std::string diagnostic =
      log_write_diagnostic("Os { code: 21, kind: IsADirectory, message: \"Is a directory\" }");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), diagnostic + diagnostic);
  ASSERT_TRUE(sink->failure().has_value());
  EXPECT_EQ(sink->failure()->code(), 21);
}

TEST(FileSinkTest, RemembersABufferAFlushCouldNotWriteOutWithoutADiagnostic) {
  auto sink = std::make_shared<FileSink>("/dev/full");
  auto logger = make_logger({sink});
  ::testing::internal::CaptureStderr();
  logger->info("into the buffer");
  EXPECT_FALSE(sink->failure().has_value()) << "the record is in the buffer";
  logger->flush();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(sink->failure().has_value());
  EXPECT_EQ(sink->failure()->kind(), "StorageFull");
}

TEST(ConsoleSinkTest, WritesWholeLinesAndReportsABrokenPipe) {
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto sink = std::make_shared<ConsoleSink>(fds[1]);
  auto logger = make_logger({sink});
  auto msg = record("Reading file a.txt");
  sink->log(msg);
  char buffer[128] = {};
  ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), stamp_of(msg.time) + " Reading file a.txt\n");

  ::close(fds[0]);
  ::testing::internal::CaptureStderr();
  logger->info("lost");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            log_write_diagnostic("Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }"));
  ::close(fds[1]);
}

}  // namespace
}  // namespace converter::log

namespace converter::log {
namespace {

// What a pipe holds now, without waiting for more.
std::string drained(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  return out;
}

TEST(BatchTest, AFilesRecordsReachTheFileAndTheConsoleTogetherWhenItEnds) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  TempDir dir;
  auto console = std::make_shared<ConsoleSink>(fds[1]);
  auto file = std::make_shared<FileSink>(dir / "log.txt");
  auto logger = make_logger({console, file});
  std::string expected;
  auto issue = [&](std::string_view text) {
    auto msg = record(text);
    logger->log(msg.time, {}, spdlog::level::info, text);
    expected += stamp_of(msg.time) + " " + std::string(text) + "\n";
  };
  issue("#### Reading files:");  // outside a batch: the console at once, the file through its buffer
  EXPECT_EQ(drained(fds[0]), expected);
  const size_t before_batch = expected.size();
  begin_batch();
  issue("Reading file a.txt");
  begin_batch();  // batches nest
  issue("    Found 12 entries");
  EXPECT_FALSE(end_batch());
  logger->flush();  // the background flush, say: held back while the batch is open
  EXPECT_EQ(drained(fds[0]), "");
  EXPECT_EQ(read_file(dir / "log.txt"), "");
  EXPECT_TRUE(end_batch());
  logger->flush();
  EXPECT_EQ(drained(fds[0]), expected.substr(before_batch)) << "in one write";
  EXPECT_EQ(read_file(dir / "log.txt"), expected) << "what the buffer held, then the batch";
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(BatchTest, ALargeRecordIsWrittenAtOnceAfterWhatWasHeld) {
  TempDir dir;
  auto file = std::make_shared<FileSink>(dir / "log.txt");
  auto logger = make_logger({file});
  begin_batch();
  logger->info("Reading file a.txt");
  std::string line(3 * FileSink::kBufferSize, 'x');
  logger->info("{}", line);
  std::string log = read_file(dir / "log.txt");
  EXPECT_TRUE(end_batch());
  ASSERT_EQ(log.size(), 2 * 20 + std::string("Reading file a.txt\n").size() + line.size() + 1);
  EXPECT_EQ(log.substr(20, 19), "Reading file a.txt\n");
  EXPECT_EQ(log.substr(log.size() - line.size() - 1), line + "\n");
}

TEST(BatchTest, AConsoleThatCannotTakeABatchIsReportedForEachOfItsRecords) {
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  auto logger = make_logger({std::make_shared<ConsoleSink>(fds[1])});
  ::testing::internal::CaptureStderr();
  begin_batch();
  logger->info("Reading file a.txt");
  logger->info("    Found 12 entries");
  EXPECT_TRUE(end_batch());
  logger->flush();
  std::string diagnostic = log_write_diagnostic("Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), diagnostic + diagnostic);
  ::close(fds[1]);
}

}  // namespace
}  // namespace converter::log
