#include "bin/launcher/this_pc.h"

#include <knownfolders.h>
#include <msi.h>
#include <shlobj.h>

#include <utility>
#include <vector>

namespace converter::launcher {
namespace {

std::wstring known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

std::wstring environment(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return L"";
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

}  // namespace

std::wstring own_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::optional<uint32_t> integrity_level() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::optional<uint32_t> level;
  if (size > 0 && ::GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    UCHAR parts = *::GetSidSubAuthorityCount(sid);
    if (parts > 0) level = *::GetSidSubAuthority(sid, parts - 1u);
  }
  DWORD error = ::GetLastError();
  ::CloseHandle(token);
  ::SetLastError(error);
  return level;
}

std::wstring program_files_64() { return known_folder(FOLDERID_ProgramFilesX64); }

std::vector<WideFolder> wide_folders() {
  // Where the user's folders lie, as Windows names them (redirected to a share,
  // or moved into OneDrive, they are refused there).
  const std::pair<Refusal, const KNOWNFOLDERID*> known[] = {
      {Refusal::kProfile, &FOLDERID_Profile},           {Refusal::kAllProfiles, &FOLDERID_UserProfiles},
      {Refusal::kDesktop, &FOLDERID_Desktop},           {Refusal::kDocuments, &FOLDERID_Documents},
      {Refusal::kDownloads, &FOLDERID_Downloads},       {Refusal::kMusic, &FOLDERID_Music},
      {Refusal::kPictures, &FOLDERID_Pictures},         {Refusal::kVideos, &FOLDERID_Videos},
      {Refusal::kOneDrive, &FOLDERID_SkyDrive},         {Refusal::kPublic, &FOLDERID_Public},
      {Refusal::kPublic, &FOLDERID_PublicDesktop},      {Refusal::kPublic, &FOLDERID_PublicDocuments},
      {Refusal::kPublic, &FOLDERID_PublicDownloads},
  };
  std::vector<WideFolder> wide;
  for (const auto& [refusal, id] : known) {
    std::wstring path = known_folder(*id);
    if (!path.empty()) wide.push_back({refusal, full_path(path)});
  }
  for (const wchar_t* name : {L"OneDrive", L"OneDriveCommercial", L"OneDriveConsumer"}) {
    std::wstring root = environment(name);
    if (!root.empty()) wide.push_back({Refusal::kOneDrive, full_path(root)});
  }
  return wide;
}

TemporaryFolders temporary_folders() {
  TemporaryFolders temporary;
  wchar_t temp[MAX_PATH + 1];
  DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  if (length > 0 && length <= MAX_PATH) temporary.temp.push_back(full_path(std::wstring(temp, length)));
  for (const wchar_t* name : {L"TEMP", L"TMP"}) {
    std::wstring folder = environment(name);
    if (!folder.empty()) temporary.temp.push_back(full_path(folder));
  }
  wchar_t windows[MAX_PATH];
  UINT windows_length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (windows_length > 0 && windows_length < MAX_PATH) {
    const std::wstring root(windows, windows_length);
    temporary.temp.push_back(full_path(root + L"\\Temp"));
    temporary.temp.push_back(full_path(root + L"\\SystemTemp"));
    temporary.intune_cache = full_path(root + L"\\IMECache");
  }
  return temporary;
}

bool package_installed() {
  // The UpgradeCode of packaging/vanto_converter_css_egecko.wxs, the same for every version.
  constexpr wchar_t kUpgradeCode[] = L"{5B0E4D7C-2F61-4C1B-9A3E-7D2C58E1B0A4}";
  wchar_t product[39];
  return ::MsiEnumRelatedProductsW(kUpgradeCode, 0, 0, product) == ERROR_SUCCESS;
}

bool window_station_visible() {
  USEROBJECTFLAGS flags{};
  HWINSTA station = ::GetProcessWindowStation();
  bool known = station && ::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr);
  return !known || (flags.dwFlags & WSF_VISIBLE) != 0;
}

std::wstring system_message(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : L"";
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return message + L" (Fehler " + std::to_wstring(code) + L")";
}

std::wstring full_path(const std::wstring& path) {
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  std::wstring long_form(full.size() + MAX_PATH, L'\0');
  length = ::GetLongPathNameW(full.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
  if (length == 0 || length >= long_form.size()) return full;
  long_form.resize(length);
  return long_form;
}

}  // namespace converter::launcher
