#include "io/folder_listings.h"

namespace converter::io {

FolderListings::FolderListings(std::function<bool(const DirectoryEntry& entry)> wanted, util::Policy policy)
    : wanted_(std::move(wanted)), work_(policy, [this](const std::filesystem::path::string_type& dir) { return list(dir); }) {}

// On a thread, all of it (the paths built, the folders asked for) is that
// thread's item: what fails is thrown in the folder's turn.
FolderListing FolderListings::list(const std::filesystem::path::string_type& dir_name) {
  const std::filesystem::path dir(dir_name);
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
  ask_for_folders_in(dir, listing);
  return listing;
}

void FolderListings::ask_for_folders_in(const std::filesystem::path& dir, const FolderListing& listing) {
  for (const DirectoryEntry& entry : listing.entries) {
    if (!entry.error && entry.type == EntryType::Directory && !work_.ask((dir / entry.name).native())) return;
  }
}

FolderListing FolderListings::take(const std::filesystem::path& dir) {
  FolderListing listing = work_.take(dir.native());
  // Again: listing it here may have shown that listing waits.
  ask_for_folders_in(dir, listing);
  return listing;
}

}  // namespace converter::io
