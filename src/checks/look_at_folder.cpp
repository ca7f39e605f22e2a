#include "checks/look_at_folder.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "checks/no_text.h"
#include "checks/refused_file.h"
#include "checks/saved_again.h"
#include "checks/shortcut.h"
#include "formats/converter.h"
#include "formats/export_facts.h"
#include "formats/kinds.h"
#include "formats/lines.h"
#include "io/file.h"
#include "io/file_names.h"
#include "io/path_text.h"
#include "util/ascii.h"
#include "util/bytes_hash.h"
#include "util/waiting_work.h"

namespace converter::checks {
namespace {

namespace fs = std::filesystem;
using formats::ExportKind;
using formats::MonthIndex;

// The walk's paths ("./sub/a.txt") are taken apart here in their own spelling,
// not through fs::path: this runs for every file the walk passed over, and a
// folder holds tens of thousands of summaries.
bool is_separator(PathText::value_type c) { return c == '/' || c == fs::path::preferred_separator; }

std::string file_name(const PathText& path) {
  size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1])) --start;
  return io::path_text_lossy(fs::path(path.substr(start)));
}

// A 64-bit hash of a line: the exports are read again for it, and the screen
// must cost little beside the run.
uint64_t line_hash(std::string_view line) { return util::bytes_hash(line); }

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

// Work that only computes (the run is over, nothing else waits): a thread a
// core from the start, and never more, however long an item takes.
constexpr util::Policy kComputing{
    .threads = util::kMostCores + 1, .slow = std::chrono::hours(1), .recent = 8, .window = 4096, .computes = true};

// Calls work(i) for each i below n on util's engine, with `policy` (the
// reading's where the work reads files, kComputing where it computes); the
// first item's exception (std::bad_alloc included) is thrown here, once the
// threads have ended.
template <class Work>
void on_threads(size_t n, const util::Policy& policy, const Work& work) {
  struct Done {};
  util::InOrder<Done> items(n, policy, [&](size_t i) {
    work(i);
    return Done{};
  });
  for (size_t i = 0; i < n; ++i) items.take();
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

  HashTable() : HashTable(0) {}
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
  bool contains(uint64_t key) const { return find(key) != nullptr; }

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
  // Each line's person (ExportKind::person_field) and the name it goes by (0
  // where the kind or the line names none), hashed, once for each run of
  // lines that repeat them.
  std::vector<std::pair<uint64_t, uint32_t>> persons;
};

// What one taken export holds now, read as bytes: it was checked when it was
// taken. Found on any thread, from the file alone.
struct FileLines {
  formats::ClientPeriod header;
  std::vector<Part> parts;
  uint64_t sequence = 0;
  bool read = false;  // false: gone since; as it was then, it is in the summaries
  // Where asked for: each line's saved_again::normal_hash, in order, and their sequence.
  std::vector<uint64_t> normal;
  uint64_t normal_sequence = 0;
};

