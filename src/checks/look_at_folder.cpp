#include "checks/look_at_folder.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "checks/no_text.h"
#include "checks/refused_file.h"
#include "checks/shortcut.h"
#include "formats/date_forms.h"
#include "formats/export_facts.h"
#include "formats/kinds.h"
#include "formats/lines.h"
#include "io/file.h"
#include "io/file_names.h"
#include "io/path_text.h"
#include "util/waiting_work.h"
#include "util/ascii.h"

namespace converter::checks {
namespace {

namespace fs = std::filesystem;
using formats::ExportKind;
using formats::MonthIndex;

std::string file_name(const PathText& path) { return io::path_text_lossy(fs::path(path).filename()); }

// A 64-bit hash of a line, a word at a time: the exports are read again for
// it, and the screen must cost little beside the run.
uint64_t line_hash(std::string_view line) {
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ line.size();
  size_t at = 0;
  for (; at + 8 <= line.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, line.data() + at, 8);
    hash = (hash ^ word) * 0xff51afd7ed558ccdull;
    hash ^= hash >> 32;
  }
  uint64_t rest = 0;
  std::memcpy(&rest, line.data() + at, line.size() - at);
  hash = (hash ^ rest) * 0xc4ceb9fe1a85ec53ull;
  return hash ^ (hash >> 29);
}

// The hash of a whole file's lines in their order (line ends aside).
struct SequenceHash {
  uint64_t value = 0;
  void add(uint64_t line) { value = (value ^ line) * 0x9E3779B97F4A7C15ull + 1; }
};

// Files Office and a Mac write beside the ones they handle: never exports.
std::optional<Ignored::Why> owner_file(std::string_view name) {
  if (name.starts_with("._")) return Ignored::MacMetadata;
  if (name.starts_with("~$")) return Ignored::OfficeOwner;
  return std::nullopt;
}

// A file whose contents the program cannot read, though exports may be in it.
std::optional<NotRead::What> container(std::string_view name) {
  std::string ending = util::lower_ascii(name.substr(std::min(name.size(), name.rfind('.'))));
  if (ending == ".zip" || ending == ".7z" || ending == ".rar") return NotRead::Archive;
  if (ending == ".eml" || ending == ".msg") return NotRead::Mail;
  if (ending == ".lnk" || ending == ".url") return NotRead::Shortcut;
  return std::nullopt;
}

// Calls work(i) for each i below n, on threads a core (at most
// util::kMostCores, this one among them): the run is over and nothing else waits. A thread that cannot be started
// leaves its share to the others; the first exception is thrown again here,
// once every thread has ended.
template <class Work>
void on_threads(size_t n, const Work& work) {
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::exception_ptr failure;  // GUARDED_BY(mu)
  auto worker = [&] {
    try {
      for (size_t i; (i = next++) < n;) work(i);
    } catch (...) {
      std::lock_guard lock(mu);
      if (!failure) failure = std::current_exception();
      next = n;
    }
  };
  std::vector<std::thread> threads;
  size_t wanted = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, util::kMostCores) - 1;
  for (size_t i = 0; i < wanted && i + 1 < n; ++i) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// Months in order, each once; lines are mostly of one or two.
class Months {
 public:
  void add(MonthIndex month) {
    if (!values_.empty() && values_.back() == month) return;
    auto at = std::lower_bound(values_.begin(), values_.end(), month);
    if ((at == values_.end() || *at != month) && values_.size() < kMost) values_.insert(at, month);
  }
  // Each month from `first` to `last`, as far as they are kept: a line may run
  // to 31.12.9999, and its cost must not grow with its span.
  void add(MonthIndex first, MonthIndex last) {
    for (MonthIndex month = first; month <= last && month - first < static_cast<MonthIndex>(kMost); ++month) add(month);
  }
  void add(const Months& other) {
    for (MonthIndex month : other.values_) add(month);
  }
  bool empty() const { return values_.empty(); }
  const std::vector<MonthIndex>& values() const { return values_; }

 private:
  static constexpr size_t kMost = 64;  // enough to name them
  std::vector<MonthIndex> values_;
};

// One line of a taken export, as the checks keep it.
struct LineFact {
  uint64_t line;
  uint64_t record;        // the hash of its record key
  formats::DaySpan days;  // first is kUndated where the dates are not known
  // A line whose amount is negative: the hash of the line without the
  // amount's sign, which the line it cancels has. Any other: what it pays (its
  // record but the dates, and its amount), 0 where the kind does not ask.
  uint64_t value = 0;
  uint32_t name = 0;  // the hash of the name of its person; 0 where the kind names none
  bool negative = false;
  static constexpr int kUndated = INT32_MIN;
  bool dated() const { return days.first != kUndated; }
  // The line with its amount's sign left out, its lowest bit the sign: a line
  // and its cancellation differ in that bit alone.
  uint64_t unsigned_line() const { return negative ? value | 1 : line & ~uint64_t{1}; }
  uint64_t paid() const { return negative ? 0 : value; }
};

// A table from 64-bit hashes to two numbers, by open addressing: the checks
// look up every line twice, and a node-based map costs several times as much.
class HashTable {
 public:
  struct Slot {
    uint64_t key = 0;  // 0: empty (a hash of 0 is taken as 1)
    uint32_t a = 0, b = 0;
  };

  explicit HashTable(size_t most) {
    size_t capacity = 16;
    while (capacity < 2 * most) capacity *= 2;
    slots_.resize(capacity);
  }

  // The slot of `key`, and whether it was empty (then its key is set and a, b are 0).
  // REQUIRES: fewer keys than `most` added in all.
  std::pair<Slot*, bool> find_or_add(uint64_t key) {
    key = key ? key : 1;
    size_t mask = slots_.size() - 1;
    for (size_t at = (key ^ (key >> 29)) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.key == key) return {&slot, false};
      if (slot.key == 0) {
        slot.key = key;
        return {&slot, true};
      }
    }
  }

