#include "checks/look_at_folder.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <expected>
#include <iterator>
#include <new>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "checks/refused_file.h"
#include "formats/converter.h"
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

// The whole lines within the first kPrefix bytes of `path` (all of it if it is
// no longer); `longer`: the file has more.
std::expected<std::string_view, io::IoError> first_lines(const fs::path& path, io::Buffer& buffer, bool& longer) {
  auto prefix = unless_out_of_memory(io::read_file_prefix(path, kPrefix, buffer));
  if (!prefix) return std::unexpected(std::move(prefix.error()));
  longer = prefix->longer;
  return longer ? prefix->bytes.substr(0, prefix->bytes.rfind('\n') + 1) : prefix->bytes;
}

// The length of the whole lines within the first kPrefix bytes of a text longer than that.
size_t prefix_cut(std::string_view text) { return text.substr(0, kPrefix).rfind('\n') + 1; }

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

 private:
  std::vector<Slot> slots_;
};

// One client's lines in one taken export, and how they lie to the period's month.
struct Part {
  std::string client;
  std::vector<LineFact> lines;
  bool in_month = false;
  Months months, later;  // of all its lines; of those wholly after the month
};

// What one taken export holds now, read as bytes: it was checked when it was
// taken. Found on any thread, from the file alone.
struct FileLines {
  formats::ClientPeriod header;
  std::vector<Part> parts;
  uint64_t sequence = 0;
  bool read = false;  // false: gone since; as it was then, it is in the summaries
  bool longer = false;          // than kPrefix: a copy of it is told by its first lines
  uint64_t prefix_sequence = 0;  // with longer: of the lines first_lines() gives
};

// The part of `client`, found through `index` (client -> its part), which
// holds views of the text being read: one look-up a change of client,
// whatever the number of clients.
Part& part_of(FileLines& file, std::unordered_map<std::string_view, size_t>& index, std::string_view client) {
  auto [at, added] = index.try_emplace(client, file.parts.size());
  if (added) file.parts.push_back(Part{std::string(client), {}, false, {}, {}});
  return file.parts[at->second];
}

