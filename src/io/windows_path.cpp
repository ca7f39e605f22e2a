#include "io/windows_path.h"

#include <windows.h>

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

std::wstring full_path_name(const std::filesystem::path& path) {
  std::wstring full =
      text_of_call([&](wchar_t* buffer, DWORD size) { return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
  return full.empty() ? path.native() : full;  // a failure is left to the call that uses the path
}

}  // namespace

std::wstring extended_length_path(std::wstring_view folder, const std::filesystem::path& path) {
  if (path.has_root_name() || path.has_root_directory()) return extended_form(full_path_name(path));
  std::wstring result = extended_form(folder);
  for (const auto& part : path) {
    const std::wstring& name = part.native();
    if (name.empty() || name == L"." || name == L"/" || name == L"\\") continue;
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
