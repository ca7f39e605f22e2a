#include "io/folder_listings.h"

namespace converter::io {

FolderListings::~FolderListings() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  asked_.notify_all();
  threads_.clear();  // joins
}

FolderListing FolderListings::list(const std::filesystem::path& dir) const {
  FolderListing listing;
  auto reader = DirectoryReader::open(dir);
  if (!reader) {
    listing.open_error = std::move(reader.error());
    return listing;
  }
  for (;;) {
    auto entry = reader->next();
    if (!entry) {
      // The error comes at its place: after the entries read before it.
      listing.entries.push_back({{}, EntryType::Other, std::move(entry.error())});
      break;
    }
    if (!*entry) break;
    if (wanted_(**entry)) listing.entries.push_back(std::move(**entry));
  }
  return listing;
}

void FolderListings::ask_locked(const std::filesystem::path& dir) {
  if (threads_.empty() || ahead_.size() >= kMostAhead) return;
  if (ahead_.try_emplace(dir.native()).second) {
    queue_.push_back(dir.native());
    asked_.notify_one();
  }
}

void FolderListings::ask_for_folders_in(const std::filesystem::path& dir, const FolderListing& listing) {
  for (const DirectoryEntry& entry : listing.entries) {
    if (!entry.error && entry.type == EntryType::Directory) ask_locked(dir / entry.name);
  }
}

FolderListing FolderListings::take(const std::filesystem::path& dir) {
  std::unique_lock lock(mutex_);
  if (auto it = ahead_.find(dir.native()); it != ahead_.end()) {
    if (it->second.started) {
      listed_.wait(lock, [&] { return it->second.listing || it->second.error; });
      std::exception_ptr error = it->second.error;
      std::optional<FolderListing> listing = std::move(it->second.listing);
      ahead_.erase(it);
      if (error) std::rethrow_exception(error);
      ask_for_folders_in(dir, *listing);
      return std::move(*listing);
    }
    it->second.claimed = true;  // still queued: listed here, and left by the threads
  }
  lock.unlock();
  FolderListing listing = average_.time([&] { return list(dir); });
  lock.lock();
  if (auto it = ahead_.find(dir.native()); it != ahead_.end() && it->second.claimed) ahead_.erase(it);
  // Without threads (none yet, or none allowed) the walk lists the rest itself.
  if (threads_.empty() && average_.at_least(kSlow)) util::start_threads(threads_, kThreads, [this] { run(); });
  ask_for_folders_in(dir, listing);
  return listing;
}

void FolderListings::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    asked_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    std::filesystem::path dir(std::move(queue_.front()));
    queue_.pop_front();
    auto it = ahead_.find(dir.native());
    if (it == ahead_.end() || it->second.claimed || it->second.started) continue;
    it->second.started = true;
    lock.unlock();
    std::optional<FolderListing> listing;
    std::exception_ptr error;
    try {
      listing = list(dir);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (listing) ask_for_folders_in(dir, *listing);
    it->second.listing = std::move(listing);  // a map's entries stay where they are
    it->second.error = error;
    listed_.notify_all();
  }
}

}  // namespace converter::io
