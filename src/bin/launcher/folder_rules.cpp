#include "bin/launcher/folder_rules.h"

#include <windows.h>

#include <algorithm>

namespace converter::launcher {
namespace {

// Ordinal comparison without case, as the file system compares names.
bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool is_drive_root(std::wstring_view path) { return path.size() == 3 && path[1] == L':' && path[2] == L'\\'; }

// "\\server\share", as normalized writes a share's root.
bool is_share_root(std::wstring_view path) {
  if (!path.starts_with(L"\\\\")) return false;
  const size_t share = path.find(L'\\', 2);
  return share != std::wstring_view::npos && share > 2 && share + 1 < path.size() &&
         path.find(L'\\', share + 1) == std::wstring_view::npos;
}

bool at_or_below(std::wstring_view path, std::wstring_view folder) {
  return !folder.empty() && (same_folder(path, folder) || lies_below(path, folder));
}

// Explorer's name for the folder it unpacks a zip file's content into: "Temp",
// a number, "_", the zip file's name.
bool is_zip_copy(std::wstring_view name) {
  if (name.size() < 4 || !equal_ignoring_case(name.substr(0, 4), L"Temp")) return false;
  size_t digits = 4;
  while (digits < name.size() && name[digits] >= L'0' && name[digits] <= L'9') ++digits;
  return digits > 4 && digits < name.size() && name[digits] == L'_' && name.size() > digits + 5 &&
         equal_ignoring_case(name.substr(name.size() - 4), L".zip");
}

}  // namespace

std::wstring normalized(std::wstring_view path) {
  std::wstring text(path);
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  if (text.starts_with(L"\\\\?\\UNC\\")) {
    text.replace(0, 8, L"\\\\");
  } else if (text.starts_with(L"\\\\?\\")) {
    text.erase(0, 4);
  }
  while (text.size() > 1 && text.back() == L'\\' && !is_drive_root(text)) text.pop_back();
  if (text.size() == 2 && text[1] == L':') text += L'\\';  // "C:" as Explorer never writes it
  return text;
}

bool same_folder(std::wstring_view a, std::wstring_view b) { return equal_ignoring_case(normalized(a), normalized(b)); }

bool lies_below(std::wstring_view path, std::wstring_view folder) {
  std::wstring inner = normalized(path);
  std::wstring outer = normalized(folder);
  if (outer.empty()) return false;
  if (!outer.ends_with(L'\\')) outer += L'\\';
  return inner.size() > outer.size() && equal_ignoring_case(std::wstring_view(inner).substr(0, outer.size()), outer);
}

Refusal refusal_of(std::wstring_view folder, const std::vector<WideFolder>& wide) {
  const std::wstring path = normalized(folder);
  if (is_drive_root(path) || is_share_root(path)) return Refusal::kDriveRoot;
  for (const WideFolder& known : wide) {
    if (!known.path.empty() && same_folder(path, known.path)) return known.is;
  }
  return Refusal::kNone;
}

bool for_all_users(uint32_t integrity_level, bool asked, bool double_click) {
  return asked || integrity_level >= (double_click ? kSystemIntegrity : kHighIntegrity);
}

SetUpTarget set_up_target(uint32_t integrity_level, bool asked, bool double_click, bool all_users_entry) {
  const bool all = for_all_users(integrity_level, asked, double_click);
  if (all_users_entry && (double_click || !all)) return SetUpTarget::kLeftToAllUsers;
  return all ? SetUpTarget::kAllUsers : SetUpTarget::kThisUser;
}

Transient transient_of(std::wstring_view folder, const TemporaryFolders& temporary) {
  if (at_or_below(folder, temporary.intune_cache)) return Transient::kIntuneCache;
  const std::wstring path = normalized(folder);
  for (const std::wstring& temp : temporary.temp) {
    if (!at_or_below(path, temp)) continue;
    std::wstring_view below = std::wstring_view(path).substr(std::min(path.size(), normalized(temp).size()));
    while (!below.empty() && below.front() == L'\\') below.remove_prefix(1);
    return is_zip_copy(below.substr(0, below.find(L'\\'))) ? Transient::kZipFile : Transient::kTemporary;
  }
  return Transient::kNone;
}

AllUsersRemoval all_users_removal(uint32_t integrity_level, bool package_installed) {
  if (package_installed) return AllUsersRemoval::kKeepPackages;
  return integrity_level >= kHighIntegrity ? AllUsersRemoval::kRemove : AllUsersRemoval::kKeepNotElevated;
}

}  // namespace converter::launcher
