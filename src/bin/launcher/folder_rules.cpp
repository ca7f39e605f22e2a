#include "bin/launcher/folder_rules.h"

#include <windows.h>

namespace converter::launcher {
namespace {

// Ordinal comparison without case, as the file system compares names.
bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool is_drive_root(std::wstring_view path) { return path.size() == 3 && path[1] == L':' && path[2] == L'\\'; }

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

Refusal refusal_of(std::wstring_view folder, const WideFolders& wide) {
  auto is = [&](const std::wstring& other) { return !other.empty() && same_folder(folder, other); };
  if (is(wide.system_root)) return Refusal::kSystemRoot;
  if (is(wide.profile)) return Refusal::kProfile;
  for (const std::wstring& root : wide.onedrive) {
    if (is(root)) return Refusal::kOneDrive;
  }
  return Refusal::kNone;
}

bool for_all_users(uint32_t integrity_level, bool asked, bool double_click) {
  return asked || integrity_level >= (double_click ? kSystemIntegrity : kHighIntegrity);
}

}  // namespace converter::launcher
