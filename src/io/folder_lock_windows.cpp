// The folder lock on Windows: a hidden file in the folder, opened with read
// sharing only and deleted when it is closed. The file system (on a share, the
// file server) refuses a second open for writing with a sharing violation,
// whichever session, terminal server or PC it comes from; the system closes the
// handle of a run that was killed, and the file goes with it. The holder writes
// its PC's and user's name and its start time into the file, where a waiting
// run reads them. Only who may make files in the folder can hold the lock, and
// that is who could spoil its summaries.
#include "io/folder_lock_windows.h"

#include <windows.h>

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
// A lock file whose deletion is pending denies access until it is gone: a
// moment, waited out for at most this long.
constexpr DWORD kMaxDeletePendingMs = 2000;

constexpr LONG kStatusAccessDenied = static_cast<LONG>(0xC0000022);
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

// This run, as the lock file names it.
std::string holder_text() {
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD computer_size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(computer, &computer_size)) computer[0] = 0;
  wchar_t user[257] = {};
  DWORD user_size = 257;
  if (!::GetUserNameW(user, &user_size)) user[0] = 0;
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  char started[32];
  std::snprintf(started, sizeof started, "%04u-%02u-%02u %02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute);
  LockHolder holder{utf8_of(computer), utf8_of(user), started};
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

LockOpenFailure judge_lock_open_failure(DWORD error, LONG nt_status, LockFileState state) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return LockOpenFailure::Held;
  if (error != ERROR_ACCESS_DENIED || state != LockFileState::Present) return LockOpenFailure::NoLock;
  if (nt_status == kStatusAccessDenied) return LockOpenFailure::Held;
  // Pending deletion, or a cause not known: a moment, as for a pending deletion.
  return LockOpenFailure::DeletePending;
}

FolderLock FolderLock::acquire(const std::filesystem::path& folder, void (*on_wait)(),
                               void (*on_holder)(const LockHolder&)) {
  const std::wstring path = system_path(folder / std::filesystem::path(std::string(kLockFileName)));
  bool told = false, named = false;
  DWORD denied_ms = 0;
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    // DELETE is the access FILE_FLAG_DELETE_ON_CLOSE needs; a waiting run may
    // read the file, nobody may write or delete it while it is held.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      write_holder(handle);
      return FolderLock(OwnedHandle(handle));
    }
    DWORD error = ::GetLastError();
    LONG status = last_nt_status();
    switch (judge_lock_open_failure(error, status, state_of(path))) {
      case LockOpenFailure::Held:
        if (!told) on_wait();
        told = true;
        if (on_holder && !named && ::GetTickCount64() - start >= kNameHolderAfterSeconds * 1000ull) {
          if (auto holder = read_holder(path)) {
            on_holder(*holder);
            named = true;
          }
        }
        ::Sleep(kPollMs);
        continue;
      case LockOpenFailure::DeletePending:
        if (denied_ms >= kMaxDeletePendingMs) return FolderLock();
        ::Sleep(50);
        denied_ms += 50;
        continue;
      case LockOpenFailure::NoLock:
        return FolderLock();
    }
  }
}

}  // namespace converter::io