FileLines read_taken_file(const ExportKind& kind, const PathText& path, io::Buffer& buffer) {
  FileLines file;
  auto header = kind.header_of_name(fs::path(path));
  if (!header) return file;
  auto text = unless_out_of_memory(io::read_file(fs::path(path), buffer));
  if (!text) return file;
  file.read = true;
  file.header = std::move(*header);
  auto month = formats::month_of_period(file.header.abrechnungszeitraum);
  const size_t lines = text->size() / 64 + 1;  // about twice an export's lines; more grow the vector
  SequenceHash sequence, prefix;
  file.longer = text->size() > kPrefix;
  const char* const cut = text->data() + (file.longer ? prefix_cut(*text) : text->size());
  std::unordered_map<std::string_view, size_t> index;
  Part* part = nullptr;
  formats::for_each_line(*text, [&](std::string_view line) {
    std::string_view client = kind.client_in_line ? line.substr(0, line.find('^')) : file.header.mandantennummer;
    if (!part || part->client != client) {
      part = &part_of(file, index, client);
      if (file.parts.size() == 1) part->lines.reserve(lines);
    }
    LineFact fact{line_hash(line), 0, {LineFact::kUndated, LineFact::kUndated}};
    sequence.add(fact.line);
    if (line.data() < cut) prefix.add(fact.line);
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
    return true;
  });
  file.sequence = sequence.value;
  file.prefix_sequence = prefix.value;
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
  on_threads(work.size(), formats::kFilesAhead, [&](size_t i) {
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
  std::vector<Summary> summaries;      // by client and period
  std::unordered_set<uint64_t> lines;  // every line of every summary, where asked for
  std::unordered_map<uint64_t, uint32_t> file_of_sequence;  // a whole file's lines: the file
  std::unordered_map<uint64_t, uint32_t> file_of_prefix;    // of a file longer than kPrefix, its first lines
};

KindLines summaries_of(const formats::ConversionReport& report, const std::vector<FileLines>& read, bool with_lines) {
  KindLines kind{report.kind};
  std::map<formats::ClientPeriod, size_t> index;
  for (size_t i = 0; i < read.size(); ++i) {
    const FileLines& file = read[i];
    if (!file.read) continue;
    auto number = static_cast<uint32_t>(kind.files.size());
    kind.files.push_back(&report.taken[i]);
    kind.file_of_sequence.emplace(file.sequence, number);
    if (file.longer) kind.file_of_prefix.emplace(file.prefix_sequence, number);
    for (const Part& part : file.parts) {
      formats::ClientPeriod key{part.client, file.header.abrechnungszeitraum};
      auto [at, added] = index.emplace(key, kind.summaries.size());
      if (added) kind.summaries.push_back({std::move(key)});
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

// A file no kind took, whose contents decide; `beside`: the taken .txt export
// of its name but for the ending (Excel's .csv), if there is one.
struct ToJudge {
  PathText path;
  std::optional<PathText> beside;
};

// A file no kind took, judged by its lines: no export line at all, a copy of a
// taken export, lines all in the summaries, or lines that are missing. Beside
// the export of its name, only missing lines count: the rest is a copy of it.
void judge_contents(const ToJudge& file, const std::vector<KindLines>& kinds, FolderFacts& facts) {
  const PathText& path = file.path;
  if (io::held_only_online(fs::path(path))) {  // a look must not download it
    facts.not_read.push_back({path, NotRead::OnlineOnly});
    return;
  }
  io::Buffer buffer;
  bool longer = false;
  auto text = first_lines(fs::path(path), buffer, longer);
  if (!text) {
    facts.not_read.push_back({path, NotRead::Unreadable, std::move(text.error())});
    return;
  }
  std::vector<size_t> fitting(kinds.size());
  formats::for_each_line(*text, [&](std::string_view line) {
    if (line.empty()) return true;
    for (size_t k = 0; k < kinds.size(); ++k) fitting[k] += kinds[k].kind->line_fits(line);
    return true;
  });
  size_t best = std::max_element(fitting.begin(), fitting.end()) - fitting.begin();
  if ((kinds.empty() || fitting[best] == 0) && file.beside) {
    facts.ignored.push_back({path, Ignored::EndingCopyOf, *file.beside});
    return;
  }
  if (kinds.empty() || fitting[best] == 0) {
    facts.ignored.push_back({path, Ignored::NoExportLines});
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
      return true;
    }
    uint64_t hash = line_hash(line);
    sequence.add(hash);
    missing += !kind.lines.contains(hash);
    return true;
  });
  if (missing > 0) {
    std::string name = formats::name_to_give(*kind.kind, file_name(path));
    // Renamed to the name of another file beside it, it would replace that file
    // (a second export told apart by a blank, or the export beside a .csv).
    std::error_code error;
    fs::path target = fs::path(path).parent_path() / io::path_from_utf8(name);
    if (!name.empty() && fs::exists(target, error) && !fs::equivalent(target, fs::path(path), error)) name.clear();
    facts.misnamed.push_back({path, kind.kind, std::move(name), invalid_line});
  } else if (file.beside) {
    facts.ignored.push_back({path, Ignored::EndingCopyOf, *file.beside});
  } else if (auto copy = (longer ? kind.file_of_prefix : kind.file_of_sequence).find(sequence.value);
             copy != (longer ? kind.file_of_prefix : kind.file_of_sequence).end() && invalid_line == 0) {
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
  return !has_ending(name) || std::any_of(formats::EXPORT_KINDS.begin(), formats::EXPORT_KINDS.end(),
                     [&](const ExportKind* kind) { return !formats::name_to_give(*kind, name).empty(); });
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
        facts.ignored.push_back({refusal.path, *why});
        continue;
      }
      RefusedFile file = read_refused(refusal, *report.kind);
      if (file.blank && !report.kind->empty_is_normal) {
        facts.empty.push_back(refusal.path);  // as empty as one of no bytes
      } else if (!file.holds_export_lines) {
        facts.ignored.push_back({refusal.path, Ignored::NoExportLines});
      } else if (file.lines_of_kind && !run.stopped) {
        to_judge.push_back({refusal.path, std::nullopt});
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

// What the walk passed over: containers and links, owner files, and files
// named like an export but for their ending, beside the .txt taken or not.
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
    } else if (!named_like_an_export(name)) {
      continue;
    } else if (auto why = owner_file(name)) {
      facts.ignored.push_back({passed.path, *why});
    } else {
      fs::path beside = fs::path(passed.path).replace_extension(io::kInputEnding);
      bool beside_taken = taken.contains(beside.native());
      to_judge.push_back({passed.path, beside_taken ? std::optional(beside.native()) : std::nullopt});
    }
  }
}

// Appends every list of `found` to those of `facts`.
void add_facts(FolderFacts& facts, FolderFacts&& found) {
  // A list added to FolderFacts must be added here too: the checks of files
  // judged on threads find their facts apart.
  static_assert(sizeof(FolderFacts) == 13 * sizeof(std::vector<int>) + alignof(std::vector<int>));
  auto add = [](auto& to, auto& from) { to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end())); };
  add(facts.not_taken, found.not_taken);
  add(facts.misnamed, found.misnamed);
  add(facts.shared_lines, found.shared_lines);
  add(facts.month_misses, found.month_misses);
  add(facts.changed_records, found.changed_records);
  add(facts.periods, found.periods);
  add(facts.empty, found.empty);
  add(facts.not_read, found.not_read);
  add(facts.second_versions, found.second_versions);
  add(facts.month_misses_to_check, found.month_misses_to_check);
  add(facts.not_written_after_stop, found.not_written_after_stop);
  add(facts.old_summaries, found.old_summaries);
  add(facts.ignored, found.ignored);
  facts.contents_unchecked |= found.contents_unchecked;
}

