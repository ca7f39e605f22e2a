// The folder lock on Windows: a hidden file that a second run waits for, that
// names its holder, and that is gone once let go; how a failed open of it is
// judged, for the NT statuses a file server gives; and when a lock file this
// user may not open stands for no run, for the holder texts it may hold.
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
                 kCannotDelete = static_cast<LONG>(0xC0000121), kSharing = static_cast<LONG>(0xC0000043),
                 kNameCollision = static_cast<LONG>(0xC0000035);
  using State = LockFileState;
  using Failure = LockOpenFailure;
  struct Case {
    DWORD error;
    LONG status;
    State state;
    bool created_new;  // the open made at once after the lock file had vanished, with CREATE_NEW
    Failure judged;
  };
  const Case cases[] = {
      {ERROR_SHARING_VIOLATION, kSharing, State::Present, false, Failure::Held},
      {ERROR_LOCK_VIOLATION, 0, State::Present, false, Failure::Held},
      {ERROR_SHARING_VIOLATION, kSharing, State::Absent, true, Failure::Held},  // the next run took it first
      // A scanner's, backup's or indexer's handle keeps a let-go lock file: wait,
      // never go on, also where the file is gone (or said to be) by the time it is looked at.
      {ERROR_ACCESS_DENIED, kDeletePending, State::Present, false, Failure::DeletePending},
      {ERROR_ACCESS_DENIED, kDeletePending, State::Absent, false, Failure::DeletePending},
      {ERROR_ACCESS_DENIED, kDeletePending, State::ReadOnly, false, Failure::DeletePending},
      {ERROR_ACCESS_DENIED, kDeletePending, State::Absent, true, Failure::DeletePending},
      // Another user's lock file, which this user may not delete: its holder text decides.
      {ERROR_ACCESS_DENIED, kAccessDenied, State::Present, false, Failure::Denied},
      {ERROR_ACCESS_DENIED, 0, State::Present, false, Failure::Denied},
      {ERROR_ACCESS_DENIED, kCannotDelete, State::Present, false, Failure::Denied},
      // The vanished file: refused by another user's lock file that went before
      // it was looked at (that run ended): open again at once, not "no lock".
      {ERROR_ACCESS_DENIED, kAccessDenied, State::Absent, false, Failure::Vanished},
      {ERROR_ACCESS_DENIED, 0, State::Absent, false, Failure::Vanished},
      // Opened again, creating a new file: one made there meanwhile (the next
      // run's) fails that, whatever a look at the file says, which a client's
      // cache may answer as it was a moment ago: waited for.
      {ERROR_FILE_EXISTS, kNameCollision, State::Absent, true, Failure::Held},
      {ERROR_FILE_EXISTS, kNameCollision, State::Present, true, Failure::Held},
      // The creation itself refused, with no file there: the folder takes no new
      // file from this user, whatever a look says. A lock file made read-only by
      // hand, which no run can hold.
      {ERROR_ACCESS_DENIED, kAccessDenied, State::Absent, true, Failure::NoLock},
      {ERROR_ACCESS_DENIED, kAccessDenied, State::Present, true, Failure::NoLock},
      {ERROR_ACCESS_DENIED, kAccessDenied, State::ReadOnly, false, Failure::NoLock},
      // The open itself says that nothing holds a file there.
      {ERROR_PATH_NOT_FOUND, 0, State::Absent, false, Failure::NoLock},
      {ERROR_WRITE_PROTECT, 0, State::Present, false, Failure::NoLock},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_lock_open_failure(c.error, c.status, c.state, c.created_new), c.judged)
        << c.error << " " << std::hex << c.status << " " << static_cast<int>(c.state) << " " << c.created_new;
  }
}

TEST(FolderLockTest, ALockFileThisUserMayNotOpenStandsForARunOnlyWhileItsHolderCouldStillRun) {
  const std::string now = "2027-01-03 10:42";
  struct Case {
    std::string text;  // the lock file's content as read; "-" for none (unreadable)
    bool stands_for_no_run;
  };
  const Case cases[] = {
      {"LOHN-03\nmmueller\n2027-01-03 10:40\n", false},  // a run of two minutes
      {"LOHN-03\nmmueller\n2027-01-02 10:42\n", false},  // 24 hours, the longest run
      {"LOHN-03\n\n2027-01-02 10:43\n", false},          // no user name
      {"LOHN-03\nmmueller\n2027-01-02 10:41\n", true},   // a minute longer: left behind
      {"LOHN-03\nmmueller\n2026-12-31 23:59\n", true},   // across a year's end
      {"LOHN-03\nmmueller\n2024-02-29 08:00\n", true},   // restored from an old backup
      {"LOHN-03\nmmueller\n2027-01-04 09:00\n", false},  // another PC's clock ahead
      {"LOHN-03\nmmueller\n", true},                     // not complete
      {"", true},                                        // not written (yet)
      {"-", true},                                       // not readable for this user
      {"LOHN-03\nmmueller\n10:40\n", true},              // no time this program writes
      {"LOHN-03\nmmueller\n2027-13-03 10:40\n", true},
      {"LOHN-03\nmmueller\n2027-01-03 1042\n", true},
  };
  for (const Case& c : cases) {
    std::optional<LockHolder> holder = c.text == "-" ? std::nullopt : LockHolder::from_text(c.text);
    EXPECT_EQ(stands_for_no_run(holder, now), c.stands_for_no_run) << c.text;
  }
  // Days are counted across months and leap years: 2028-02-29 exists, so
  // 2028-03-01 00:30 is less than a day after 2028-02-29 01:00.
  EXPECT_FALSE(stands_for_no_run(LockHolder{"PC", "u", "2028-02-29 01:00"}, "2028-03-01 00:30"));
  EXPECT_TRUE(stands_for_no_run(LockHolder{"PC", "u", "2028-02-28 01:00"}, "2028-03-01 00:30"));
}

}  // namespace
}  // namespace converter::io
