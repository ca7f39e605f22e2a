#include "formats/writing.h"

#include "formats/converter.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

#include "io/file.h"
#include "io/file_names.h"
#include "io/path_text.h"
#include "log/log.h"
#include "formats/kinds.h"
#include "io/directory.h"
#include "util/waiting_work.h"

namespace converter::formats {
namespace {

std::unexpected<FormatError> io_failure(io::IoError error) {
  return std::unexpected(FormatError::io_error(std::move(error)));
}

std::vector<std::string_view> pieces_of(const OutputGroup& group) {
  std::vector<std::string_view> pieces;
  pieces.reserve(group.segments.size());
  for (const Segment& segment : group.segments) pieces.push_back(segment.bytes);
  return pieces;
}

size_t bytes_of(const OutputGroup& group) {
  size_t bytes = 0;
  for (const Segment& segment : group.segments) bytes += segment.bytes.size();
  return bytes;
}

// Writes a summary in its turn, from the start: its records, its file.
Status write_group(const std::filesystem::path& path, const OutputGroup& group) {
  if (io::exists(path)) log::info("    File already exists, overwriting it");
  auto file = io::AtomicFile::create(path);
  if (!file) return io_failure(std::move(file.error()));
  if (auto w = file->write(pieces_of(group)); !w) return io_failure(std::move(w.error()));
  if (auto c = file->commit(); !c) return io_failure(std::move(c.error()));
  log::info("    Wrote {} entries", group.entries);
  return {};
}

// A summary prepared ahead of its turn: whether it existed, and its .tmp file
// written and flushed, waiting to be renamed; no file if anything failed.
struct Prepared {
  bool existed = false;
  std::optional<io::AtomicFile> file;
};

// Why the work ahead stopped: nothing more is prepared once a prepare met a
// disk with less than kRoomKeptFree free (the next ones would too), or a
// leftover .tmp of its name (a stopped run leaves up to a window of them).
enum class Refusal { None, Leftover, Room };

// Prepares a summary ahead of its turn. Nothing it meets is final: a file held by
// another program fails at once, and whatever fails is done again in its turn.
// Its .tmp file is made new: a leftover of that name is the turn's to remove
// (or to fail on), as in a run that writes one summary after the other. It
// leaves kRoomKeptFree on the disk, so that the work ahead never takes the room
// a summary or the log would have had in its turn. (Done in its turn, where no
// thread took it up, it is the summary's write without the rename.)
Prepared prepare(const std::filesystem::path& path, const OutputGroup& group, std::atomic<Refusal>& refusal) {
  if (refusal.load(std::memory_order_relaxed) != Refusal::None) return {};
  if (!util::in_its_turn()) {  // in its turn a summary takes the room it takes in any run
    auto room = io::free_space(".");
    if (!room || *room < bytes_of(group) || *room - bytes_of(group) < kRoomKeptFree) {
      refusal.store(Refusal::Room, std::memory_order_relaxed);
      return {};
    }
  }
  io::NoWaitingForHolds no_waiting;
  Prepared prepared{io::exists(path), std::nullopt};
  auto file = io::AtomicFile::create_new(path);
  if (!file && file.error().kind() == "AlreadyExists") {
    Refusal none = Refusal::None;  // a refusal for room stays one
    refusal.compare_exchange_strong(none, Refusal::Leftover, std::memory_order_relaxed);
  }
  if (file && file->write(pieces_of(group)) && file->flush()) prepared.file.emplace(std::move(*file));
  return prepared;
}

}  // namespace

std::string output_file_name(std::string_view prefix, const ClientPeriod& header) {
  return io::summary_file_name(prefix, header.mandantennummer, header.abrechnungszeitraum);
}

Status write_groups(std::string_view prefix, std::span<const OutputGroup> groups, size_t& written,
                    const util::Policy& policy) {
  log::info("#### Writing files:");
  written = 0;
  if (groups.empty()) {
    log::info("    No files written, no entries found");
    return {};
  }
  std::vector<std::string> names;
  std::vector<std::filesystem::path> paths;
  names.reserve(groups.size());
  paths.reserve(groups.size());
  for (const OutputGroup& group : groups) {
    names.push_back(output_file_name(prefix, *group.header));
    paths.push_back(io::path_from_utf8(names.back()));
  }
  // On a share or in a cloud folder each step waits for the network: the summaries
  // are prepared ahead, many at once, and each is renamed in its turn, after its
  // records, so that the folder and the log go as if one were written after the
  // other. What failed ahead of its turn is done again in its turn, with nothing
  // prepared after it left in the folder where it may have taken the room. Once
  // the work ahead was refused, the rest is written in turn (what was prepared
  // before a leftover was met still renamed in its turn).
  std::atomic<Refusal> refusal{Refusal::None};
  util::Policy ahead_policy = policy;
  ahead_policy.weight = std::min<uint64_t>(policy.weight, kRoomKeptFree / 2);
  util::InOrder<Prepared> ahead(
      groups.size(), ahead_policy, [&](size_t i) { return prepare(paths[i], groups[i], refusal); },
      [&](size_t i) { return bytes_of(groups[i]); });
  bool dropped = false;  // for good: the disk has not the room
  for (size_t i = 0; i < groups.size(); ++i) {
    log::info("Writing to file {}", names[i]);
    Prepared prepared = dropped ? Prepared{} : ahead.take();
    Status status;
    if (prepared.file) {
      if (prepared.existed) log::info("    File already exists, overwriting it");
      if (auto c = prepared.file->commit(); c) {
        log::info("    Wrote {} entries", groups[i].entries);
      } else {
        status = io_failure(std::move(c.error()));
      }
    } else if (dropped || refusal.load(std::memory_order_relaxed) == Refusal::Leftover) {
      status = write_group(paths[i], groups[i]);  // nothing more is prepared
    } else {
      ahead.drop_ahead();
      dropped = refusal.load(std::memory_order_relaxed) == Refusal::Room;
      status = write_group(paths[i], groups[i]);
      if (status && !dropped) ahead.resume();  // else nothing more goes ahead on a disk that fails
    }
    if (!status) {
      if (!dropped) ahead.drop_ahead();  // the summaries prepared after this one are removed
      (void)io::sync_directory(".");  // keep what was renamed before; the write's error is the one to report
      return status;
    }
    ++written;
  }
  // One sync makes every new name durable before the run reports success.
  if (auto synced = io::sync_directory("."); !synced) return io_failure(std::move(synced.error()));
  return {};
}

void remove_leftover_temporaries() {
  auto folder = io::DirectoryReader::open(".");
  if (!folder) return;
  std::vector<std::filesystem::path> leftovers;
  for (;;) {
    auto entry = folder->next();
    if (!entry || !*entry) break;
    if ((*entry)->type != io::EntryType::File) continue;
    std::string name = io::path_text_lossy(std::filesystem::path((*entry)->name));
    for (const ExportKind* kind : EXPORT_KINDS) {
      if (name.starts_with(io::summary_name_prefix(kind->name)) &&
          name.ends_with(std::string(io::kInputEnding) + std::string(io::kTemporaryEnding))) {
        leftovers.emplace_back((*entry)->name);
      }
    }
  }
  for (const std::filesystem::path& leftover : leftovers) (void)io::remove_file(leftover);
}

Status GeckoConverter::write_files() {
  std::vector<OutputGroup> groups;
  groups.reserve(entry_groups_.size());
  for (const auto& [header, group] : entry_groups_) groups.push_back({&header, group.segments, group.entries});
  Status written = write_groups(kind_.name, groups, report_.summaries_written);
  if (keep_refusals_) {
    for (size_t i = 0; i < report_.summaries_written; ++i) {
      report_.written.push_back(output_file_name(kind_.name, *groups[i].header));
    }
  }
  if (!written && report_.summaries_written < groups.size()) {  // else the folder's sync failed
    report_.failed_summary =
        output_file_name(kind_.name, *groups[report_.summaries_written].header);
  }
  return written;
}

}  // namespace converter::formats
