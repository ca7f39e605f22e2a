// Path text on POSIX systems, where a name is bytes that are mostly UTF-8.
#include "io/path_text.h"

#include "io/utf8.h"

namespace converter::io {

std::optional<std::string> file_name_text(const std::filesystem::path& path) {
  const std::filesystem::path file = path.filename();
  const std::string& name = file.native();
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

std::string path_text_lossy(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

}  // namespace converter::io
