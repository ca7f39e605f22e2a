// The folder lock on Windows: a hidden file held without sharing, which a second
// run waits for and which is gone once let go.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "io/folder_lock.h"
#include "windows_temp_folder.h"

namespace converter::io {
namespace {

namespace fs = std::filesystem;

std::atomic<int> g_waits{0};
void count_wait() { ++g_waits; }

TEST(FolderLockTest, HeldItIsAHiddenFileInTheFolderAndLetGoItIsGone) {
  TempFolder dir;
  const fs::path lock_file = dir.path() / std::string(kLockFileName);
  {
    FolderLock lock = FolderLock::acquire(dir.path(), count_wait);
    ASSERT_TRUE(lock.held());
    DWORD attributes = ::GetFileAttributesW(lock_file.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  }
  EXPECT_FALSE(fs::exists(lock_file));
}

TEST(FolderLockTest, ASecondRunWaitsUntilTheFirstLetsGo) {
  TempFolder dir;
  g_waits = 0;
  FolderLock first = FolderLock::acquire(dir.path(), count_wait);
  ASSERT_TRUE(first.held());
  std::atomic<bool> second_held{false};
  std::thread second([&] {
    FolderLock lock = FolderLock::acquire(dir.path(), count_wait);
    second_held = lock.held();
  });
  for (int i = 0; i < 100 && g_waits == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_waits, 1) << "the second run said it waits";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(second_held);
  first.release();
  second.join();
  EXPECT_TRUE(second_held);
  EXPECT_EQ(g_waits, 1) << "said once";
}

TEST(FolderLockTest, AFolderThatTakesNoLockFileIsNotLockedAndNotWaitedFor) {
  TempFolder dir;
  auto start = std::chrono::steady_clock::now();
  FolderLock lock = FolderLock::acquire(dir.path() / "missing", count_wait);
  EXPECT_FALSE(lock.held());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace converter::io