  // The slot of `key`, or null where it was never added.
  const Slot* find(uint64_t key) const {
    key = key ? key : 1;
    size_t mask = slots_.size() - 1;
    for (size_t at = (key ^ (key >> 29)) & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.key == key) return &slot;
      if (slot.key == 0) return nullptr;
    }
  }

 private:
  std::vector<Slot> slots_;
};

// One client's lines in one taken export, and how they lie to the period's month.
struct Part {
  std::string client;
  std::vector<LineFact> lines;
  bool in_month = false;
  Months months, later;  // of all its lines; of those wholly after the month
  Months earlier;        // of its lines wholly before the month
  size_t earlier_lines = 0, negative_lines = 0;
  // Each person's hash and name's, once for each run of lines that repeat them.
  std::vector<std::pair<uint64_t, uint32_t>> names;
};

// What one taken export holds now, read as bytes: it was checked when it was
// taken. Found on any thread, from the file alone.
struct FileLines {
  formats::ClientPeriod header;
  std::vector<Part> parts;
  uint64_t sequence = 0;
  bool read = false;  // false: gone since; as it was then, it is in the summaries
};

Part& part_of(FileLines& file, std::string_view client) {
  for (auto part = file.parts.rbegin(); part != file.parts.rend(); ++part) {
    if (part->client == client) return *part;
  }
  return file.parts.emplace_back(Part{std::string(client), {}, false, {}, {}, {}, 0, 0, {}});
}

std::string_view without_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A line's person and name as written, with their hashes: most lines repeat
// those of the line before.
struct Named {
  std::string_view person, name;
  uint64_t person_hash = 0;
  uint32_t name_hash = 0;
};

// What a line's values say beyond its record (ExportKind): its form without
// its amount's sign, or what it pays; its person and name (`named`: those of
// the line before, then this line's, added to the part's where they change).
void add_values(const ExportKind& kind, std::string_view line, const formats::LineRecord& record, LineFact& fact,
                Named& named, Part& part) {
  formats::SignedAmount amount = formats::signed_amount(record.amount);
  thread_local std::string key;
  if (amount.negative) {
    size_t sign = static_cast<size_t>(record.amount.data() - line.data()) + amount.sign_at;
    key.assign(line.substr(0, sign)).append(line.substr(sign + 1));
    fact.value = line_hash(key);
    fact.negative = true;
  } else if (kind.amount_again_to_check && fact.dated() && !record.amount.empty()) {
    formats::undated_key(kind, record.key, key);
    fact.value = line_hash(key.append("^").append(record.amount)) | 1;
  }
  std::string_view name = without_blanks(record.name);
  if (kind.name_field == 0 || name.empty()) return;
  if (record.person != named.person || name != named.name || named.person_hash == 0) {
    named = {record.person, name, line_hash(record.person) | 1, static_cast<uint32_t>(line_hash(name)) | 1};
  }
  fact.name = named.name_hash;
  std::pair<uint64_t, uint32_t> person{named.person_hash, named.name_hash};
  if (part.names.empty() || part.names.back() != person) part.names.push_back(person);
}

FileLines read_taken_file(const ExportKind& kind, const PathText& path, io::Buffer& buffer) {
  FileLines file;
  auto header = kind.header_of_name(fs::path(path));
  if (!header) return file;
  auto text = io::read_file(fs::path(path), buffer);
  if (!text) return file;
  file.read = true;
  file.header = std::move(*header);
  auto month = formats::month_of_period(file.header.abrechnungszeitraum);
  const size_t lines = text->size() / 64 + 1;  // about twice an export's lines; more grow the vector
  SequenceHash sequence;
  Part* part = nullptr;
  Named named;
  formats::for_each_line(*text, [&](std::string_view line) {
    std::string_view client = kind.client_in_line ? line.substr(0, line.find('^')) : file.header.mandantennummer;
    if (!part || part->client != client) {
      part = &part_of(file, client);
      if (file.parts.size() == 1) part->lines.reserve(lines);
    }
    LineFact fact{line_hash(line), 0, {LineFact::kUndated, LineFact::kUndated}};
    sequence.add(fact.line);
    formats::LineRecord record = formats::line_record(kind, line);
    const auto& days = record.days;
    if (days && month) {
      fact.record = line_hash(record.key);
      fact.days = *days;
      part->months.add(days->first_month(), days->last_month());
      part->in_month |= days->touches(*month);
      if (days->first_month() > *month) part->later.add(days->first_month());
      if (days->last_month() < *month) {
        part->earlier.add(days->first_month(), days->last_month());
        ++part->earlier_lines;
      }
    } else {
      part->in_month = true;  // dates in other digits: not judged
    }
    add_values(kind, line, record, fact, named, *part);
    part->negative_lines += fact.negative;
    part->lines.push_back(fact);
    return true;
  });
  file.sequence = sequence.value;
  return file;
}

// The taken exports of every kind read again, per kind in walk order.
std::vector<std::vector<FileLines>> read_taken(const std::vector<formats::ConversionReport>& reports) {
  std::vector<std::vector<FileLines>> files(reports.size());
  std::vector<std::pair<size_t, size_t>> work;  // (kind, file)
  for (size_t k = 0; k < reports.size(); ++k) {
    files[k].resize(reports[k].taken.size());
    for (size_t i = 0; i < reports[k].taken.size(); ++i) work.emplace_back(k, i);
  }
  on_threads(work.size(), [&](size_t i) {
    thread_local io::Buffer buffer;
    auto [k, file] = work[i];
    files[k][file] = read_taken_file(*reports[k].kind, reports[k].taken[file], buffer);
  });
  return files;
}

using FilePair = std::pair<uint32_t, uint32_t>;  // the earlier file first
using PairCounts = std::map<FilePair, size_t>;

