// The folder lock on Windows: a mutex in the machine's global namespace, so that
// runs in other sessions (a terminal server, fast user switching) see it too,
// named after the folder's identity: its final path, folded to one spelling,
// or, where the system cannot give that path, the folder's volume and file id.
// Every user may wait on the mutex and release it once owned, nothing more. The
// system hands a mutex whose owner died to the next waiter, so a killed run
// blocks nobody.
#include <windows.h>
#include <sddl.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "io/folder_lock.h"
#include "io/windows_path.h"

namespace converter::io {
namespace {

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

std::wstring upper_case(std::wstring_view text) {
  if (text.empty()) return {};
  std::wstring upper(text.size(), L'\0');
  int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                          upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  return n == static_cast<int>(text.size()) ? upper : std::wstring(text);
}

// Waiting and releasing for every user and for the owner; no right to read or
// change the security, nor to delete (SDDL: SYNCHRONIZE | MUTEX_MODIFY_STATE).
constexpr DWORD kMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;
constexpr const wchar_t* kMutexSecurity = L"D:P(A;;0x00100001;;;WD)(A;;0x00100001;;;OW)";

HANDLE create_mutex(const std::wstring& name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kMutexSecurity, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE mutex = ::CreateMutexExW(&attributes, name.c_str(), 0, kMutexAccess);
  ::LocalFree(descriptor);
  return mutex;
}

}  // namespace

std::wstring folder_identity(const std::filesystem::path& folder) {
  std::wstring path = system_path(folder);
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return path;
  OwnedHandle folder_handle(handle);
  std::wstring final_path = text_of_call([&](wchar_t* buffer, DWORD size) {
    return ::GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (!final_path.empty()) return final_path;
  // No final path (e.g. on a share where a parent folder may not be read): the
  // volume's serial number and the folder's id on it name it as well.
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    std::wstring text = fmt::format(L"id:{:016x}:", id.VolumeSerialNumber);
    for (BYTE byte : id.FileId.Identifier) text += fmt::format(L"{:02x}", byte);
    return text;
  }
  return path;
}

std::wstring folder_lock_name(std::wstring_view identity) {
  // One spelling for what the system may write two ways: "\\?\C:\x" and "C:\x",
  // "\\?\UNC\server\x" and "\\server\x", with or without a closing "\", in any case.
  std::wstring key(identity);
  if (key.starts_with(L"\\\\?\\UNC\\")) {
    key = L"\\\\" + key.substr(8);
  } else if (key.starts_with(L"\\\\?\\")) {
    key = key.substr(4);
  }
  while (key.size() > 3 && key.ends_with(L'\\')) key.pop_back();
  return fmt::format(L"Global\\vanto_converter_css_egecko-{:016x}", hash(upper_case(key)));
}

FolderLock FolderLock::acquire(const std::filesystem::path& folder, void (*on_wait)()) {
  std::wstring name = folder_lock_name(folder_identity(folder));
  HANDLE mutex = create_mutex(name);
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
