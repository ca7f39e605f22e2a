// The listings of the folders a walk enters, read whole, and fetched ahead of
// the walk by threads of their own where listing a folder waits (for a file
// server, a cloud): the walk itself keeps its order.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "io/directory.h"
#include "io/io_error.h"
#include "util/waiting_work.h"

namespace converter::io {

// A folder's entries that the walk wants, in the order the system listed them.
// A listing that broke off ends with an entry without a name, holding the error.
struct FolderListing {
  std::optional<IoError> open_error;  // the folder could not be opened
  std::vector<DirectoryEntry> entries;
};

// Listings of a few hundred folders ahead are a few hundred small vectors.
inline constexpr util::Policy kListingsAhead{.threads = 16, .slow = std::chrono::microseconds(1000), .recent = 8,
                                             .window = 256};

class FolderListings {
 public:
  // `wanted`: which entries a listing keeps; called on the threads too.
  explicit FolderListings(std::function<bool(const DirectoryEntry& entry)> wanted, util::Policy policy = kListingsAhead);

  // The listing of `dir`: fetched ahead, or read now. What listing it threw is
  // thrown here. Once listing waits, the folders in a listing are fetched ahead
  // (as far as there is room), and the walk must take each of them once.
  FolderListing take(const std::filesystem::path& dir);

 private:
  FolderListing list(const std::filesystem::path::string_type& dir);
  void ask_for_folders_in(const std::filesystem::path& dir, const FolderListing& listing);

  const std::function<bool(const DirectoryEntry& entry)> wanted_;
  util::WaitingWork<std::filesystem::path::string_type, FolderListing> work_;  // last: its threads call list
};

}  // namespace converter::io
