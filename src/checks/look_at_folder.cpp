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
#include <unordered_map>
#include <unordered_set>

#include "checks/refused_file.h"
#include "checks/saved_again.h"
#include "formats/converter.h"
#include "formats/export_facts.h"
#include "formats/kinds.h"
#include "formats/lines.h"
#include "io/file.h"
#include "io/file_names.h"
#include "io/path_text.h"
#include "util/bytes_hash.h"
#include "util/waiting_work.h"
#include "util/ascii.h"

namespace converter::checks {
namespace {

namespace fs = std::filesystem;
using formats::ExportKind;
using formats::MonthIndex;

std::string file_name(const PathText& path) { return io::path_text_lossy(fs::path(path).filename()); }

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

// Files not taken are judged from their first bytes: whether lines are a
// kind's shows within a few hundred, and a file of gigabytes must cost no more.
constexpr size_t kPrefix = size_t{64} << 10;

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
  static constexpr int kUndated = INT32_MIN;
  bool dated() const { return days.first != kUndated; }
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
  bool contains(uint64_t key) const {
    key = key ? key : 1;
    size_t mask = slots_.size() - 1;
    for (size_t at = (key ^ (key >> 29)) & mask;; at = (at + 1) & mask) {
      if (slots_[at].key == key) return true;
      if (slots_[at].key == 0) return false;
    }
  }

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

 private:
  std::vector<Slot> slots_;
};

// One client's lines in one taken export, and how they lie to the period's month.
struct Part {
  std::string client;
  std::vector<LineFact> lines;
  bool in_month = false;
  Months months, later;  // of all its lines; of those wholly after the month
  std::vector<uint64_t> employees;  // each line's (ExportKind::person_field), hashed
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
  if (added) file.parts.push_back(Part{std::string(client), {}, false, {}, {}, {}});
  return file.parts[at->second];
}

// Field `number` (counted from 1) of a line of an export's own form.
std::string_view field_of(std::string_view line, int number) {
  for (; number > 1; --number) {
    size_t caret = line.find('^');
    if (caret == std::string_view::npos) return {};
    line.remove_prefix(caret + 1);
  }
  return line.substr(0, line.find('^'));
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
    } else {
      part->in_month = true;  // dates in other digits: not judged
    }
    part->lines.push_back(fact);
    if (kind.person_field > 0) part->employees.push_back(line_hash(field_of(line, kind.person_field)));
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
  std::vector<std::pair<uint32_t, const Part*>> parts;
  std::vector<uint32_t> files;  // each once
  bool in_month = false;
  Months months;
  std::vector<std::pair<uint32_t, Months>> later;  // files with lines wholly after the month
  PairCounts equal, changed;                        // lines, and records with other values, in two files
};

