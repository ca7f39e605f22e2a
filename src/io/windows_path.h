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
// interprets an extended-length path, "." parts are dropped and "/" becomes "\".
// A `path` with a drive or a root stands for itself, in its extended-length form.
std::wstring extended_length_path(std::wstring_view folder, const std::filesystem::path& path);

// extended_length_path below the process's working folder, which is read once.
std::wstring system_path(const std::filesystem::path& path);

}  // namespace converter::io
