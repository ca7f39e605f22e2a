// The folder lock on Windows: a hidden file that a second run waits for, that
// names its holder, and that is gone once let go; and how a failed open of it
// is judged, for the NT statuses a file server gives.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "io/folder_lock.h"
#include "io/folder_lock_windows.h"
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

TEST(FolderLockTest, TheLockFileNamesItsHolderAndCanBeReadWhileHeld) {
  TempFolder dir;
  FolderLock lock = FolderLock::acquire(dir.path(), count_wait);
  ASSERT_TRUE(lock.held());
  HANDLE file = ::CreateFileW((dir.path() / std::string(kLockFileName)).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
  char buffer[512];
  DWORD read = 0;
  ASSERT_TRUE(::ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  ::CloseHandle(file);
  auto holder = LockHolder::from_text(std::string_view(buffer, read));
  ASSERT_TRUE(holder.has_value()) << std::string(buffer, read);
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(::GetComputerNameW(computer, &size));
  EXPECT_EQ(holder->computer.size(), size);
  EXPECT_FALSE(holder->user.empty());
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  ASSERT_EQ(holder->started.size(), 16u) << holder->started;
  EXPECT_EQ(holder->started.substr(0, 4), std::to_string(now.wYear)) << holder->started;
}

TEST(FolderLockTest, AFailedOpenOfTheLockFileIsJudgedByItsNtStatus) {
  constexpr LONG kAccessDenied = static_cast<LONG>(0xC0000022), kDeletePending = static_cast<LONG>(0xC0000056),
                 kCannotDelete = static_cast<LONG>(0xC0000121), kSharing = static_cast<LONG>(0xC0000043);
  struct Case {
    DWORD error;
    LONG status;
    LockFileState state;
    LockOpenFailure judged;
  };
  const Case cases[] = {
      {ERROR_SHARING_VIOLATION, kSharing, LockFileState::Present, LockOpenFailure::Held},
      {ERROR_LOCK_VIOLATION, 0, LockFileState::Present, LockOpenFailure::Held},
      // Another user's lock file, which this user may not delete: held, not none.
      {ERROR_ACCESS_DENIED, kAccessDenied, LockFileState::Present, LockOpenFailure::Held},
      {ERROR_ACCESS_DENIED, kDeletePending, LockFileState::Present, LockOpenFailure::DeletePending},
      {ERROR_ACCESS_DENIED, 0, LockFileState::Present, LockOpenFailure::DeletePending},
      {ERROR_ACCESS_DENIED, kCannotDelete, LockFileState::Present, LockOpenFailure::DeletePending},
      // A lock file made read-only by hand, or a folder that takes no new file.
      {ERROR_ACCESS_DENIED, kAccessDenied, LockFileState::ReadOnly, LockOpenFailure::NoLock},
      {ERROR_ACCESS_DENIED, kAccessDenied, LockFileState::Absent, LockOpenFailure::NoLock},
      {ERROR_PATH_NOT_FOUND, 0, LockFileState::Absent, LockOpenFailure::NoLock},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_lock_open_failure(c.error, c.status, c.state), c.judged)
        << c.error << " " << std::hex << c.status << " " << static_cast<int>(c.state);
  }
}

}  // namespace
}  // namespace converter::io
