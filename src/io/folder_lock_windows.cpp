// The folder lock on Windows: a mutex in the session's namespace, named after
// the folder's final path (so two spellings of one folder, a mapped drive and
// its share say, share one mutex). The system hands a mutex whose owner died to
// the next waiter, so a killed run blocks nobody.
#include <windows.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "io/folder_lock.h"
#include "io/windows_path.h"

namespace converter::io {
namespace {

// The folder's path as the system resolves it, or empty if it cannot say.
std::wstring final_path(const std::filesystem::path& folder) {
  HANDLE handle = ::CreateFileW(system_path(folder).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  OwnedHandle folder_handle(handle);
  return text_of_call([&](wchar_t* buffer, DWORD size) {
    return ::GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
}

// FNV-1a over the UTF-16 units: a mutex name is limited to MAX_PATH characters.
uint64_t hash(std::wstring_view text) {
  uint64_t h = 14695981039346656037ull;
  for (wchar_t unit : text) {
    for (int shift : {0, 8}) {
      h ^= (static_cast<uint16_t>(unit) >> shift) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

}  // namespace

FolderLock FolderLock::acquire(const std::filesystem::path& folder, const std::function<void()>& on_wait) {
  std::wstring path = final_path(folder);
  if (path.empty()) return FolderLock();
  std::wstring name = fmt::format(L"Local\\vanto_converter_css_egecko-{:016x}", hash(path));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex) return FolderLock();
  OwnedHandle handle(mutex);
  DWORD result = ::WaitForSingleObject(mutex, 0);
  if (result == WAIT_TIMEOUT) {
    on_wait();
    result = ::WaitForSingleObject(mutex, INFINITE);
  }
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return FolderLock();
  return FolderLock(std::move(handle));
}

FolderLock::~FolderLock() {
  if (held()) ::ReleaseMutex(handle_.get());
}

}  // namespace converter::io
