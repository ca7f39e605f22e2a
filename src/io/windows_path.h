// The form in which paths reach the Windows file API (Windows only). Extended-
// length paths ("\\?\C:\...", "\\?\UNC\server\share\...") are passed to the
// file system as they are, without the 260-character limit of plain paths, so
// that exports deep inside a synced library can be read and written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace converter::io {

// The extended-length form of `path` below `folder`, a full path (a drive path,
// a UNC path or one already in extended-length form). Since the system no longer
// interprets an extended-length path, "." parts are dropped, ".." takes away the
// part before it (but never the drive or the share) and "/" becomes "\".
// A `path` with a drive or a root stands for itself, in its extended-length form.
std::wstring extended_length_path(std::wstring_view folder, const std::filesystem::path& path);

// extended_length_path below the process's working folder, which is read once.
std::wstring system_path(const std::filesystem::path& path);

// The text that call(buffer, size) writes, for the Windows calls that answer with
// the length written, or with the size they need if the buffer is too small,
// or 0 on failure (then the text is empty).
template <class Call>
std::wstring text_of_call(Call call) {
  std::wstring text(260, L'\0');  // MAX_PATH, enough for most paths
  for (;;) {
    auto length = call(text.data(), static_cast<unsigned long>(text.size()));
    bool written = length < text.size();
    text.resize(length);
    if (length == 0 || written) return text;
  }
}

}  // namespace converter::io