// One summary: the parts of the taken exports that went into it, in walk order
// (a file by its index among its kind's files read), and what they hold.
struct Summary {
  formats::ClientPeriod key;
  const ExportKind* kind = nullptr;
  std::vector<std::pair<uint32_t, const Part*>> parts;
  std::vector<uint32_t> files;  // each once
  bool in_month = false;
  Months months;
  std::vector<std::pair<uint32_t, Months>> later;  // files with lines wholly after the month
  PairCounts equal, changed;                        // lines, and records with other values, in two files
  PairCounts cancelled;                             // records of the first file the second cancels (by file)
  std::map<uint32_t, size_t> twice;                 // records twice in one file, where the kind counts them once
  std::set<uint64_t> two_names;                     // persons under two names
  size_t paid_again = 0;                            // lines of earlier months paying a month's amount again
  Months paid_again_months;
  std::vector<uint32_t> paid_again_files;
};

// The records that a line of one file cancels in another (the same line, the
// sign of its amount turned), by the pair of files: no other values, but a
// correction. Where no line is negative, there is none.
std::set<std::pair<uint64_t, FilePair>> match_cancellations(Summary& summary, size_t total) {
  std::set<std::pair<uint64_t, FilePair>> cancelled;
  size_t negative = 0;
  for (const auto& [file, part] : summary.parts) negative += part->negative_lines;
  if (negative == 0 || summary.files.size() < 2) return cancelled;
  HashTable first_file(total);  // a line's unsigned form and sign: the file it stood in first (a)
  for (const auto& [file, part] : summary.parts) {
    for (const LineFact& line : part->lines) {
      if (auto [slot, added] = first_file.find_or_add(line.unsigned_line()); added) slot->a = file;
    }
  }
  for (const auto& [file, part] : summary.parts) {
    for (const LineFact& line : part->lines) {
      if (!line.negative || !line.dated()) continue;
      const HashTable::Slot* other = first_file.find(line.unsigned_line() ^ 1);
      if (!other || other->a == file) continue;
      // The negative line is taken for the cancellation, its file for the later one.
      if (cancelled.emplace(line.record, FilePair{std::min(other->a, file), std::max(other->a, file)}).second) {
        ++summary.cancelled[{other->a, file}];
      }
    }
  }
  return cancelled;
}

// Persons under two names in the summary (where the kind names them).
void match_names(Summary& summary) {
  if (summary.kind->name_field == 0) return;
  size_t runs = 0;
  for (const auto& [file, part] : summary.parts) runs += part->names.size();
  HashTable names(runs);  // a person: the name first met (a)
  for (const auto& [file, part] : summary.parts) {
    for (const auto& [person, name] : part->names) {
      auto [slot, added] = names.find_or_add(person);
      if (added) {
        slot->a = name;
      } else if (slot->a != name) {
        summary.two_names.insert(person);
      }
    }
  }
}

// Lines wholly in an earlier month with the record (its dates aside) and
// amount of a line of the month: the month's amount paid for that month again.
// A record of the earlier month that is also cancelled is recalculated, not paid twice.
void match_paid_again(Summary& summary, size_t total) {
  auto month = formats::month_of_period(summary.key.abrechnungszeitraum);
  if (!summary.kind->amount_again_to_check || !month) return;
  size_t earlier = 0;
  for (const auto& [file, part] : summary.parts) earlier += part->earlier_lines;
  if (earlier == 0) return;
  HashTable of_month(total), cancelled(total);
  for (const auto& [file, part] : summary.parts) {
    for (const LineFact& line : part->lines) {
      if (line.paid() != 0 && line.days.touches(*month)) of_month.find_or_add(line.paid());
      if (line.negative && line.dated()) cancelled.find_or_add(line.record);
    }
  }
  for (const auto& [file, part] : summary.parts) {
    for (const LineFact& line : part->lines) {
      if (line.paid() == 0 || line.days.last_month() >= *month || !of_month.find(line.paid()) ||
          cancelled.find(line.record)) {
        continue;
      }
      ++summary.paid_again;
      summary.paid_again_months.add(line.days.first_month(), line.days.last_month());
      if (summary.paid_again_files.empty() || summary.paid_again_files.back() != file) {
        summary.paid_again_files.push_back(file);
      }
    }
  }
}

// Lines that stand in two exports of the summary; records that stand in two
// with other values (the same key, overlapping days, another line); how its
// lines lie to its month.
void match(Summary& summary) {
  size_t total = 0;
  for (const auto& [file, part] : summary.parts) {
    total += part->lines.size();
    if (summary.files.empty() || summary.files.back() != file) summary.files.push_back(file);
  }
  const std::set<std::pair<uint64_t, FilePair>> cancelled = match_cancellations(summary, total);
  match_names(summary);
  match_paid_again(summary, total);
  const bool once_per_export = summary.kind->record_once_per_export;
  // A line: the file it stood in first (a), the last other file counted (b).
  HashTable lines(total);
  // A record: its last line's node (b, counted from 1); the nodes chain its lines.
  HashTable records(total);
  struct Node {
    uint32_t file, next;  // next: the record's line before, counted from 1; 0 for none
    uint64_t line;
    formats::DaySpan days;
    uint64_t unsigned_line;
    uint32_t name;
  };
  std::vector<Node> nodes;
  nodes.reserve(total);
  for (const auto& [file, part] : summary.parts) {
    summary.in_month |= part->in_month;
    summary.months.add(part->months);
    if (!part->later.empty()) summary.later.emplace_back(file, part->later);
    for (const LineFact& line : part->lines) {
      auto [seen, first] = lines.find_or_add(line.line);
      if (first) {
        seen->a = seen->b = file;
      } else if (seen->b != file) {
        seen->b = file;
        ++summary.equal[{seen->a, file}];
      }
      if (!line.dated()) continue;
      auto [record, added] = records.find_or_add(line.record);
      uint32_t other_file = UINT32_MAX;
      size_t looked = 0;
      bool twice = false;
      for (uint32_t n = record->b; n != 0 && looked < 64; n = nodes[n - 1].next, ++looked) {
        const Node& node = nodes[n - 1];
        // Another name is another person (match_names); a cancellation and
        // its new line are a correction.
        if (node.file != file && node.line != line.line && node.days.overlaps(line.days) && node.file != other_file &&
            node.name == line.name && !cancelled.contains({line.record, {node.file, file}})) {
          other_file = node.file;  // a record counts once per other file, as the nodes come by file
          ++summary.changed[{node.file, file}];
        }
        if (once_per_export && !twice && node.file == file && node.days.first == line.days.first &&
            node.days.last == line.days.last && (node.unsigned_line ^ line.unsigned_line()) != 1) {
          twice = true;
          ++summary.twice[file];
        }
      }
      nodes.push_back({file, record->b, line.line, line.days, line.unsigned_line(), line.name});
      record->b = static_cast<uint32_t>(nodes.size());
    }
  }
}

