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

// Whether an error says the disk (or the user's quota on it) has no more room.
bool is_no_room(const io::IoError& error) { return error.kind() == "StorageFull" || error.kind() == "QuotaExceeded"; }

// What is known of a summary whatever became of the work ahead (taken in its
// turn, or dropped with the rest): set by the attempt ahead, read in its turn.
struct Progress {
  std::atomic<int> existed{-1};      // whether its name was there: 1, 0, or -1 not asked yet
  std::atomic<bool> failed{false};   // an attempt ahead failed: the first of its two
  std::atomic<bool> no_room{false};  // an attempt ahead found no room, which work ahead may have taken
  std::atomic<bool> leftover{false}; // an attempt ahead found something of its .tmp's name, for the turn to remove
};

// Whether something is at the summary's name, asked once a summary.
bool existed(Progress& progress, const std::filesystem::path& path) {
  int known = progress.existed.load(std::memory_order_relaxed);
  if (known < 0) {
    known = io::exists(path) ? 1 : 0;
    progress.existed.store(known, std::memory_order_relaxed);
  }
  return known == 1;
}

// How an attempt meets a leftover .tmp of the summary's name.
enum class Attempt {
  Ahead,        // leaves it, failing with AlreadyExists
  InTurn,       // replaces it
  OverLeftover  // in its turn, after an attempt ahead found one: removes it, then creates
};

// How the turn's next attempt meets a leftover: where the attempt ahead found
// one, the turn's first attempt goes on from there.
Attempt in_turn(Progress& progress) {
  return progress.leftover.exchange(false, std::memory_order_relaxed) ? Attempt::OverLeftover : Attempt::InTurn;
}

// One attempt at a summary's .tmp file: made, written and flushed, waiting for
// its rename.
std::expected<io::AtomicFile, io::IoError> attempt(const std::filesystem::path& path, const OutputGroup& group,
                                                   Attempt how) {
  auto file = how == Attempt::Ahead    ? io::AtomicFile::create_new(path)
              : how == Attempt::InTurn ? io::AtomicFile::create(path)
                                       : io::AtomicFile::create_over_leftover(path);
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto w = file->write(pieces_of(group)); !w) return std::unexpected(std::move(w.error()));
  if (auto f = file->flush(); !f) return std::unexpected(std::move(f.error()));
  return file;
}

// What the work for a summary came to: its file, or the failure of an attempt
// made in its turn. (Where an attempt ahead failed, its Progress says so.)
struct Attempted {
  std::optional<io::AtomicFile> file;
  std::optional<io::IoError> failure;
};

// Why the work ahead stopped: nothing more is prepared once a prepare met a
// disk with less than kRoomKeptFree free (the next ones would too), or a
// leftover .tmp of its name (a stopped run leaves up to a window of them).
enum class Refusal { None, Leftover, Room };

// The work for a summary. In its turn (the first summary, or one no thread
// took up) it is the summary's first attempt. Ahead of its turn it leaves
// kRoomKeptFree on the disk, so that the work ahead never takes the room a
// summary or the log would have had in its turn, and leaves a leftover .tmp of
// its name to the turn. Its failure is noted in `progress`: counted as the
// summary's first attempt, unless it may not be the serial run's (a hold the
// turn waits out, room the work ahead may have taken).
Attempted prepare(const std::filesystem::path& path, const OutputGroup& group, Progress& progress,
                  std::atomic<Refusal>& refusal) {
  if (util::in_its_turn()) {
    (void)existed(progress, path);
    auto file = attempt(path, group, in_turn(progress));
    if (!file) return {std::nullopt, std::move(file.error())};
    return {std::move(*file), std::nullopt};
  }
  if (refusal.load(std::memory_order_relaxed) != Refusal::None) return {};
  auto room = io::free_space(".");
  if (!room || *room < bytes_of(group) || *room - bytes_of(group) < kRoomKeptFree) {
    refusal.store(Refusal::Room, std::memory_order_relaxed);
    return {};
  }
  io::NoWaitingForHolds no_waiting;
  (void)existed(progress, path);
  auto file = attempt(path, group, Attempt::Ahead);
  if (file) return {std::move(*file), std::nullopt};
  if (file.error().kind() == "AlreadyExists") {  // the first step of the turn's first attempt
    progress.leftover.store(true, std::memory_order_relaxed);
    Refusal none = Refusal::None;  // a refusal for room stays one
    refusal.compare_exchange_strong(none, Refusal::Leftover, std::memory_order_relaxed);
  } else if (no_waiting.met_a_hold()) {
    // The turn waits it out, as a run without work ahead does.
  } else if (is_no_room(file.error())) {
    progress.no_room.store(true, std::memory_order_relaxed);
  } else {
    progress.failed.store(true, std::memory_order_relaxed);
  }
  return {};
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
  // other. A summary's .tmp is attempted at most twice, in any run: a first
  // attempt made ahead that failed is the first of the two, so that the second
  // is made in its turn, as in a run without work ahead; where it may have failed
  // for the work ahead alone (a hold, room that summaries prepared ahead hold),
  // the turn makes both. Once the work ahead was refused, the rest is written in
  // turn; what was prepared before is still renamed in its turn.
  std::atomic<Refusal> refusal{Refusal::None};
  std::vector<Progress> progress(groups.size());
  util::Policy ahead_policy = policy;
  ahead_policy.weight = std::min<uint64_t>(policy.weight, kRoomKeptFree / 2);
  util::InOrder<Attempted> ahead(
      groups.size(), ahead_policy, [&](size_t i) { return prepare(paths[i], groups[i], progress[i], refusal); },
      [&](size_t i) { return bytes_of(groups[i]); });
  bool dropped = false;  // for good: the disk has too little room for work ahead
  // Frees what the work ahead holds, for good, where that may be the room the
  // turn lacked; true if it held anything.
  auto drop_for_room = [&] {
    if (dropped || !ahead.any_started()) return false;
    ahead.drop_ahead();
    dropped = true;
    return true;
  };
  for (size_t i = 0; i < groups.size(); ++i) {
    log::info("Writing to file {}", names[i]);
    Attempted work = ahead.take();
    if (existed(progress[i], paths[i])) log::info("    File already exists, overwriting it");
    int attempts_left = progress[i].failed.load(std::memory_order_relaxed) ? 1 : 2;
    if (progress[i].no_room.load(std::memory_order_relaxed)) (void)drop_for_room();
    // A failure of an attempt in its turn counts, unless it found no room while
    // work ahead held some: that is freed, and the attempt made again.
    auto settle = [&](io::IoError error) {
      if (!(is_no_room(error) && drop_for_room())) --attempts_left;
      work.failure.emplace(std::move(error));
    };
    if (work.failure) settle(std::move(*work.failure));
    while (!work.file && attempts_left > 0) {
      if (auto file = attempt(paths[i], groups[i], in_turn(progress[i])); file) {
        work.file.emplace(std::move(*file));
      } else {
        settle(std::move(file.error()));
      }
    }
    Status status;
    if (!work.file) {
      status = io_failure(std::move(*work.failure));
    } else if (auto c = work.file->commit(); !c) {
      status = io_failure(std::move(c.error()));
    } else {
      log::info("    Wrote {} entries", groups[i].entries);
    }
    if (!status) {
      ahead.drop_ahead();  // the summaries prepared after this one are removed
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
