// Path text on Windows, where a name is UTF-16 units that may hold unpaired surrogates.
#include "io/path_text.h"

#include "io/utf8.h"

namespace converter::io {
namespace {

std::u16string_view units(const std::wstring& native) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return {reinterpret_cast<const char16_t*>(native.data()), native.size()};
}

}  // namespace

std::optional<std::string> file_name_text(const std::filesystem::path& path) {
  const std::filesystem::path file = path.filename();
  const std::wstring& name = file.native();
  if (name.empty() || !is_valid_utf16(units(name))) return std::nullopt;
  return utf16_to_utf8_lossy(units(name));
}

std::string path_text_lossy(const std::filesystem::path& path) { return utf16_to_utf8_lossy(units(path.native())); }

}  // namespace converter::io
