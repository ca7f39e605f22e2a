// The process-wide log, started once in this test program's own process.
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "log/log.h"
#include "test_support.h"

namespace converter::log {
namespace {

using converter::testing::read_file;
using converter::testing::TempDir;

TEST(LoggerTest, StartsOnceOpensLazilyAndFlushesEverySecond) {
  TempDir dir;
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);

  ::testing::internal::CaptureStdout();
  info("before the start: {}", 1);  // dropped
  auto handle = initialize_logger();
  ASSERT_TRUE(handle.has_value());
  EXPECT_FALSE(std::filesystem::exists("log.txt"));  // opened by the first record only

  info("Reading file {}", "a.txt");
  warn("    Found {} entries", 12);
  std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_file("log.txt"), "");  // still in the buffer
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(read_file("log.txt"), console);  // written out by the background flush
  ASSERT_EQ(console.size(), 2 * 20 + std::string("Reading file a.txt\n    Found 12 entries\n").size());
  EXPECT_EQ(console.substr(20, 19), "Reading file a.txt\n");

  auto second = initialize_logger();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message, "Logger initialization failed");
  EXPECT_FALSE(second.error().cause.has_value());

  ASSERT_EQ(::chdir("/"), 0);
}

}  // namespace
}  // namespace converter::log