// Each file to judge, on threads (the reading's: its first bytes may wait for
// a share or the cloud), its facts added in the files' order.
void judge_all(const std::vector<ToJudge>& to_judge, const std::vector<KindLines>& kinds, FolderFacts& facts) {
  util::InOrder<FolderFacts> judged(to_judge.size(), formats::kFilesAhead, [&](size_t i) {
    FolderFacts found;
    judge_contents(to_judge[i], kinds, found);
    return found;
  });
  for (size_t i = 0; i < to_judge.size(); ++i) add_facts(facts, judged.take());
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
    std::vector<std::vector<FileLines>> read = read_taken(run.reports);
    std::vector<KindLines> kinds;
    std::vector<Summary*> summaries;
    for (size_t k = 0; k < run.reports.size(); ++k) {
      kinds.push_back(summaries_of(run.reports[k], read[k], !to_judge.empty()));
      for (Summary& summary : kinds.back().summaries) summaries.push_back(&summary);
    }
    on_threads(summaries.size(), kComputing, [&](size_t i) { match(*summaries[i]); });
    for (const KindLines& kind : kinds) {
      find_shared(kind, facts);
      find_month_misses(kind, facts);
    }
    find_periods(kinds, facts);
    for (const auto& report : run.reports) {
      if (!report.kind->empty_is_normal) facts.empty.insert(facts.empty.end(), report.empty.begin(), report.empty.end());
    }
    judge_all(to_judge, kinds, facts);
  } catch (const std::bad_alloc&) {
    throw;  // ends the program as anywhere (exit status 101)
  } catch (const std::exception&) {  // the run is over: only the screen says less
    facts.contents_unchecked = true;
  }
}

}  // namespace converter::checks