// Lines that stand in two exports of the summary; records that stand in two
// with other values (the same key, overlapping days, another line); how its
// lines lie to its month.
void match(Summary& summary) {
  size_t total = 0;
  for (const auto& [file, part] : summary.parts) total += part->lines.size();
  // A line: the file it stood in first (a), the last other file counted (b).
  HashTable lines(total);
  // A record: its last line's node (b, counted from 1); the nodes chain its lines.
  HashTable records(total);
  struct Node {
    uint32_t file, next;  // next: the record's line before, counted from 1; 0 for none
    uint64_t line;
    formats::DaySpan days;
  };
  std::vector<Node> nodes;
  nodes.reserve(total);
  for (const auto& [file, part] : summary.parts) {
    if (summary.files.empty() || summary.files.back() != file) summary.files.push_back(file);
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
      for (uint32_t n = record->b; n != 0 && looked < 64; n = nodes[n - 1].next, ++looked) {
        const Node& node = nodes[n - 1];
        if (node.file != file && node.line != line.line && node.days.overlaps(line.days) && node.file != other_file) {
          other_file = node.file;  // a record counts once per other file, as the nodes come by file
          ++summary.changed[{node.file, file}];
        }
      }
      nodes.push_back({file, record->b, line.line, line.days});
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
  std::map<formats::ClientPeriod, size_t> index;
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
      formats::ClientPeriod key{part.client, file.header.abrechnungszeitraum};
      auto [at, added] = index.emplace(key, kind.summaries.size());
      if (added) kind.summaries.push_back({std::move(key)});
      kind.summaries[at->second].parts.emplace_back(number, &part);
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
  PairCounts equal, changed;
  for (const Summary& summary : kind.summaries) {
    for (const auto& [pair, count] : summary.equal) equal[pair] += count;
    for (const auto& [pair, count] : summary.changed) changed[pair] += count;
  }
  add_pairs(kind, equal, facts.shared_lines);
  add_pairs(kind, changed, facts.changed_records);
}

void find_month_misses(const KindLines& kind, FolderFacts& facts) {
  for (const Summary& summary : kind.summaries) {
    auto month = formats::month_of_period(summary.key.abrechnungszeitraum);
    if (!month || summary.months.empty()) continue;
    MonthMiss miss{
        io::summary_file_name(kind.kind->name, summary.key.mandantennummer, summary.key.abrechnungszeitraum),
        kind.kind, *month};
    Months months;
    std::vector<uint32_t> files;
    if (!summary.in_month) {
      miss.none_in_month = true;
      months = summary.months;
      files = summary.files;
    } else {
      for (const auto& [file, later] : summary.later) {
        months.add(later);
        if (files.empty() || files.back() != file) files.push_back(file);  // in walk order: each once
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
          for (const auto& [file, part] : summary.parts) employees.insert(part->employees.begin(), part->employees.end());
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
        in_file.insert(in_file.end(), part.employees.begin(), part.employees.end());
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
// is one; `download`: its ending is a download's that is not finished.
struct ToJudge {
  PathText path;
  std::optional<PathText> beside;
  bool download = false;
};

// What a file to judge holds, from its first kPrefix bytes, read before the
// taken exports are read again (whether they are needed in their normal forms
// depends on it), or why it was not read.
struct Looked {
  std::optional<saved_again::Reading> reading;
  std::optional<io::IoError> error;
  bool online_only = false;  // its data is in the cloud only: a look must not download it
  bool longer = false;       // than kPrefix: judged from its start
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
    looked.error = std::move(prefix.error());
    return looked;
  }
  looked.longer = prefix->longer;
  looked.reading = saved_again::read(prefix->bytes, !prefix->longer, formats::EXPORT_KINDS);
  return looked;
}

// Each file to judge looked at, on the reading's threads: its first bytes may
// wait for a share or the cloud.
std::vector<Looked> look_at_all(const std::vector<ToJudge>& to_judge) {
  std::vector<Looked> looked(to_judge.size());
  on_threads(to_judge.size(), formats::kFilesAhead, [&](size_t i) { looked[i] = look_at(to_judge[i]); });
  return looked;
}

// The names of every file the run saw, as Windows compares them (ASCII case
// aside): no example name to rename a file to may be one of them.
std::unordered_set<std::string> names_seen(const RunEnd& run) {
  std::unordered_set<std::string> names;
  auto add = [&](const PathText& path) { names.insert(util::lower_ascii(file_name(path))); };
  for (const auto& report : run.reports) {
    for (const PathText& path : report.taken) add(path);
    for (const PathText& path : report.name_refused) add(path);
    for (const auto& refusal : report.refused) add(refusal.path);
    for (const auto& passed : report.passed) add(passed.path);
  }
  return names;
}

// The name to give a file of `kind`'s lines, where giving it is of use: not
// the name shown (a name with bytes that are no text shows them as U+FFFD,
// which no clerk can type), nor that of another file beside it, which the
// rename would replace (a second export told apart by a blank, or the export
// beside a .csv).
std::string name_to_give(const ExportKind& kind, const PathText& path) {
  auto name_text = io::file_name_text(fs::path(path));
  if (!name_text) return "";
  std::string name = formats::name_to_give(kind, *name_text);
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

// A file no kind took, judged by the lines of a kind's shape in it, in
// whichever form they stand (saved_again.h), each compared in its normal form:
// none at all is no export; lines not all in the summaries are missing (a
// download not finished, an export saved again by another program, or one of
// the wrong name); lines all in the summaries are a copy of a taken export,
// the export beside it in another ending, notes that quote them, or a second
// version of an export.
void judge_contents(const ToJudge& file, Looked& looked, const std::vector<KindLines>& kinds,
                    const std::unordered_set<std::string>& names, FolderFacts& facts) {
  const PathText& path = file.path;
  if (looked.online_only) {
    facts.not_read.push_back({path, NotRead::OnlineOnly});
    return;
  }
  if (!looked.reading) {
    facts.not_read.push_back({path, NotRead::Unreadable, std::move(looked.error)});
    return;
  }
  const saved_again::Reading& reading = *looked.reading;
  const saved_again::KindLines* found = reading.most();
  if (!found) {
    facts.ignored.push_back(file.beside ? Ignored{path, Ignored::EndingCopyOf, *file.beside}
                                        : Ignored{path, Ignored::NoExportLines});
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
  if (missing > 0) {
    if (file.download) {
      facts.downloads.push_back({path, kind});
    } else if (!reading.traces.export_form()) {
      facts.saved_again.push_back({path, kind, reading.traces});
    } else {
      auto seen = [&](std::string_view name) { return names.contains(util::lower_ascii(name)); };
      facts.misnamed.push_back(
          {path, kind, name_to_give(*kind, path), found->first_refused, formats::example_name_to_give(*kind, seen)});
    }
  } else if (file.beside) {
    facts.ignored.push_back({path, Ignored::EndingCopyOf, *file.beside});
  } else if (reading.other_lines > 0) {
    facts.ignored.push_back({path, Ignored::QuotesLines});
  } else if (auto copy = copy_of(*taken, looked.longer, found->normal.size(), sequence.value)) {
    facts.ignored.push_back({path, Ignored::CopyOf, *taken->files[*copy]});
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
// ending (or a typo), has no ending at all, or one that Excel saves text
// under (.csv, .tsv), so that its contents decide.
bool named_like_an_export(std::string_view name) {
  std::string ending = util::lower_ascii(name.substr(std::min(name.size(), name.rfind('.'))));
  return !has_ending(name) || ending == ".csv" || ending == ".tsv" ||
         std::any_of(formats::EXPORT_KINDS.begin(), formats::EXPORT_KINDS.end(),
                     [&](const ExportKind* kind) { return !formats::name_to_give(*kind, name).empty(); });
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
// none, and one whose lines are all another kind's, or a kind's saved again by
// another program, is judged by its lines (`to_judge`, for a run that completed).
void sort_refusals(const RunEnd& run, FolderFacts& facts, std::vector<ToJudge>& to_judge) {
  std::unordered_set<PathText> taken = taken_paths(run.reports), seen;
  for (const auto& report : run.reports) {
    for (const auto& refusal : report.refused) {
      if ((!refusal.walk_error && taken.contains(refusal.path)) || !seen.insert(refusal.path).second) continue;
      std::string name = file_name(refusal.path);
      if (auto why = owner_file(name); why && !refusal.walk_error) {
        facts.ignored.push_back({refusal.path, *why});
        continue;
      }
      RefusedFile file = read_refused(refusal, *report.kind);
      if (file.blank && !report.kind->empty_is_normal) {
        facts.empty.push_back(refusal.path);  // as empty as one of no bytes
      } else if (!file.holds_export_lines && !file.saved_again) {
        facts.ignored.push_back({refusal.path, Ignored::NoExportLines});
      } else if ((file.lines_of_kind || file.saved_again) && !run.stopped) {
        to_judge.push_back({refusal.path, std::nullopt});
      } else if (file.saved_again) {
        facts.saved_again.push_back({refusal.path, file.saved_again, file.traces});
      } else {
        facts.not_taken.push_back({refusal, report.kind, file.line_number, file.byte_order_mark});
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

// What the walk passed over: containers and links, owner files, workbooks and
// downloads not finished, and files named like an export but for their ending,
// beside the .txt taken or not.
void sort_passed(const RunEnd& run, FolderFacts& facts, std::vector<ToJudge>& to_judge) {
  if (run.reports.empty()) return;
  std::unordered_set<PathText> taken = taken_paths(run.reports);
  for (const auto& passed : run.reports.front().passed) {
    std::string name = file_name(passed.path);
    if (name.find(io::kSummaryWord) != std::string::npos || name == io::kLogFileName ||
        name == io::kLockFileName) {
      continue;
    }
    if (passed.link) {
      facts.not_read.push_back({passed.path, NotRead::Link});
    } else if (auto what = container(name)) {
      facts.not_read.push_back({passed.path, *what});
    } else if (workbook_named_like_an_export(name)) {
      PathText beside = fs::path(passed.path).replace_extension(io::kInputEnding).native();
      if (taken.contains(beside)) {
        facts.ignored.push_back({passed.path, Ignored::EndingCopyOf, beside});
      } else {
        facts.not_read.push_back({passed.path, NotRead::Workbook});
      }
    } else if (auto completed = unfinished_download(name)) {
      fs::path beside = fs::path(passed.path).replace_filename(io::path_from_utf8(*completed));
      bool beside_taken = taken.contains(beside.native());
      to_judge.push_back({passed.path, beside_taken ? std::optional(beside.native()) : std::nullopt, true});
    } else if (!named_like_an_export(name)) {
      continue;
    } else if (auto why = owner_file(name)) {
      facts.ignored.push_back({passed.path, *why});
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
  find_not_renewed(run, facts);
  if (run.stopped) return;
  try {
    sort_passed(run, facts, to_judge);
    for (const PathText& path : refused_by_every_kind(run.reports)) {
      if (auto why = owner_file(file_name(path))) {
        facts.ignored.push_back({path, *why});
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
    }
    find_periods(kinds, facts);
    find_under_two_clients(kinds, facts);
    for (const auto& report : run.reports) {
      if (!report.kind->empty_is_normal) facts.empty.insert(facts.empty.end(), report.empty.begin(), report.empty.end());
    }
    std::unordered_set<std::string> names = to_judge.empty() ? std::unordered_set<std::string>() : names_seen(run);
    for (size_t i = 0; i < to_judge.size(); ++i) judge_contents(to_judge[i], looked[i], kinds, names, facts);
  } catch (const std::bad_alloc&) {
    throw;  // ends the program as anywhere (exit status 101)
  } catch (const std::exception&) {  // the run is over: only the screen says less
    facts.contents_unchecked = true;
  }
}

}  // namespace converter::checks