// What one kind's taken exports put into its summaries.
struct KindLines {
  const ExportKind* kind = nullptr;
  std::vector<const PathText*> files;  // the taken exports read again, in walk order
  std::vector<Summary> summaries;      // by client and period
  std::unordered_set<uint64_t> lines;  // every line of every summary, where asked for
  std::unordered_map<uint64_t, uint32_t> file_of_sequence;  // a whole file's lines: the file
};

KindLines summaries_of(const formats::ConversionReport& report, const std::vector<FileLines>& read, bool with_lines) {
  KindLines kind;
  kind.kind = report.kind;
  std::map<formats::ClientPeriod, size_t> index;
  for (size_t i = 0; i < read.size(); ++i) {
    const FileLines& file = read[i];
    if (!file.read) continue;
    auto number = static_cast<uint32_t>(kind.files.size());
    kind.files.push_back(&report.taken[i]);
    kind.file_of_sequence.emplace(file.sequence, number);
    for (const Part& part : file.parts) {
      formats::ClientPeriod key{part.client, file.header.abrechnungszeitraum};
      auto [at, added] = index.emplace(key, kind.summaries.size());
      if (added) {
        kind.summaries.emplace_back();
        kind.summaries.back().key = std::move(key);
        kind.summaries.back().kind = report.kind;
      }
      kind.summaries[at->second].parts.emplace_back(number, &part);
      if (with_lines) {
        for (const LineFact& line : part.lines) kind.lines.insert(line.line);
      }
    }
  }
  std::sort(kind.summaries.begin(), kind.summaries.end(),
            [](const Summary& a, const Summary& b) { return a.key < b.key; });
  return kind;
}

void add_pairs(const KindLines& kind, const PairCounts& pairs, std::vector<SharedLines>& out) {
  for (const auto& [pair, count] : pairs) out.push_back({*kind.files[pair.first], *kind.files[pair.second], count});
}

void find_shared(const KindLines& kind, FolderFacts& facts) {
  PairCounts equal, changed, cancelled;
  for (const Summary& summary : kind.summaries) {
    for (const auto& [pair, count] : summary.equal) equal[pair] += count;
    for (const auto& [pair, count] : summary.changed) changed[pair] += count;
    for (const auto& [pair, count] : summary.cancelled) cancelled[pair] += count;
  }
  add_pairs(kind, equal, facts.shared_lines);
  add_pairs(kind, changed, facts.changed_records);
  add_pairs(kind, cancelled, facts.cancellations);
}

void find_records_twice(const KindLines& kind, FolderFacts& facts) {
  std::map<uint32_t, size_t> twice;
  for (const Summary& summary : kind.summaries) {
    for (const auto& [file, count] : summary.twice) twice[file] += count;
  }
  for (const auto& [file, count] : twice) facts.records_twice.push_back({*kind.files[file], count});
}

std::string summary_name(const KindLines& kind, const Summary& summary) {
  return io::summary_file_name(kind.kind->name, summary.key.mandantennummer, summary.key.abrechnungszeitraum);
}

// Lines wholly in earlier months: the month's amounts paid again (found by
// match), and, where the kind asks, more than one line of earlier months
// beside the month's (a range exported; one alone is a late correction).
void find_earlier_lines(const KindLines& kind, FolderFacts& facts) {
  constexpr size_t kMostLateLines = 1;
  for (const Summary& summary : kind.summaries) {
    if (summary.paid_again > 0) {
      EarlierLines found{summary_name(kind, summary), summary.paid_again, summary.paid_again_months.values(), {}};
      for (uint32_t file : summary.paid_again_files) found.exports.push_back(*kind.files[file]);
      facts.paid_again.push_back(std::move(found));
    }
    if (!kind.kind->earlier_months_to_check || !summary.in_month) continue;
    EarlierLines found;
    found.summary = summary_name(kind, summary);
    Months months;
    for (const auto& [file, part] : summary.parts) {
      if (part->earlier_lines == 0) continue;
      found.count += part->earlier_lines;
      months.add(part->earlier);
      if (found.exports.empty() || found.exports.back() != *kind.files[file]) found.exports.push_back(*kind.files[file]);
    }
    found.months = months.values();
    if (found.count > kMostLateLines) facts.earlier_months.push_back(std::move(found));
  }
}

