// The folder lock on Windows: a hidden file in the folder, opened with read
// sharing only and deleted when it is closed. The file system (on a share, the
// file server) refuses a second open for writing with a sharing violation,
// whichever session, terminal server or PC it comes from; the system closes the
// handle of a run that was killed, and the file goes with it. The holder writes
// its PC's and user's name and its start time into the file, where a waiting
// run reads them. Only who may make files in the folder can hold the lock, and
// that is who could spoil its summaries. A lock file this user may not open is
// waited for while its holder text names a run that could still be going on;
// one that names none (left by a file server that lost its holder, or restored
// from a backup) ends the wait after a while, and the run with it: the lock
// never lets a run go on beside another, nor waits for a run that is not there.
#include "io/folder_lock_windows.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "io/folder_lock.h"
#include "io/utf8.h"
#include "io/windows_path.h"

namespace converter::io {
namespace {

// A run that holds the lock is asked again this often.
constexpr DWORD kPollMs = 200;
// A lock file whose deletion is pending is mostly gone in a moment (a scanner
// looks at it as the last run lets go): asked again this often, and the
// waiting is told only once it has lasted this long.
constexpr DWORD kDeletePendingPollMs = 50;
constexpr ULONGLONG kDeletePendingQuietMs = 2000;

constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);

// The thread's last NT status, which tells the causes of an access denied
// apart; ntdll's RtlGetLastNtStatus, looked up since no import library has it.
LONG last_nt_status() {
  using GetStatus = LONG(NTAPI*)();
  static const auto get_status = reinterpret_cast<GetStatus>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
  return get_status ? get_status() : 0;
}

LockFileState state_of(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_READONLY) ? LockFileState::ReadOnly : LockFileState::Present;
  }
  DWORD error = ::GetLastError();
  // The question is refused for a file whose deletion is pending: it is there.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? LockFileState::Absent
                                                                        : LockFileState::Present;
}

std::string utf8_of(const wchar_t* text) {
  return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

// The local time now, as the holder text writes it: "2027-01-01 10:42".
std::string local_minute() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
  return text;
}

// Minutes since 1970-01-01 00:00 of a time "YYYY-MM-DD HH:MM"; none if it is not one.
std::optional<int64_t> minutes_of(std::string_view text) {
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return std::nullopt;
  auto number = [&](size_t at, size_t digits) -> std::optional<int64_t> {
    int64_t value = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  auto year = number(0, 4), month = number(5, 2), day = number(8, 2), hour = number(11, 2), minute = number(14, 2);
  if (!year || !month || !day || !hour || !minute || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 ||
      *minute > 59) {
    return std::nullopt;
  }
  // Days from the civil date (Howard Hinnant's days_from_civil).
  const int64_t y = *year - (*month <= 2);
  const int64_t era = y / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t day_of_year = (153 * (*month + (*month > 2 ? -3 : 9)) + 2) / 5 + *day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const int64_t days = era * 146097 + day_of_era - 719468;
  return (days * 24 + *hour) * 60 + *minute;
}

// This run, as the lock file names it.
std::string holder_text() {
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD computer_size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(computer, &computer_size)) computer[0] = 0;
  wchar_t user[257] = {};
  DWORD user_size = 257;
  if (!::GetUserNameW(user, &user_size)) user[0] = 0;
  LockHolder holder{utf8_of(computer), utf8_of(user), local_minute()};
  if (holder.computer.empty()) holder.computer = "?";
  return holder.text();
}

void write_holder(HANDLE handle) {
  std::string text = holder_text();
  DWORD written = 0;
  // A lock file left by a server that lost the holder's open may hold an older text.
  if (::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) ::SetEndOfFile(handle);
}

// The holder as the lock file names it; none while it cannot be read or is
// not yet written. Read with every sharing, so that the holder is not hindered.
std::optional<LockHolder> read_holder(const std::wstring& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  char buffer[2048];
  DWORD read = 0;
  BOOL ok = ::ReadFile(handle, buffer, sizeof buffer, &read, nullptr);
  ::CloseHandle(handle);
  if (!ok) return std::nullopt;
  return LockHolder::from_text(std::string_view(buffer, read));
}

}  // namespace

