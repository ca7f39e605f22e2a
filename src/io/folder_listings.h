// The listings of the folders a walk enters, read whole, and fetched ahead of
// the walk by threads of their own where listing a folder waits (for a file
// server, a cloud): the walk itself keeps its order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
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

class FolderListings {
 public:
  // `wanted`: which entries a listing keeps.
  explicit FolderListings(std::function<bool(const DirectoryEntry& entry)> wanted) : wanted_(std::move(wanted)) {}
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;
  ~FolderListings();

  // The listing of `dir`: fetched ahead, or read now. What listing it threw is
  // thrown here. Once listing waits, the folders in a listing are fetched ahead
  // (as far as there is room), and the walk must take each of them once.
  FolderListing take(const std::filesystem::path& dir);

 private:
  // Listings held ahead, at most: a few hundred small vectors.
  static constexpr size_t kMostAhead = 256;
  static constexpr size_t kThreads = 16;
  // A listing that takes this long on average (of the last eight or so) waits.
  static constexpr std::chrono::microseconds kSlow{1000};

  struct Ahead {
    bool started = false;  // a thread lists it
    bool claimed = false;  // the walk lists it itself
    std::optional<FolderListing> listing;
    std::exception_ptr error;  // listing it threw (no memory): thrown to the walk
  };

  FolderListing list(const std::filesystem::path& dir) const;
  // Lists `dir` ahead, if listing waits and there is room.
  void ask_locked(const std::filesystem::path& dir);
  void ask_for_folders_in(const std::filesystem::path& dir, const FolderListing& listing);
  void run();

  const std::function<bool(const DirectoryEntry& entry)> wanted_;  // called on the threads too
  std::mutex mutex_;
  std::condition_variable listed_;  // for the walk
  std::condition_variable asked_;   // for the threads
  std::map<std::filesystem::path::string_type, Ahead> ahead_;
  std::deque<std::filesystem::path::string_type> queue_;
  util::RecentAverage average_{8};  // of the listings read in take()
  bool stop_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace converter::io