// The personnel numbers under two names, and the names, read again from the
// summary's exports: found only where match saw two names, so seldom.
void find_two_names(const KindLines& kind, FolderFacts& facts) {
  constexpr size_t kMostShown = 3;
  for (const Summary& summary : kind.summaries) {
    if (summary.two_names.empty()) continue;
    TwoNames found{summary_name(kind, summary), summary.two_names.size(), {}, {}};
    std::map<uint64_t, size_t> shown;  // a person: its place in found.persons
    io::Buffer buffer;
    for (uint32_t file : summary.files) {
      auto text = io::read_file(fs::path(*kind.files[file]), buffer);
      if (!text) continue;
      bool in_file = false;
      formats::for_each_line(*text, [&](std::string_view line) {
        if (kind.kind->client_in_line && line.substr(0, line.find('^')) != summary.key.mandantennummer) return true;
        formats::LineRecord record = formats::line_record(*kind.kind, line);
        uint64_t person = line_hash(record.person) | 1;
        if (!summary.two_names.contains(person) || without_blanks(record.name).empty()) return true;
        in_file = true;
        auto [at, added] = shown.emplace(person, found.persons.size());
        if (added && found.persons.size() < kMostShown) found.persons.push_back({std::string(record.person), {}});
        if (at->second >= found.persons.size()) return true;
        std::vector<std::string>& names = found.persons[at->second].names;
        std::string name(without_blanks(record.name));
        if (names.size() < 2 && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        return true;
      });
      if (in_file) found.exports.push_back(*kind.files[file]);
    }
    facts.two_names.push_back(std::move(found));
  }
}

// A number in `name` (a run of ASCII digits) that is one of `clients`, other
// than its leading `client` and the digits of its period.
std::optional<std::string> other_client_in_name(const ExportKind& kind, std::string_view name, std::string_view client,
                                                const std::set<std::string>& clients) {
  auto header = kind.header_of_name(io::path_from_utf8(name));
  size_t period_at = header ? name.find(header->abrechnungszeitraum) : std::string_view::npos;
  size_t period_end = period_at == std::string_view::npos ? 0 : period_at + header->abrechnungszeitraum.size();
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t at = 0; at < name.size();) {
    if (!digit(name[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < name.size() && digit(name[end])) ++end;
    std::string number(name.substr(at, end - at));
    bool own = (at == 0 && number == client) || (period_at != std::string_view::npos && at >= period_at && end <= period_end);
    if (!own && clients.contains(number)) return number;
    at = end;
  }
  return std::nullopt;
}

// The name without its leading `client` and the separator after it, where that
// is a name of `kind` for `other`; else empty.
std::string name_with_client(const ExportKind& kind, std::string_view name, std::string_view client,
                             std::string_view other) {
  if (name.size() <= client.size() + 1 || !name.starts_with(client)) return "";
  std::string rest(name.substr(client.size() + 1));
  auto header = kind.header_of_name(io::path_from_utf8(rest));
  return header && header->mandantennummer == other ? rest : "";
}

// An export of a kind whose client comes from its name, summarised under a
// number that no summary of another kind carries, whose name holds, among its
// other numbers, one that a summary of another kind carries: is that the client?
void find_client_in_name(const std::vector<KindLines>& kinds, FolderFacts& facts) {
  for (const KindLines& kind : kinds) {
    if (kind.kind->client_in_line) continue;
    std::set<std::string> others;  // the clients of the other kinds' summaries
    for (const KindLines& other : kinds) {
      if (&other == &kind) continue;
      for (const Summary& summary : other.summaries) others.insert(summary.key.mandantennummer);
    }
    if (others.empty()) continue;
    for (const Summary& summary : kind.summaries) {
      if (others.contains(summary.key.mandantennummer)) continue;
      for (uint32_t file : summary.files) {
        const PathText& path = *kind.files[file];
        std::string name = file_name(path);
        auto other = other_client_in_name(*kind.kind, name, summary.key.mandantennummer, others);
        if (!other) continue;
        std::string to_give = name_with_client(*kind.kind, name, summary.key.mandantennummer, *other);
        std::error_code error;
        if (!to_give.empty() && fs::exists(fs::path(path).parent_path() / io::path_from_utf8(to_give), error)) {
          to_give.clear();
        }
        facts.client_in_name.push_back({path, summary.key.mandantennummer, *other, std::move(to_give)});
      }
    }
  }
}

void find_month_misses(const KindLines& kind, FolderFacts& facts) {
  for (const Summary& summary : kind.summaries) {
    auto month = formats::month_of_period(summary.key.abrechnungszeitraum);
    if (!month || summary.months.empty()) continue;
    MonthMiss miss{summary_name(kind, summary), kind.kind, *month, false, {}, {}};
    Months months;
    std::vector<uint32_t> files;
    if (!summary.in_month) {
      miss.none_in_month = true;
      months = summary.months;
      files = summary.files;
    } else {
      for (const auto& [file, later] : summary.later) {
        months.add(later);
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
      }
    }
    if (files.empty()) continue;
    miss.months = months.values();
    for (uint32_t file : files) miss.exports.push_back(*kind.files[file]);
    (kind.kind->month_is_certain ? facts.month_misses : facts.month_misses_to_check).push_back(std::move(miss));
  }
}

void find_periods(const std::vector<KindLines>& kinds, FolderFacts& facts) {
  std::map<MonthIndex, std::vector<PathText>> periods;
  std::set<std::pair<MonthIndex, PathText>> listed;  // each export once a month
  for (const KindLines& kind : kinds) {
    for (const Summary& summary : kind.summaries) {
      auto month = formats::month_of_period(summary.key.abrechnungszeitraum);
      if (!month) continue;
      std::vector<PathText>& exports = periods[*month];
      for (uint32_t file : summary.files) {
        if (listed.emplace(*month, *kind.files[file]).second) exports.push_back(*kind.files[file]);
      }
    }
  }
  if (periods.size() < 2) return;
  for (auto& [month, exports] : periods) facts.periods.push_back({month, std::move(exports)});
}

// A file no kind took, whose contents decide; `beside`: the taken .txt export
// of its name but for the ending (Excel's .csv), if there is one.
struct ToJudge {
  PathText path;
  std::optional<PathText> beside;
  bool summary_word = false;  // its name holds "Zusammenfassung": only lines that are missing count
};

// Whether a name is a kind's, but for a typo (formats::name_to_give).
bool named_as_an_export(std::string_view name) {
  return std::any_of(formats::EXPORT_KINDS.begin(), formats::EXPORT_KINDS.end(),
                     [&](const ExportKind* kind) { return !formats::name_to_give(*kind, name).empty(); });
}

// The name to give a file of `kind`'s lines that was never read for the word
// "Zusammenfassung" in its name: the name without the word (and a blank, "_"
// or "-" beside it), where that is the kind's but for a typo; else empty.
std::string name_without_summary_word(const ExportKind& kind, std::string_view name) {
  size_t at = name.find(io::kSummaryWord);
  if (at == std::string_view::npos) return "";
  const size_t word = io::kSummaryWord.size();
  auto separator = [](char c) { return c == ' ' || c == '_' || c == '-'; };
  std::vector<std::string> candidates;
  if (at > 0 && separator(name[at - 1])) {
    candidates.push_back(std::string(name.substr(0, at - 1)) + std::string(name.substr(at + word)));
  }
  if (at + word < name.size() && separator(name[at + word])) {
    candidates.push_back(std::string(name.substr(0, at)) + std::string(name.substr(at + word + 1)));
  }
  candidates.push_back(std::string(name.substr(0, at)) + std::string(name.substr(at + word)));
  for (const std::string& candidate : candidates) {
    std::string to_give = formats::name_to_give(kind, candidate);
    if (!to_give.empty() && to_give.find(io::kSummaryWord) == std::string::npos) return to_give;
  }
  return "";
}

// A file no kind took, judged by its lines: no export line at all, a copy of a
// taken export, lines all in the summaries, or lines that are missing. Beside
// the export of its name, only missing lines count: the rest is a copy of it.
void judge_contents(const ToJudge& file, const std::vector<KindLines>& kinds, FolderFacts& facts) {
  const PathText& path = file.path;
  io::Buffer buffer;
  auto text = io::read_file(fs::path(path), buffer);
  if (!text) {
    facts.not_read.push_back({path, NotRead::Unreadable, std::move(text.error()), {}, false});
    return;
  }
  std::vector<size_t> fitting(kinds.size());
  formats::for_each_line(*text, [&](std::string_view line) {
    if (line.empty()) return true;
    for (size_t k = 0; k < kinds.size(); ++k) {
      // A line with its dates saved in another form is the kind's, saved again.
      fitting[k] += kinds[k].kind->line_fits(line) || formats::fits_with_dates_rewritten(*kinds[k].kind, line);
    }
    return true;
  });
  size_t best = std::max_element(fitting.begin(), fitting.end()) - fitting.begin();
  if ((kinds.empty() || fitting[best] == 0) && file.summary_word) return;  // a clerk's own summary, say
  if ((kinds.empty() || fitting[best] == 0) && file.beside) {
    facts.ignored.push_back({path, Ignored::EndingCopyOf, *file.beside});
    return;
  }
  if ((kinds.empty() || fitting[best] == 0) && holds_no_text(*text) && named_as_an_export(file_name(path))) {
    facts.no_text.push_back(path);
    return;
  }
  if (kinds.empty() || fitting[best] == 0) {
    facts.ignored.push_back({path, Ignored::NoExportLines, {}});
    return;
  }
  const KindLines& kind = kinds[best];
  SequenceHash sequence;
  size_t missing = 0, number = 0, invalid_line = 0;
  formats::for_each_line(*text, [&](std::string_view line) {
    ++number;
    if (line.empty()) return true;
    if (!kind.kind->line_fits(line)) {
      if (invalid_line == 0) invalid_line = number;
      missing += formats::fits_with_dates_rewritten(*kind.kind, line);  // saved again: its figures are not in
      return true;
    }
    uint64_t hash = line_hash(line);
    sequence.add(hash);
    missing += !kind.lines.contains(hash);
    return true;
  });
  if (file.summary_word && missing == 0) return;  // its lines are all in the summaries: a summary's copy
  if (missing > 0) {
    std::string name = file.summary_word ? name_without_summary_word(*kind.kind, file_name(path))
                                         : formats::name_to_give(*kind.kind, file_name(path));
    // Renamed to the name of another file beside it, it would replace that file
    // (a second export told apart by a blank, or the export beside a .csv).
    std::error_code error;
    fs::path target = fs::path(path).parent_path() / io::path_from_utf8(name);
    if (!name.empty() && fs::exists(target, error) && !fs::equivalent(target, fs::path(path), error)) name.clear();
    facts.misnamed.push_back({path, kind.kind, std::move(name), invalid_line, file.summary_word});
  } else if (file.beside) {
    facts.ignored.push_back({path, Ignored::EndingCopyOf, *file.beside});
  } else if (auto copy = kind.file_of_sequence.find(sequence.value); copy != kind.file_of_sequence.end() &&
                                                                       invalid_line == 0) {
    facts.ignored.push_back({path, Ignored::CopyOf, *kind.files[copy->second]});
  } else {
    facts.second_versions.push_back(path);
  }
}

// Whether a name ends in a dot and one to four letters or digits, not all
// digits ("x.pdf", "x.7z", but not "Lohn 3.2024" or ".DS_Store").
bool has_ending(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  if (dot == 0) return true;  // a name of a dot and a word: a system's file
  std::string_view ending = name.substr(dot + 1);
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return !ending.empty() && ending.size() <= 4 && std::all_of(ending.begin(), ending.end(), alnum) &&
         !std::all_of(ending.begin(), ending.end(), digit);
}

// Whether a file the walk passed over is named like an export but for its
// ending (or a typo), or has no ending at all, so that its contents decide.
bool named_like_an_export(std::string_view name) {
  return !has_ending(name) || named_as_an_export(name);
}

std::unordered_set<PathText> taken_paths(const std::vector<formats::ConversionReport>& reports) {
  std::unordered_set<PathText> taken;
  for (const auto& report : reports) taken.insert(report.taken.begin(), report.taken.end());
  return taken;
}

// The refusals of every kind: a file counts as not taken unless another kind
// took it; a refused file that holds no export line is plainly none, and one
// whose lines are all another kind's has the wrong name, which its lines
// decide (`to_judge`, for a run that completed).
void sort_refusals(const RunEnd& run, FolderFacts& facts, std::vector<ToJudge>& to_judge) {
  std::unordered_set<PathText> taken = taken_paths(run.reports), seen;
  for (const auto& report : run.reports) {
    for (const auto& refusal : report.refused) {
      if ((!refusal.walk_error && taken.contains(refusal.path)) || !seen.insert(refusal.path).second) continue;
      std::string name = file_name(refusal.path);
      if (auto why = owner_file(name); why && !refusal.walk_error) {
        facts.ignored.push_back({refusal.path, *why, {}});
        continue;
      }
      RefusedFile file = read_refused(refusal, *report.kind);
      if (file.blank && !report.kind->empty_is_normal) {
        facts.empty.push_back(refusal.path);  // as empty as one of no bytes
      } else if (file.no_text) {
        facts.no_text.push_back(refusal.path);  // named as the kind's export
      } else if (!file.holds_export_lines) {
        facts.ignored.push_back({refusal.path, Ignored::NoExportLines, {}});
      } else if (file.lines_of_kind && !run.stopped) {
        to_judge.push_back({refusal.path, std::nullopt});
      } else {
        facts.not_taken.push_back({refusal, report.kind, file.line_number, file.byte_order_mark, file.dates_in_other_form});
      }
    }
  }
}

// The names every kind refused (a .txt whose name fits none), in walk order.
std::vector<PathText> refused_by_every_kind(const std::vector<formats::ConversionReport>& reports) {
  std::vector<PathText> found;
  if (reports.size() != formats::EXPORT_KINDS.size()) return found;
  std::vector<std::unordered_set<PathText>> refused;
  for (size_t i = 1; i < reports.size(); ++i) {
    refused.emplace_back(reports[i].name_refused.begin(), reports[i].name_refused.end());
  }
  for (const PathText& path : reports.front().name_refused) {
    if (std::all_of(refused.begin(), refused.end(), [&](const auto& names) { return names.contains(path); })) {
      found.push_back(path);
    }
  }
  return found;
}

// Whether `path` stands in the working folder itself ("./x").
bool in_working_folder(const PathText& path) { return fs::path(path).parent_path() == fs::path("."); }

void find_not_renewed(const RunEnd& run, FolderFacts& facts) {
  if (run.reports.empty()) return;
  std::unordered_set<std::string> written;
  for (const auto& report : run.reports) written.insert(report.written.begin(), report.written.end());
  for (const auto& passed : run.reports.front().passed) {
    std::string name = file_name(passed.path);
    if (passed.link || !in_working_folder(passed.path) || written.contains(name) || !name.ends_with(io::kInputEnding)) {
      continue;
    }
    for (const ExportKind* kind : formats::EXPORT_KINDS) {
      if (name.starts_with(io::summary_name_prefix(kind->name))) {
        (run.stopped ? facts.not_written_after_stop : facts.old_summaries).push_back(name);
      }
    }
  }
}

// Whether a shortcut's target can hold exports: a folder, a text file, an
// archive, a saved mail, another shortcut, a file named like an export, or one
// the bytes do not tell; not a program or a web page.
bool can_hold_exports(const ShortcutTarget& target) {
  if (target.what == ShortcutTarget::Unknown) return true;
  if (target.what != ShortcutTarget::Path) return false;
  const std::string& path = target.path.empty() ? target.relative_path : target.path;
  std::string name = path.substr(std::min(path.size(), path.find_last_of("\\/") + 1));
  std::string ending = util::lower_ascii(name.substr(std::min(name.size(), name.rfind('.'))));
  return target.folder || name.empty() || container(name) || ending == io::kInputEnding || ending == ".csv" ||
         named_like_an_export(name);
}

// A shortcut, judged by its target: one into the folder itself was read
// anyway, one to a program or a web page is no export, one to anything else
// (or one whose bytes tell nothing) may stand for exports that are not here.
// `root`: the working folder's full path.
void judge_shortcut(const PathText& path, std::string_view root, FolderFacts& facts) {
  ShortcutTarget target;
  std::error_code error;
  auto size = fs::file_size(fs::path(path), error);
  io::Buffer buffer;
  if (!error && size <= kMostShortcutBytes) {
    if (auto bytes = io::read_file(fs::path(path), buffer)) {
      bool url = util::lower_ascii(file_name(path)).ends_with(".url");
      target = url ? internet_shortcut_target(*bytes) : shell_link_target(*bytes);
    }
  }
  if (points_inside(target, io::path_text_lossy(fs::path(path).parent_path()), root)) {
    facts.ignored.push_back({path, Ignored::ShortcutInside, {}});
  } else if (can_hold_exports(target)) {
    facts.not_read.push_back({path, NotRead::Shortcut, std::nullopt,
                              target.path.empty() ? target.relative_path : target.path, target.folder});
  }
}

// Whether two files hold the same bytes (sizes first: a copy of another day
// seldom has the same size).
bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code error_a, error_b;
  auto size_a = fs::file_size(a, error_a), size_b = fs::file_size(b, error_b);
  if (error_a || error_b || size_a != size_b) return false;
  io::Buffer buffer_a, buffer_b;
  auto bytes_a = io::read_file(a, buffer_a);
  auto bytes_b = io::read_file(b, buffer_b);
  return bytes_a && bytes_b && *bytes_a == *bytes_b;
}

// A file with "Zusammenfassung" in its name, which the run never reads: a copy
// of a summary this run wrote, elsewhere in the tree, that differs from it (an
// import may take it from there); one of this program's summaries, or a
// clerk's, is nothing to say; an export under such a name is judged by its
// lines, only missing ones counting.
void sort_summary_named(const PathText& path, const std::string& name, const std::unordered_set<std::string>& written,
                        FolderFacts& facts, std::vector<ToJudge>& to_judge) {
  if (written.contains(name)) {
    if (!in_working_folder(path) && !same_bytes(fs::path(path), io::path_from_utf8(name))) {
      facts.summary_copies.push_back(path);
    }
    return;
  }
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (const ExportKind* kind : formats::EXPORT_KINDS) {
    std::string prefix = io::summary_name_prefix(kind->name);
    if (name.starts_with(prefix) && name.size() > prefix.size() && digit(name[prefix.size()])) return;  // a summary
  }
  bool an_export = std::any_of(formats::EXPORT_KINDS.begin(), formats::EXPORT_KINDS.end(),
                               [&](const ExportKind* kind) { return !name_without_summary_word(*kind, name).empty(); });
  if (an_export) to_judge.push_back({path, std::nullopt, true});
}

// What the walk passed over: containers and links, owner files, and files
// named like an export but for their ending, beside the .txt taken or not;
// shortcuts by their targets, and names that hold "Zusammenfassung".
void sort_passed(const RunEnd& run, FolderFacts& facts, std::vector<ToJudge>& to_judge) {
  if (run.reports.empty()) return;
  std::unordered_set<PathText> taken = taken_paths(run.reports);
  std::unordered_set<std::string> written;
  for (const auto& report : run.reports) written.insert(report.written.begin(), report.written.end());
  std::error_code error;
  const std::string root = io::path_text_lossy(fs::current_path(error));
  for (const auto& passed : run.reports.front().passed) {
    std::string name = file_name(passed.path);
    if (name == io::kLogFileName || name == io::kLockFileName) continue;
    if (name.find(io::kSummaryWord) != std::string::npos) {
      if (!passed.link) sort_summary_named(passed.path, name, written, facts, to_judge);
      continue;
    }
    if (passed.link) {
      facts.not_read.push_back({passed.path, NotRead::Link, std::nullopt, {}, false});
    } else if (auto what = container(name); what == NotRead::Shortcut) {
      judge_shortcut(passed.path, error ? "" : root, facts);
    } else if (what) {
      facts.not_read.push_back({passed.path, *what, std::nullopt, {}, false});
    } else if (!named_like_an_export(name)) {
      continue;
    } else if (auto why = owner_file(name)) {
      facts.ignored.push_back({passed.path, *why, {}});
    } else {
      fs::path beside = fs::path(passed.path).replace_extension(io::kInputEnding);
      bool beside_taken = taken.contains(beside.native());
      to_judge.push_back({passed.path, beside_taken ? std::optional(beside.native()) : std::nullopt});
    }
  }
}

// A kind's example name is given with its pattern only where no file of the
// run has that name and its client (if the name carries one) is none of the
// run's: named after it, a file would replace another client's export, or its
// lines would go into another client's summary.
void settle_examples(const RunEnd& run, const std::vector<KindLines>& kinds, FolderFacts& facts) {
  if (facts.misnamed.empty()) return;
  std::unordered_set<std::string> names;
  for (const auto& report : run.reports) {
    for (const PathText& path : report.taken) names.insert(file_name(path));
    for (const PathText& path : report.name_refused) names.insert(file_name(path));
    for (const auto& refusal : report.refused) names.insert(file_name(refusal.path));
    for (const auto& passed : report.passed) names.insert(file_name(passed.path));
  }
  std::set<std::string> clients;
  for (const KindLines& kind : kinds) {
    for (const Summary& summary : kind.summaries) clients.insert(summary.key.mandantennummer);
  }
  for (Misnamed& file : facts.misnamed) {
    std::string example(file.kind->example_name);
    auto header = file.kind->header_of_name(io::path_from_utf8(example));
    file.give_example = !names.contains(example) && !(header && clients.contains(header->mandantennummer));
  }
}

}  // namespace

