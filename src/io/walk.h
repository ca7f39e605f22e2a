// The walk of a folder tree, as a list: the regular files below a folder that
// the caller asks for, and every place the walk could not look into.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "io/io_error.h"

namespace converter::io {

// A regular file the walk found, or a folder it could not list or an entry it
// could not inspect (then error is set).
struct WalkEvent {
  // A plain string: a path object of many components costs several times as
  // much, and a tree may hold hundreds of thousands of files.
  std::filesystem::path::string_type path;  // below root, e.g. "./sub/a.txt"
  std::optional<IoError> error;
};

// The regular files below root whose name (the last component) `keep` accepts,
// depth first, in the order the file system lists each folder's entries,
// without following links (DirectoryReader), and without entering a system's
// own folders (is_system_folder_name: a recycle bin). Each folder's listing is read
// whole, where listing waits ahead of the walk (folder_listings.h): the order
// stays this one. A folder that cannot be listed, or
// an entry that cannot be inspected, is an event with its error at its place in
// that order; the walk goes on with the rest.
std::vector<WalkEvent> walk(const std::filesystem::path& root, bool (*keep)(const std::filesystem::path& name));

// An entry the walk passed over: a file `keep` did not accept, or a link,
// junction or other entry that is neither a file nor a folder (`link`).
struct PassedEntry {
  std::filesystem::path::string_type path;
  bool link = false;
};

// walk, which also adds to `passed` every entry it passed over, in walk order.
std::vector<WalkEvent> walk(const std::filesystem::path& root, bool (*keep)(const std::filesystem::path& name),
                            std::vector<PassedEntry>& passed);

}  // namespace converter::io
