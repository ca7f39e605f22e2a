#include "io/windows_path.h"

#include <windows.h>

#include <algorithm>

namespace converter::io {
namespace {

constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kExtendedUnc = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";

std::wstring extended_form(std::wstring_view full) {
  if (full.starts_with(kExtended) || full.starts_with(kDevice)) return std::wstring(full);
  if (full.starts_with(L"\\\\")) return std::wstring(kExtendedUnc).append(full.substr(2));
  return std::wstring(kExtended).append(full);
}

// The length of the part of an extended-length path that ".." cannot go above:
// "\\?\C:\" or "\\?\UNC\server\share".
size_t root_length(std::wstring_view extended) {
  size_t start = extended.starts_with(kExtendedUnc) ? kExtendedUnc.size() : kExtended.size();
  size_t end = extended.find(L'\\', start);
  if (extended.starts_with(kExtendedUnc) && end != std::wstring_view::npos) end = extended.find(L'\\', end + 1);
  if (end == std::wstring_view::npos) return extended.size();
  return extended.starts_with(kExtendedUnc) ? end : end + 1;
}

std::wstring full_path_name(const std::filesystem::path& path) {
  std::wstring full =
      text_of_call([&](wchar_t* buffer, DWORD size) { return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
  return full.empty() ? path.native() : full;  // a failure is left to the call that uses the path
}

}  // namespace

std::wstring extended_length_path(std::wstring_view folder, const std::filesystem::path& path) {
  if (path.has_root_name() || path.has_root_directory()) return extended_form(full_path_name(path));
  std::wstring result = extended_form(folder);
  const size_t root = root_length(result);
  while (result.size() > root && result.ends_with(L'\\')) result.pop_back();
  for (const auto& part : path) {
    const std::wstring& name = part.native();
    if (name.empty() || name == L"." || name == L"/" || name == L"\\") continue;
    if (name == L"..") {
      if (result.size() > root) result.resize(std::max(result.rfind(L'\\'), root));
      continue;
    }
    if (!result.ends_with(L'\\')) result += L'\\';
    result += name;
  }
  return result;
}

std::wstring system_path(const std::filesystem::path& path) {
  static const std::wstring working_folder = full_path_name(L".");
  return extended_length_path(working_folder, path);
}

}  // namespace converter::io