void look_at_folder(RunEnd& run) {
  FolderFacts& facts = run.facts;
  std::vector<ToJudge> to_judge;
  sort_refusals(run, facts, to_judge);
  find_not_renewed(run, facts);
  if (run.stopped) return;
  try {
    sort_passed(run, facts, to_judge);
    for (const PathText& path : refused_by_every_kind(run.reports)) {
      if (auto why = owner_file(file_name(path))) {
        facts.ignored.push_back({path, *why, {}});
      } else {
        to_judge.push_back({path, std::nullopt});
      }
    }
    std::vector<std::vector<FileLines>> read = read_taken(run.reports);
    std::vector<KindLines> kinds;
    std::vector<Summary*> summaries;
    for (size_t k = 0; k < run.reports.size(); ++k) {
      kinds.push_back(summaries_of(run.reports[k], read[k], !to_judge.empty()));
      for (Summary& summary : kinds.back().summaries) summaries.push_back(&summary);
    }
    on_threads(summaries.size(), [&](size_t i) { match(*summaries[i]); });
    for (const KindLines& kind : kinds) {
      find_shared(kind, facts);
      find_month_misses(kind, facts);
      find_records_twice(kind, facts);
      find_earlier_lines(kind, facts);
      find_two_names(kind, facts);
    }
    find_periods(kinds, facts);
    find_client_in_name(kinds, facts);
    for (const auto& report : run.reports) {
      if (!report.kind->empty_is_normal) facts.empty.insert(facts.empty.end(), report.empty.begin(), report.empty.end());
    }
    for (const ToJudge& file : to_judge) judge_contents(file, kinds, facts);
    settle_examples(run, kinds, facts);
  } catch (const std::exception&) {  // memory for the hashes: the run is over, only the screen says less
    facts.contents_unchecked = true;
  }
}

}  // namespace converter::checks