LockOpenFailure judge_lock_open_failure(DWORD error, LONG nt_status, LockFileState state, bool created_new) {
  // ERROR_FILE_EXISTS comes from a creation of a new file only: one was made
  // there since the file was missed, the next run's.
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_FILE_EXISTS) {
    return LockOpenFailure::Held;
  }
  if (error != ERROR_ACCESS_DENIED) return LockOpenFailure::NoLock;
  if (nt_status == kStatusDeletePending) return LockOpenFailure::DeletePending;
  if (created_new) return LockOpenFailure::NoLock;  // no file there, and none may be made
  switch (state) {
    case LockFileState::Present:
      return LockOpenFailure::Denied;
    case LockFileState::ReadOnly:
      return LockOpenFailure::NoLock;
    case LockFileState::Absent:
      break;
  }
  return LockOpenFailure::Vanished;
}

bool stands_for_no_run(const std::optional<LockHolder>& holder, std::string_view now) {
  if (!holder) return true;
  const auto started = minutes_of(holder->started);
  const auto minutes_now = minutes_of(now);
  if (!started) return true;
  if (!minutes_now) return false;  // this PC's own clock unreadable: nothing to judge by
  return *minutes_now - *started > int64_t{kLongestRunHours} * 60;
}

FolderLock FolderLock::acquire(const std::filesystem::path& folder, void (*on_wait)(),
                               void (*on_holder)(const LockHolder&)) {
  const std::wstring path = system_path(folder / std::filesystem::path(std::string(kLockFileName)));
  bool told = false, named = false;
  const ULONGLONG start = ::GetTickCount64();
  bool pending = false;  // the lock file's deletion is pending, since pending_since
  ULONGLONG pending_since = 0;
  bool stale = false;  // the lock file stands for no run, since stale_since
  ULONGLONG stale_since = 0;
  bool vanished = false;  // the last open was refused by a lock file that was gone when looked at
  for (;;) {
    // DELETE is the access FILE_FLAG_DELETE_ON_CLOSE needs; a waiting run may
    // read the file, nobody may write or delete it while it is held. After a
    // Vanished the open only creates a new file, so that its own answer tells
    // a file made meanwhile from a folder that takes none.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                  vanished ? CREATE_NEW : OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      write_holder(handle);
      return FolderLock(OwnedHandle(handle));
    }
    DWORD error = ::GetLastError();
    LONG status = last_nt_status();
    const LockOpenFailure failure = judge_lock_open_failure(error, status, state_of(path), vanished);
    if (failure == LockOpenFailure::NoLock) return FolderLock();
    vanished = failure == LockOpenFailure::Vanished;
    if (vanished) continue;  // at once: the next open takes the file or meets its next holder
    if (failure == LockOpenFailure::DeletePending && !told) {
      if (!pending) pending_since = ::GetTickCount64();
      pending = true;
      if (::GetTickCount64() - pending_since < kDeletePendingQuietMs) {
        ::Sleep(kDeletePendingPollMs);
        continue;
      }
    }
    if (!told) on_wait();
    told = true;
    const bool to_name = on_holder && !named && ::GetTickCount64() - start >= kNameHolderAfterSeconds * 1000ull;
    std::optional<LockHolder> holder;
    if (failure == LockOpenFailure::Denied || (failure == LockOpenFailure::Held && to_name)) holder = read_holder(path);
    if (failure == LockOpenFailure::Denied && stands_for_no_run(holder, local_minute())) {
      if (!stale) stale_since = ::GetTickCount64();
      stale = true;
      if (::GetTickCount64() - stale_since >= kStaleLockWaitSeconds * 1000ull) return FolderLock(kBlocked);
    } else {
      stale = false;
    }
    if (holder && to_name) {
      on_holder(*holder);
      named = true;
    }
    ::Sleep(failure == LockOpenFailure::DeletePending ? kDeletePendingPollMs : kPollMs);
  }
}

}  // namespace converter::io