// The part of `client`, found through `index` (client -> its part), which
// holds views of the text being read: one look-up a change of client,
// whatever the number of clients.
Part& part_of(FileLines& file, std::unordered_map<std::string_view, size_t>& index, std::string_view client) {
  auto [at, added] = index.try_emplace(client, file.parts.size());
  if (added) file.parts.push_back(Part{std::string(client), {}, false, {}, {}, {}, 0, 0, {}});
  return file.parts[at->second];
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
// `key`: a buffer the file's lines use again, one after the other.
void add_values(const ExportKind& kind, std::string_view line, const formats::LineRecord& record, LineFact& fact,
                Named& named, Part& part, std::string& key) {
  formats::SignedAmount amount = formats::signed_amount(record.amount);
  if (amount.negative) {
    size_t sign = static_cast<size_t>(record.amount.data() - line.data()) + amount.sign_at;
    key.assign(line.substr(0, sign)).append(line.substr(sign + 1));
    fact.value = line_hash(key);
    fact.negative = true;
  } else if (kind.amount_again_to_check && fact.dated() && !record.amount.empty()) {
    formats::undated_key(kind, record.key, key);
    fact.value = line_hash(key.append("^").append(record.amount)) | 1;
  }
  if (kind.person_field == 0) return;
  // A line without a personnel number (the firm's own) names no person: what
  // stands in its name field is no person's name.
  std::string_view name =
      kind.name_field == 0 || record.person.empty() ? std::string_view() : without_blanks(record.name);
  if (record.person != named.person || name != named.name || named.person_hash == 0) {
    named = {record.person, name, line_hash(record.person) | 1,
             name.empty() ? 0 : static_cast<uint32_t>(line_hash(name)) | 1};
  }
  fact.name = named.name_hash;
  std::pair<uint64_t, uint32_t> person{named.person_hash, named.name_hash};
  if (part.persons.empty() || part.persons.back() != person) part.persons.push_back(person);
}

FileLines read_taken_file(const ExportKind& kind, const PathText& path, io::Buffer& buffer, bool with_normal) {
  FileLines file;
  auto header = kind.header_of_name(fs::path(path));
  if (!header) return file;
  auto text = unless_out_of_memory(io::read_file(fs::path(path), buffer));
  if (!text) return file;
  file.read = true;
  file.header = std::move(*header);
  auto month = formats::month_of_period(file.header.abrechnungszeitraum);
  const size_t lines = text->size() / 64 + 1;  // about twice an export's lines; more grow the vector
  if (with_normal) file.normal.reserve(lines);
  SequenceHash sequence, normal_sequence;
  std::unordered_map<std::string_view, size_t> index;
  Part* part = nullptr;
  Named named;
  std::string key;  // for add_values: one a file, where a thread_local would outlive the thread's storage on mingw
  formats::for_each_line(*text, [&](std::string_view line) {
    if (with_normal) {
      file.normal.push_back(saved_again::normal_hash(line));
      normal_sequence.add(file.normal.back());
    }
    std::string_view client = kind.client_in_line ? line.substr(0, line.find('^')) : file.header.mandantennummer;
    if (!part || part->client != client) {
      part = &part_of(file, index, client);
      if (file.parts.size() == 1) part->lines.reserve(lines);
    }
    LineFact fact{line_hash(line), 0, {LineFact::kUndated, LineFact::kUndated}, 0, 0, false};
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
    add_values(kind, line, record, fact, named, *part, key);
    part->negative_lines += fact.negative;
    part->lines.push_back(fact);
    return true;
  });
  file.sequence = sequence.value;
  file.normal_sequence = normal_sequence.value;
  return file;
}

// The taken exports of every kind read again, per kind in walk order; with
// their lines' normal forms for the kinds whose lines a file not taken holds.
std::vector<std::vector<FileLines>> read_taken(const std::vector<formats::ConversionReport>& reports,
                                               const std::vector<const ExportKind*>& with_normal) {
  std::vector<std::vector<FileLines>> files(reports.size());
  std::vector<std::pair<size_t, size_t>> work;  // (kind, file)
  for (size_t k = 0; k < reports.size(); ++k) {
    files[k].resize(reports[k].taken.size());
    for (size_t i = 0; i < reports[k].taken.size(); ++i) work.emplace_back(k, i);
  }
  on_threads(work.size(), formats::kFilesAhead, [&](size_t i) {
    io::Buffer buffer;
    auto [k, file] = work[i];
    const ExportKind& kind = *reports[k].kind;
    bool normal = std::find(with_normal.begin(), with_normal.end(), &kind) != with_normal.end();
    files[k][file] = read_taken_file(kind, reports[k].taken[file], buffer, normal);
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
  for (const auto& [file, part] : summary.parts) runs += part->persons.size();
  HashTable names(runs);  // a person: the name first met (a)
  for (const auto& [file, part] : summary.parts) {
    for (const auto& [person, name] : part->persons) {
      if (name == 0) continue;  // a line without a name names no other one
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
  std::vector<const FileLines*> read;  // what each of them holds
  std::vector<Summary> summaries;      // by client and period
  // Where asked for (FileLines::normal): every line of every summary, and a
  // whole file's lines: the file, both in their normal forms; and for each
  // count in `starts` of summaries_of, a file's first lines of that count: the
  // file (a file judged from its first kPrefix bytes is a copy of an export
  // whose start it is).
  HashTable normal_lines;
  std::unordered_map<uint64_t, uint32_t> file_of_normal_sequence;
  std::map<std::pair<size_t, uint64_t>, uint32_t> file_of_normal_start;
};

// `starts`: the counts of lines of the files judged from their start that hold
// this kind's lines.
KindLines summaries_of(const formats::ConversionReport& report, const std::vector<FileLines>& read,
                       const std::set<size_t>& starts) {
  KindLines kind{report.kind};
  size_t normal = 0;
  for (const FileLines& file : read) normal += file.normal.size();
  kind.normal_lines = HashTable(normal);
  // Each summary's parts by client and period: the summaries are then made in
  // that order, each in its place once (a summary is heavy to move).
  std::map<formats::ClientPeriod, std::vector<std::pair<uint32_t, const Part*>>> index;
  for (size_t i = 0; i < read.size(); ++i) {
    const FileLines& file = read[i];
    if (!file.read) continue;
    auto number = static_cast<uint32_t>(kind.files.size());
    kind.files.push_back(&report.taken[i]);
    kind.read.push_back(&file);
    if (!file.normal.empty()) {
      kind.file_of_normal_sequence.emplace(file.normal_sequence, number);
      SequenceHash start;
      auto count = starts.begin();
      for (size_t at = 0; at < file.normal.size(); ++at) {
        kind.normal_lines.find_or_add(file.normal[at]);
        start.add(file.normal[at]);
        for (; count != starts.end() && *count <= at + 1; ++count) {
          if (*count == at + 1) kind.file_of_normal_start.emplace(std::pair(*count, start.value), number);
        }
      }
    }
    for (const Part& part : file.parts) {
      index[formats::ClientPeriod{part.client, file.header.abrechnungszeitraum}].emplace_back(number, &part);
    }
  }
  kind.summaries.reserve(index.size());
  while (!index.empty()) {
    auto node = index.extract(index.begin());
    Summary& summary = kind.summaries.emplace_back();
    summary.key = std::move(node.key());
    summary.kind = report.kind;
    summary.parts = std::move(node.mapped());
  }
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

// The records that a negative line wholly in an earlier month cancels there:
// an earlier month corrected (the line cancelled and, mostly, booked anew).
std::unordered_set<uint64_t> corrected_earlier(const Summary& summary) {
  std::unordered_set<uint64_t> corrected;
  auto month = formats::month_of_period(summary.key.abrechnungszeitraum);
  if (!month) return corrected;
  for (const auto& [file, part] : summary.parts) {
    if (part->negative_lines == 0 || part->earlier_lines == 0) continue;
    for (const LineFact& line : part->lines) {
      if (line.negative && line.dated() && line.days.last_month() < *month) corrected.insert(line.record);
    }
  }
  return corrected;
}

// The summary's lines in its month, and those whose dates are not known.
size_t lines_of_month(const Summary& summary, formats::MonthIndex month) {
  size_t count = 0;
  for (const auto& [file, part] : summary.parts) {
    for (const LineFact& line : part->lines) count += !line.dated() || line.days.touches(month);
  }
  return count;
}

// Lines wholly in earlier months: the month's amounts paid again (found by
// match), and, where the kind asks, lines of earlier months beside the
// month's as a range exported holds them: more than one, and at least a third
// as many as the month's own. Late sick notes are one or a few beside a month's
// many; the lines of a record an earlier month's cancellation corrects are
// none.
void find_earlier_lines(const KindLines& kind, FolderFacts& facts) {
  constexpr size_t kMostLateLines = 1;
  constexpr size_t kMonthLinesALateLine = 3;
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
    const std::unordered_set<uint64_t> corrected = corrected_earlier(summary);
    auto month = formats::month_of_period(summary.key.abrechnungszeitraum);
    for (const auto& [file, part] : summary.parts) {
      if (part->earlier_lines == 0) continue;
      size_t count = part->earlier_lines;
      if (corrected.empty()) {
        months.add(part->earlier);
      } else {  // the lines again, those of corrected records left out
        count = 0;
        for (const LineFact& line : part->lines) {
          if (!line.dated() || line.days.last_month() >= *month || corrected.contains(line.record)) continue;
          ++count;
          months.add(line.days.first_month(), line.days.last_month());
        }
        if (count == 0) continue;
      }
      found.count += count;
      if (found.exports.empty() || found.exports.back() != *kind.files[file]) found.exports.push_back(*kind.files[file]);
    }
    if (found.count <= kMostLateLines || found.count * kMonthLinesALateLine < lines_of_month(summary, *month)) continue;
    found.months = months.values();
    facts.earlier_months.push_back(std::move(found));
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
      auto text = unless_out_of_memory(io::read_file(fs::path(*kind.files[file]), buffer));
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
    if (kind.kind->client_in_line || kind.summaries.empty()) continue;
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
    MonthMiss miss{"", kind.kind, *month, !summary.in_month, {}, {}};
    Months months;
    std::vector<uint32_t> files;
    if (!summary.in_month) {
      months = summary.months;
      files = summary.files;
    } else {
      for (const auto& [file, later] : summary.later) {
        months.add(later);
        if (files.empty() || files.back() != file) files.push_back(file);  // in walk order: each once
      }
    }
    if (files.empty()) continue;
    miss.summary = summary_name(kind, summary);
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

// Exports of a kind whose lines carry no client that stand, line for line, under
// two clients' numbers for one month, where one client's wages of the month
// name every employee in them and the other's wages name others: the one
// client's export saved for the other as well? (Equal lines alone can be right,
// the same works holiday of employee 1001 in two firms of a group; and where no
// client's wages name them all, nothing tells whose they are.)
void find_under_two_clients(const std::vector<KindLines>& kinds, FolderFacts& facts) {
  // The employees a client's lines of a month name, in the kinds whose lines
  // carry their client (its wages); built where first asked for.
  std::map<std::pair<std::string, MonthIndex>, std::unordered_set<uint64_t>> paid;
  bool paid_found = false;
  auto employees_paid = [&](const std::string& client, MonthIndex month) -> const std::unordered_set<uint64_t>* {
    if (!paid_found) {
      paid_found = true;
      for (const KindLines& other : kinds) {
        if (!other.kind->client_in_line || other.kind->person_field == 0) continue;
        for (const Summary& summary : other.summaries) {
          auto of = formats::month_of_period(summary.key.abrechnungszeitraum);
          if (!of) continue;
          auto& employees = paid[{summary.key.mandantennummer, *of}];
          for (const auto& [file, part] : summary.parts) {
            for (const auto& [person, name] : part->persons) employees.insert(person);
          }
        }
      }
    }
    auto at = paid.find({client, month});
    return at == paid.end() || at->second.empty() ? nullptr : &at->second;
  };
  for (const KindLines& kind : kinds) {
    if (kind.kind->client_in_line || kind.kind->person_field == 0) continue;
    std::map<std::pair<uint64_t, std::string>, std::vector<uint32_t>> alike;  // (lines, period): the files
    for (uint32_t i = 0; i < kind.read.size(); ++i) {
      const FileLines& file = *kind.read[i];
      if (!file.parts.empty()) alike[{file.sequence, file.header.abrechnungszeitraum}].push_back(i);
    }
    for (const auto& [key, files] : alike) {
      auto month = formats::month_of_period(key.second);
      if (files.size() < 2 || !month) continue;
      std::vector<uint64_t> in_file;
      for (const Part& part : kind.read[files.front()]->parts) {
        for (const auto& [person, name] : part.persons) in_file.push_back(person);
      }
      // By client: whether its wages name every employee in the file; none where they name nobody.
      auto pays = [&](const std::string& client) -> std::optional<bool> {
        const std::unordered_set<uint64_t>* employees = employees_paid(client, *month);
        if (!employees) return std::nullopt;
        return std::all_of(in_file.begin(), in_file.end(), [&](uint64_t e) { return employees->contains(e); });
      };
      const std::string& first = kind.read[files.front()]->header.mandantennummer;
      for (size_t j = 1; j < files.size(); ++j) {
        const std::string& second = kind.read[files[j]]->header.mandantennummer;
        if (second == first) continue;
        std::optional<bool> by_first = pays(first), by_second = pays(second);
        if (!by_first || !by_second || *by_first == *by_second) continue;
        facts.under_two_clients.push_back(
            {*kind.files[files.front()], *kind.files[files[j]], {*by_first ? second : first}});
      }
    }
  }
}

// A file no kind took, whose contents decide; `beside`: the taken .txt export
// of its name but for the ending (Excel's .csv, a download's .part), if there
// is one; `download`: its ending is a download's that is not finished;
// `summary_word`: its name holds "Zusammenfassung", so the run never read it
// (only lines that are missing count); `shortcut`: a .lnk or .url, judged by
// its target.
struct ToJudge {
  PathText path;
  std::optional<PathText> beside;
  bool download = false;
  bool summary_word = false;
  bool shortcut = false;
};

// What a file to judge holds, from its first kPrefix bytes, read before the
// taken exports are read again (whether they are needed in their normal forms
// depends on it), or why it was not read.
struct Looked {
  std::optional<saved_again::Reading> reading;
  std::optional<io::IoError> error;
  bool online_only = false;  // its data is in the cloud only: a look must not download it
  bool longer = false;       // than kPrefix: judged from its start
  bool no_text = false;      // where no line is of a kind's shape: its first bytes are no text (no_text.h)
  ShortcutTarget target;     // of a shortcut
};

Looked look_at(const ToJudge& file) {
  Looked looked;
  if (io::held_only_online(fs::path(file.path))) {
    looked.online_only = true;
    return looked;
  }
  io::Buffer buffer;
  auto prefix = unless_out_of_memory(io::read_file_prefix(fs::path(file.path), kPrefix, buffer));
  if (!prefix) {
    if (file.shortcut) return looked;  // its target unknown
    looked.error = std::move(prefix.error());
    return looked;
  }
  looked.longer = prefix->longer;
  if (file.shortcut) {
    static_assert(kMostShortcutBytes <= kPrefix);
    if (prefix->bytes.size() <= kMostShortcutBytes && !prefix->longer) {
      bool url = util::lower_ascii(file_name(file.path)).ends_with(".url");
      looked.target = url ? internet_shortcut_target(prefix->bytes) : shell_link_target(prefix->bytes);
    }
    return looked;
  }
  looked.reading = saved_again::read(prefix->bytes, !prefix->longer, formats::EXPORT_KINDS);
  if (!looked.reading->most()) looked.no_text = holds_no_text(prefix->bytes);
  return looked;
}

// Each file to judge looked at, on the reading's threads: its first bytes may
// wait for a share or the cloud.
std::vector<Looked> look_at_all(const std::vector<ToJudge>& to_judge) {
  std::vector<Looked> looked(to_judge.size());
  on_threads(to_judge.size(), formats::kFilesAhead, [&](size_t i) { looked[i] = look_at(to_judge[i]); });
  return looked;
}

// What a name to rename a file to must not be: the name of a file the run saw,
// as Windows compares them (ASCII case aside), nor one that carries a client
// number of the run's summaries.
struct RunNames {
  std::unordered_set<std::string> names;
  std::set<std::string> clients;
};

RunNames run_names(const RunEnd& run, const std::vector<KindLines>& kinds) {
  RunNames seen;
  auto add = [&](const PathText& path) { seen.names.insert(util::lower_ascii(file_name(path))); };
  for (const auto& report : run.reports) {
    for (const PathText& path : report.taken) add(path);
    for (const PathText& path : report.name_refused) add(path);
    for (const auto& refusal : report.refused) add(refusal.path);
    for (const auto& passed : report.passed) add(passed.path);
  }
  for (const KindLines& kind : kinds) {
    for (const Summary& summary : kind.summaries) seen.clients.insert(summary.key.mandantennummer);
  }
  return seen;
}

// The kind's example name to give beside its pattern, if any (formats::example_name_to_give).
std::string example_to_give(const ExportKind& kind, const RunNames& run) {
  return formats::example_name_to_give(
      kind, [&](std::string_view name) { return run.names.contains(util::lower_ascii(name)); },
      [&](std::string_view client) { return run.clients.contains(std::string(client)); });
}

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
// ending (or a typo), has no ending at all, or one that Excel saves text
// under (.csv, .tsv), so that its contents decide.
bool named_like_an_export(std::string_view name) {
  std::string ending = util::lower_ascii(name.substr(std::min(name.size(), name.rfind('.'))));
  return !has_ending(name) || ending == ".csv" || ending == ".tsv" || named_as_an_export(name);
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

// The name to give a file of `kind`'s lines, where giving it is of use (with
// `summary_word`, its name without that word): not the name shown (a name
// with bytes that are no text shows them as U+FFFD, which no clerk can type),
// nor that of another file beside it, which the rename would replace (a second
// export told apart by a blank, or the export beside a .csv).
std::string name_to_give(const ExportKind& kind, const PathText& path, bool summary_word) {
  auto name_text = io::file_name_text(fs::path(path));
  if (!name_text) return "";
  std::string name = summary_word ? name_without_summary_word(kind, *name_text) : formats::name_to_give(kind, *name_text);
  if (name == *name_text) return "";
  std::error_code error;
  fs::path target = fs::path(path).parent_path() / io::path_from_utf8(name);
  if (!name.empty() && fs::exists(target, error) && !fs::equivalent(target, fs::path(path), error)) return "";
  return name;
}

// The taken exports' lines of `kind`, if the run read any.
const KindLines* lines_of(const std::vector<KindLines>& kinds, const ExportKind* kind) {
  for (const KindLines& lines : kinds) {
    if (lines.kind == kind) return &lines;
  }
  return nullptr;
}

// The taken export whose lines, in their normal form, are the `count` lines of
// `sequence` (its first ones where the file was judged from its `start`).
std::optional<uint32_t> copy_of(const KindLines& taken, bool start, size_t count, uint64_t sequence) {
  if (start) {
    auto at = taken.file_of_normal_start.find({count, sequence});
    if (at != taken.file_of_normal_start.end()) return at->second;
  } else if (auto at = taken.file_of_normal_sequence.find(sequence); at != taken.file_of_normal_sequence.end()) {
    return at->second;
  }
  return std::nullopt;
}

// A shortcut, judged by its target: one into the folder itself was read
// anyway, one to a program or a web page is no export, one to anything else
// (or one whose bytes tell nothing) may stand for exports that are not here.
// `root`: the working folder's full path.
void judge_shortcut(const PathText& path, const Looked& looked, std::string_view root, FolderFacts& facts) {
  const ShortcutTarget& target = looked.target;
  if (points_inside(target, io::path_text_lossy(fs::path(path).parent_path()), root)) {
    facts.ignored.push_back({path, Ignored::ShortcutInside, {}});
  } else if (can_hold_exports(target)) {
    facts.not_read.push_back({path, NotRead::Shortcut, std::nullopt,
                              target.path.empty() ? target.relative_path : target.path, target.folder});
  }
}

// A file no kind took, judged by the lines of a kind's shape in it, in
// whichever form they stand (saved_again.h), each compared in its normal form:
// none at all is no export (or, under an export's name and holding no text,
// a damaged one); lines not all in the summaries are missing (a download not
// finished, an export saved again by another program, or one of the wrong
// name); lines all in the summaries are a copy of a taken export, the export
// beside it in another ending, notes that quote them, or a second version of
// an export. A file named with "Zusammenfassung" counts only where lines are
// missing: else it is a clerk's own summary, or a copy of one.
void judge_contents(const ToJudge& file, Looked& looked, const std::vector<KindLines>& kinds, const RunNames& run,
                    std::string_view root, FolderFacts& facts) {
  const PathText& path = file.path;
  if (looked.online_only) {
    facts.not_read.push_back({path, NotRead::OnlineOnly, std::nullopt, {}, false});
    return;
  }
  if (file.shortcut) {
    judge_shortcut(path, looked, root, facts);
    return;
  }
  if (!looked.reading) {
    facts.not_read.push_back({path, NotRead::Unreadable, std::move(looked.error), {}, false});
    return;
  }
  const saved_again::Reading& reading = *looked.reading;
  const saved_again::KindLines* found = reading.most();
  if (!found) {
    if (file.summary_word) return;  // a clerk's own summary, say
    if (file.beside) {
      facts.ignored.push_back({path, Ignored::EndingCopyOf, *file.beside});
    } else if (looked.no_text && named_as_an_export(file_name(path))) {
      facts.no_text.push_back(path);
    } else {
      facts.ignored.push_back({path, Ignored::NoExportLines, {}});
    }
    return;
  }
  const ExportKind* kind = found->kind;
  const KindLines* taken = lines_of(kinds, kind);
  SequenceHash sequence;
  size_t missing = 0;
  for (uint64_t line : found->normal) {
    sequence.add(line);
    missing += !taken || !taken->normal_lines.contains(line);
  }
  if (file.summary_word && missing == 0) return;  // its lines all in the summaries: a summary's copy
  if (missing > 0) {
    if (file.download) {
      facts.downloads.push_back({path, kind});
    } else if (!reading.traces.export_form()) {
      facts.saved_again.push_back({path, kind, reading.traces});
    } else {
      facts.misnamed.push_back({path, kind, name_to_give(*kind, path, file.summary_word), found->first_refused,
                                example_to_give(*kind, run), file.summary_word});
    }
  } else if (file.beside) {
    facts.ignored.push_back({path, Ignored::EndingCopyOf, *file.beside});
  } else if (reading.other_lines > 0) {
    facts.ignored.push_back({path, Ignored::QuotesLines, {}});
  } else if (auto copy = copy_of(*taken, looked.longer, found->normal.size(), sequence.value)) {
    facts.ignored.push_back({path, Ignored::CopyOf, *taken->files[*copy]});
  } else {
    facts.second_versions.push_back(path);
  }
}

// The path with `ending` in place of its own, or added where it has none
// ("048274_03.2024_Fehlzeiten" has none: ".2024_Fehlzeiten" is part of its name).
PathText with_ending(const PathText& path, std::string_view ending) {
  fs::path with(path);
  if (has_ending(file_name(path))) return with.replace_extension(io::path_from_utf8(ending)).native();
  return (with += io::path_from_utf8(ending)).native();
}

// The endings a browser gives a download until it is complete (Firefox, Chrome
// and Edge, Safari, the older Edge), and the name without it.
std::optional<std::string_view> unfinished_download(std::string_view name) {
  std::string lower = util::lower_ascii(name);
  for (std::string_view ending : {".part", ".crdownload", ".download", ".partial"}) {
    if (lower.ends_with(ending) && lower.size() > ending.size()) return name.substr(0, name.size() - ending.size());
  }
  return std::nullopt;
}

// A workbook Excel or Calc saves (.xlsx, .xlsm, .xls, .ods) whose name with
// ".txt" would be an export's: an export saved in a form whose lines cannot be
// read here.
bool workbook_named_like_an_export(std::string_view name) {
  std::string lower = util::lower_ascii(name);
  for (std::string_view ending : {".xlsx", ".xlsm", ".xls", ".ods"}) {
    if (!lower.ends_with(ending)) continue;
    std::string as_text = std::string(name.substr(0, name.size() - ending.size())) + std::string(io::kInputEnding);
    return std::any_of(formats::EXPORT_KINDS.begin(), formats::EXPORT_KINDS.end(),
                       [&](const ExportKind* kind) { return !formats::name_to_give(*kind, as_text).empty(); });
  }
  return false;
}

std::unordered_set<PathText> taken_paths(const std::vector<formats::ConversionReport>& reports) {
  std::unordered_set<PathText> taken;
  for (const auto& report : reports) taken.insert(report.taken.begin(), report.taken.end());
  return taken;
}

// The refusals of every kind: a file counts as not taken unless another kind
// took it; a refused file that holds no export line in any form is plainly
// none (or, holding no text at all, a damaged export), and one whose lines are
// all another kind's, or a kind's saved again by another program, is judged by
// its lines (`to_judge`, for a run that completed).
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
      } else if (!file.holds_export_lines && !file.saved_again) {
        facts.ignored.push_back({refusal.path, Ignored::NoExportLines, {}});
      } else if ((file.lines_of_kind || file.saved_again) && !run.stopped) {
        to_judge.push_back({refusal.path, std::nullopt});
      } else if (file.saved_again) {
        facts.saved_again.push_back({refusal.path, file.saved_again, file.traces});
      } else {
        facts.not_taken.push_back(
            {refusal, report.kind, file.line_number, file.byte_order_mark, file.dates_in_other_form});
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
bool in_working_folder(const PathText& path) {
  return path.size() > 2 && path[0] == '.' && is_separator(path[1]) && std::none_of(path.begin() + 2, path.end(), is_separator);
}

// The names of the summaries the run wrote, and of each file the walk passed
// over (in the walk's order), found once: a folder's old summaries are
// many, and each is looked up more than once.
struct FolderNames {
  std::unordered_set<std::string> written;
  std::vector<std::string> passed;
};

FolderNames folder_names(const RunEnd& run) {
  FolderNames names;
  for (const auto& report : run.reports) names.written.insert(report.written.begin(), report.written.end());
  if (run.reports.empty()) return names;
  names.passed.reserve(run.reports.front().passed.size());
  for (const auto& passed : run.reports.front().passed) names.passed.push_back(file_name(passed.path));
  return names;
}

void find_not_renewed(const RunEnd& run, const FolderNames& names, FolderFacts& facts) {
  if (run.reports.empty()) return;
  const std::unordered_set<std::string>& written = names.written;
  for (size_t i = 0; i < names.passed.size(); ++i) {
    const auto& passed = run.reports.front().passed[i];
    const std::string& name = names.passed[i];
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

// Whether a copy of a summary, elsewhere in the tree, holds the summary's
// bytes, as far as a look at a file not taken goes: the same size (a copy of
// another day seldom has it) and the same first kPrefix bytes. None where the
// copy lies in the cloud only, its size the summary's: only a download tells.
std::optional<bool> same_bytes(const fs::path& copy, const fs::path& summary) {
  std::error_code error_copy, error_summary;
  auto size_copy = fs::file_size(copy, error_copy), size_summary = fs::file_size(summary, error_summary);
  if (error_copy || error_summary || size_copy != size_summary) return false;
  if (io::held_only_online(copy)) return std::nullopt;
  io::Buffer buffer_copy, buffer_summary;
  auto bytes_copy = unless_out_of_memory(io::read_file_prefix(copy, kPrefix, buffer_copy));
  auto bytes_summary = unless_out_of_memory(io::read_file_prefix(summary, kPrefix, buffer_summary));
  return bytes_copy && bytes_summary && bytes_copy->bytes == bytes_summary->bytes;
}

// A file with "Zusammenfassung" in its name, which the run never reads: a copy
// of a summary this run wrote, elsewhere in the tree, that differs from it (an
// import may take it from there); one of this program's summaries, or a
// clerk's, is nothing to say; an export under such a name is judged by its
// lines, only missing ones counting.
void sort_summary_named(const PathText& path, const std::string& name, const std::unordered_set<std::string>& written,
                        FolderFacts& facts, std::vector<ToJudge>& to_judge) {
  if (written.contains(name)) {
    if (in_working_folder(path)) return;
    std::optional<bool> same = same_bytes(fs::path(path), io::path_from_utf8(name));
    if (!same) {
      facts.not_read.push_back({path, NotRead::OnlineOnly, std::nullopt, {}, false});
    } else if (!*same) {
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
  if (an_export) to_judge.push_back({path, std::nullopt, false, true});
}

// What the walk passed over: containers and links, shortcuts (by their
// targets), owner files, workbooks and downloads not finished, names that hold
// "Zusammenfassung", and files named like an export but for their ending,
// beside the .txt taken or not.
void sort_passed(const RunEnd& run, const FolderNames& names, FolderFacts& facts, std::vector<ToJudge>& to_judge) {
  if (run.reports.empty()) return;
  std::unordered_set<PathText> taken = taken_paths(run.reports);
  const std::unordered_set<std::string>& written = names.written;
  for (size_t i = 0; i < names.passed.size(); ++i) {
    const auto& passed = run.reports.front().passed[i];
    const std::string& name = names.passed[i];
    if (name == io::kLogFileName || name == io::kLockFileName) continue;
    if (name.find(io::kSummaryWord) != std::string::npos) {
      if (!passed.link) sort_summary_named(passed.path, name, written, facts, to_judge);
      continue;
    }
    if (passed.link) {
      facts.not_read.push_back({passed.path, NotRead::Link, std::nullopt, {}, false});
    } else if (auto what = container(name); what == NotRead::Shortcut) {
      to_judge.push_back({passed.path, std::nullopt, false, false, true});
    } else if (what) {
      facts.not_read.push_back({passed.path, *what, std::nullopt, {}, false});
    } else if (workbook_named_like_an_export(name)) {
      PathText beside = fs::path(passed.path).replace_extension(io::kInputEnding).native();
      if (taken.contains(beside)) {
        facts.ignored.push_back({passed.path, Ignored::EndingCopyOf, beside});
      } else {
        facts.not_read.push_back({passed.path, NotRead::Workbook, std::nullopt, {}, false});
      }
    } else if (auto completed = unfinished_download(name)) {
      fs::path beside = fs::path(passed.path).replace_filename(io::path_from_utf8(*completed));
      bool beside_taken = taken.contains(beside.native());
      to_judge.push_back({passed.path, beside_taken ? std::optional(beside.native()) : std::nullopt, true});
    } else if (!named_like_an_export(name)) {
      continue;
    } else if (auto why = owner_file(name)) {
      facts.ignored.push_back({passed.path, *why, {}});
    } else {
      PathText beside = with_ending(passed.path, io::kInputEnding);
      to_judge.push_back({passed.path, taken.contains(beside) ? std::optional(beside) : std::nullopt});
    }
  }
}

}  // namespace

void look_at_folder(RunEnd& run) {
  FolderFacts& facts = run.facts;
  std::vector<ToJudge> to_judge;
  sort_refusals(run, facts, to_judge);
  const FolderNames folder = folder_names(run);
  find_not_renewed(run, folder, facts);
  if (run.stopped) return;
  try {
    sort_passed(run, folder, facts, to_judge);
    for (const PathText& path : refused_by_every_kind(run.reports)) {
      if (auto why = owner_file(file_name(path))) {
        facts.ignored.push_back({path, *why, {}});
      } else {
        to_judge.push_back({path, std::nullopt});
      }
    }
    std::vector<Looked> looked = look_at_all(to_judge);
    std::vector<const ExportKind*> with_normal;  // the kinds whose lines a file to judge holds
    std::map<const ExportKind*, std::set<size_t>> starts;  // of the files judged from their start
    for (const Looked& file : looked) {
      const saved_again::KindLines* most = file.reading ? file.reading->most() : nullptr;
      if (!most) continue;
      with_normal.push_back(most->kind);
      if (file.longer) starts[most->kind].insert(most->normal.size());
    }
    std::vector<std::vector<FileLines>> read = read_taken(run.reports, with_normal);
    std::vector<KindLines> kinds;
    std::vector<Summary*> summaries;
    for (size_t k = 0; k < run.reports.size(); ++k) {
      kinds.push_back(summaries_of(run.reports[k], read[k], starts[run.reports[k].kind]));
      for (Summary& summary : kinds.back().summaries) summaries.push_back(&summary);
    }
    on_threads(summaries.size(), kComputing, [&](size_t i) { match(*summaries[i]); });
    for (const KindLines& kind : kinds) {
      find_shared(kind, facts);
      find_month_misses(kind, facts);
      find_records_twice(kind, facts);
      find_earlier_lines(kind, facts);
      find_two_names(kind, facts);
    }
    find_periods(kinds, facts);
    find_under_two_clients(kinds, facts);
    find_client_in_name(kinds, facts);
    for (const auto& report : run.reports) {
      if (!report.kind->empty_is_normal) facts.empty.insert(facts.empty.end(), report.empty.begin(), report.empty.end());
    }
    if (!to_judge.empty()) {
      const RunNames names = run_names(run, kinds);
      std::error_code error;
      const std::string root = io::path_text_lossy(fs::current_path(error));
      for (size_t i = 0; i < to_judge.size(); ++i) {
        judge_contents(to_judge[i], looked[i], kinds, names, error ? "" : root, facts);
      }
    }
  } catch (const std::bad_alloc&) {
    throw;  // ends the program as anywhere (exit status 101)
  } catch (const std::exception&) {  // the run is over: only the screen says less
    facts.contents_unchecked = true;
  }
}

}  // namespace converter::checks
