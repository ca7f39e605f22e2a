// Every run is the serial run: generated folders of exports, each run once as a
// run that writes one summary after the other (one core, no waits) and once on
// a slow share (every file operation waits, so that listings, reads and
// summaries are done ahead of their turn), both under the same fault keyed by a
// summary's name (tests/summary_faults.cpp), compared whole: exit status,
// standard error, the records of standard output and of log.txt without their
// times, every file of the folder, and what was done to each summary begun.
//
//   serial_run_differential [--seed S] [--cases N] [--only CASE] [--latency-ms MS] [--workdir DIR]
//
// Each difference is printed with the command that reruns its case alone.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"

namespace converter::testing {
namespace {

namespace fs = std::filesystem;

struct Options {
  uint64_t seed = 1;
  int cases = 24;
  std::optional<int> only;
  int latency_ms = 3;
  fs::path workdir = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
};
Options g_options;

constexpr int kFaultsPerTree = 4;

// splitmix64: the same numbers from a seed on every system and library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
  int between(int low, int high) { return low + below(high - low + 1); }
  bool chance(double p) { return static_cast<double>(next() >> 11) / 9007199254740992.0 < p; }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(below(static_cast<int>(items.size())))];
  }

 private:
  uint64_t state_;
};

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A folder of exports as a list of things to make, in order, so that every run
// starts from the same bytes and the same listing order.
struct Tree {
  std::vector<std::pair<std::string, std::optional<std::string>>> entries;  // folder if no bytes
  std::set<std::string> made;
  std::vector<std::string> folders{"."};

  std::string folder(const std::string& path) {
    if (made.insert(path).second) {
      entries.emplace_back(path, std::nullopt);
      folders.push_back(path);
    }
    return path;
  }
  void file(const std::string& path, std::string bytes) {
    if (made.insert(path).second) entries.emplace_back(path, std::move(bytes));
  }
  void make_in(const fs::path& root) const {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [path, bytes] : entries) {
      if (!bytes) {
        fs::create_directory(root / path);
      } else {
        write_file(root / path, *bytes);
      }
    }
  }
};

std::string lohn_export_line(Random& random, const std::string& client, int month, int year, int person) {
  return client + "^" + std::to_string(person) + "^01." + two_digits(month) + "." + std::to_string(year) + "^" +
         std::to_string(random.between(1000, 2999)) + "^28." + two_digits(month) + "." + std::to_string(year) +
         "^Name " + std::to_string(person) + "^Gehalt^" + std::to_string(random.between(100, 9999)) + "," +
         two_digits(random.below(100)) + "^EUR^1^0,00^^S^^^^K^E";
}

std::string fehl_export_line(Random& random, int month, int year, int person) {
  static const std::vector<std::string> kinds{"Urlaub", "Krank", "Kur"};
  return std::to_string(person) + "^" + random.pick(kinds) + "^" + two_digits(random.between(1, 14)) + "." +
         two_digits(month) + "." + std::to_string(year) + "^" + two_digits(random.between(15, 28)) + "." +
         two_digits(month) + "." + std::to_string(year) + "^ganztägig";
}

// Lines as an export's bytes: CR LF, LF or mixed endings, the last one at times
// without; now and then damaged: an invalid line, a byte that is no UTF-8, or empty.
std::string export_bytes(Random& random, const std::vector<std::string>& lines) {
  int style = random.below(3);
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    bytes += lines[i];
    if (i + 1 == lines.size() && random.chance(0.2)) break;
    bytes += style == 0 || (style == 2 && random.chance(0.5)) ? "\r\n" : "\n";
  }
  int damage = random.below(100);
  if (damage < 5) return bytes + "1^2^3\r\n";
  if (damage < 8) return bytes.substr(0, bytes.size() / 2) + "\xff" + bytes.substr(bytes.size() / 2);
  if (damage < 11) return "";
  return bytes;
}

std::string lohn_summary(const std::string& client, int month, int year) {
  return "Lohn_Zusammenfassung_" + client + "_" + std::to_string(month) + "-" + std::to_string(year) + ".txt";
}
std::string fehl_summary(const std::string& client, int month, int year) {
  return "Fehlzeiten_Zusammenfassung_" + client + "_" + two_digits(month) + "." + std::to_string(year) + ".txt";
}

// Folders by client, by period or deep archives, old summaries (some of groups
// the folder no longer has), leftover .tmp files in half the trees, other .txt
// files, and rarely a folder in the way of a summary or of its .tmp.
Tree generate(Random& random) {
  Tree tree;
  std::set<std::string> client_set;
  for (int i = random.between(3, 10); i > 0; --i) client_set.insert(std::to_string(random.between(100000, 999999)));
  std::vector<std::string> clients(client_set.begin(), client_set.end());
  std::vector<std::pair<int, int>> periods;
  for (int i = random.between(1, 3); i > 0; --i) periods.emplace_back(random.between(1, 12), random.chance(0.5) ? 2023 : 2024);
  const int layout = random.below(5);  // flat, by client, by period, deep, mixed
  const double leftover_share = random.chance(0.5) ? 0.25 : 0.0;
  int person = 1000;
  std::vector<std::string> summaries;
  for (const std::string& client : clients) {
    for (auto [month, year] : periods) {
      if (!random.chance(0.8)) continue;
      int kind = layout == 4 ? random.below(4) : layout;
      std::string where = ".";
      if (kind == 1) where = tree.folder("Mandant_" + client);
      if (kind == 2) where = tree.folder("Export " + two_digits(month) + "-" + std::to_string(year));
      if (kind == 3) {
        std::string top = tree.folder("Archiv");
        std::string in_year = tree.folder(top + "/" + std::to_string(year));
        where = tree.folder(in_year + "/" + client + " " + two_digits(month));
      }
      auto at = [&](const std::string& name) { return where == "." ? name : where + "/" + name; };
      std::vector<std::string> lohn;
      for (int n = random.between(1, 25); n > 0; --n) lohn.push_back(lohn_export_line(random, client, month, year, person++));
      if (random.chance(0.3)) {
        const std::string& other = random.pick(clients);
        for (int n = random.between(1, 5); n > 0; --n) lohn.push_back(lohn_export_line(random, other, month, year, person++));
      }
      std::string lohn_name = random.chance(0.5) ? "Lohnexport-" : "Lohn " + client + "-";
      tree.file(at(lohn_name + std::to_string(month) + "-" + std::to_string(year) + ".txt"), export_bytes(random, lohn));
      if (random.chance(0.85)) {
        std::vector<std::string> fehl;
        for (int n = random.between(1, 15); n > 0; --n) fehl.push_back(fehl_export_line(random, month, year, person++));
        tree.file(at(client + "_" + two_digits(month) + "." + std::to_string(year) + "_Fehlzeiten.txt"),
                  export_bytes(random, fehl));
      }
      summaries.push_back(lohn_summary(client, month, year));
      summaries.push_back(fehl_summary(client, month, year));
    }
  }
  for (int n = random.pick(std::vector<int>{0, 3, 12, 40}); n > 0; --n) {
    std::string parent = random.pick(tree.folders);
    tree.folder((parent == "." ? "" : parent + "/") + random.pick(std::vector<std::string>{"alt", "Belege", "Scans"}) +
                std::to_string(random.below(30)));
  }
  for (std::string name : {"Notizen.txt", "Liste.csv", "Lohnexport-3-24.txt"}) {
    if (random.chance(0.3)) {
      std::string in = random.pick(tree.folders);
      tree.file(in == "." ? name : in + "/" + name, "nichts\r\n");
    }
  }
  summaries.push_back(lohn_summary("999999", 1, 2020));
  for (const std::string& name : summaries) {
    if (random.chance(0.4)) tree.file(name, "old " + name + std::string(static_cast<size_t>(random.between(1, 300)), '\n'));
    if (random.chance(leftover_share)) tree.file(name + ".tmp", "partial " + std::string(static_cast<size_t>(random.between(1, 900)), 'x'));
  }
  if (random.chance(0.05)) tree.folder(random.pick(summaries) + (random.chance(0.5) ? ".tmp" : ""));
  return tree;
}

// Everything in a folder but log.txt: each path, and its bytes or "folder".
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string path = fs::relative(it->path(), root).string();
    if (path == "log.txt") continue;
    entries[path] = it->is_directory() ? std::string("folder") : "file " + read_file(it->path());
  }
  return entries;
}

// Per summary, the operations made on it and its .tmp, in order.
std::map<std::string, std::vector<std::string>> operations(const fs::path& log) {
  std::map<std::string, std::vector<std::string>> ops;
  std::istringstream lines(read_file(log));
  for (std::string op, name, rest; lines >> op >> name;) {
    if (name == "budget") {
      op += " budget";
      lines >> name;
    }
    std::getline(lines, rest);
    ops[name].push_back(op + (rest.find(" ahead") != std::string::npos ? " ahead" : "") +
                        (rest.find("struck") != std::string::npos ? " struck" : ""));
  }
  return ops;
}

// The operations without where they were made.
std::vector<std::string> wherever(std::vector<std::string> ops) {
  for (std::string& op : ops) {
    if (auto at = op.find(" ahead"); at != std::string::npos) op.erase(at, 6);
  }
  return ops;
}

struct Outcome {
  RunResult result;
  std::string log;
  std::map<std::string, std::string> tree;
  std::map<std::string, std::vector<std::string>> ops;
  std::vector<std::string> begun;  // the summaries whose "Writing to file" record it wrote
  bool prepared_ahead = false;     // a summary's .tmp was made on a thread of the work ahead
};

Outcome run(const Tree& tree, const fs::path& root, const std::string& faults, bool slow) {
  tree.make_in(root);
  fs::path ops_log = root.string() + ".ops";
  fs::remove(ops_log);
  RunOptions options;
  std::string preload = SUMMARY_FAULTS_PATH;
  options.environment = {{"SUMMARY_FAULTS", faults}, {"SUMMARY_FAULTS_OPS", ops_log.string()},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  if (slow) {
    preload += std::string(":") + LATENCY_PRELOAD_PATH;
    options.environment.emplace_back("LATENCY_MS", std::to_string(g_options.latency_ms));
  } else {
    options.environment.emplace_back("SUMMARY_FAULTS_CORES", "1");
  }
  options.environment.emplace_back("LD_PRELOAD", preload);
  Outcome r;
  r.result = run_program(root, options);
  r.log = read_file(root / "log.txt");
  r.tree = snapshot(root);
  r.ops = operations(ops_log);
  for (const auto& [name, ops] : r.ops) {
    for (const std::string& op : ops) r.prepared_ahead = r.prepared_ahead || op == "create ahead";
  }
  for (const std::string& m : messages_of(r.result.out)) {
    if (m.starts_with("Writing to file ")) r.begun.push_back(m.substr(16));
  }
  fs::remove(ops_log);
  return r;
}

size_t count_of(const std::vector<std::string>& ops, std::string_view op) {
  return static_cast<size_t>(std::count_if(ops.begin(), ops.end(), [&](const std::string& o) { return o.starts_with(op); }));
}

// A fault keyed by a summary's name, and where the run with work ahead may do
// more to a summary than the serial run does.
struct Fault {
  std::string rules;
  bool room = false;                    // the disk's room is short: a budget, or ENOSPC or EDQUOT
  std::set<std::string> named;          // summaries a rule names that strikes in any run, for want of room not
  std::set<std::string> held;           // summaries an "@ahead" rule names, or one of no room
  void add(const std::string& rule) {
    rules += (rules.empty() ? "" : ";") + rule;
    std::vector<std::string> fields;
    std::istringstream parts(rule);
    for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
    if (fields[0] == "statvfs") return;
    bool no_room = fields[0] == "budget" || fields[1] == "ENOSPC" || fields[1] == "EDQUOT";
    room = room || no_room;
    (fields[0].ends_with("@ahead") || no_room ? held : named).insert(fields[3]);
  }

  // Whether `ahead`, the operations of the run with work ahead on a summary,
  // may differ from `serial`'s. What it met ahead that its turn does not (a
  // hold) is done again in its turn, and so is an attempt that found no room
  // where work ahead held some, which then is dropped and made again in turn:
  // under such a fault a summary may see more. But a failure met ahead of a
  // summary a rule names is the first of its two attempts, as in the serial
  // run, also where the work ahead is dropped after it: beside room that is
  // short, it sees no more attempts than the serial run and those that found
  // no room.
  bool may_differ(const std::string& summary, const std::vector<std::string>& serial,
                  const std::vector<std::string>& ahead) const {
    if (held.contains(summary)) return true;
    if (named.contains(summary)) {
      return room && count_of(ahead, "create") <= count_of(serial, "create") + count_of(ahead, "write budget");
    }
    return room;
  }
};

Fault choose_fault(Random& random, const Outcome& baseline) {
  std::vector<std::string> order = baseline.begun;
  if (order.empty()) order.push_back("Lohn_Zusammenfassung_1_1-2024.txt");
  static const std::map<std::string, std::vector<std::string>> kErrors{
      {"create", {"EACCES", "EROFS", "ENOSPC"}}, {"write", {"EIO", "ENOSPC", "EDQUOT"}},
      {"fsync", {"EIO", "ENOSPC"}}, {"close", {"EIO"}}};
  static const std::vector<std::string> kOps{"create", "write", "fsync", "close"};
  // create, write, fsync or close of a summary's .tmp failing, the first time or every time
  auto rule = [&](const std::string& op, bool once, bool at_ahead, bool room_too = true) {
    std::vector<std::string> errors = kErrors.at(op);
    if (!room_too) errors = {op == "create" ? "EACCES" : "EIO"};
    return op + (at_ahead ? "@ahead" : "") + "|" + random.pick(errors) + "|" + (once && op != "close" ? "1" : "0") + "|" +
           random.pick(order);
  };
  auto budget = [&] {  // the room the disk has for summaries, freed by renames over older ones
    size_t total = 0;
    for (const auto& [path, entry] : baseline.tree) {
      if (path.find("Zusammenfassung") != std::string::npos) total += entry.size();
    }
    return "budget|" + std::string(random.chance(0.5) ? "ENOSPC" : "EDQUOT") + "|0|-|" +
           std::to_string(random.below(static_cast<int>(total) + 1));
  };
  Fault fault;
  int kind = random.below(100);
  if (kind < 6) {
    // none: the control
  } else if (kind < 40) {
    fault.add(rule(random.pick(kOps), random.chance(0.5), false));
  } else if (kind < 48) {
    fault.add(rule(random.pick(kOps), false, false));
    fault.add(rule(random.pick(kOps), true, false));
  } else if (kind < 60) {
    fault.add(budget());
  } else if (kind < 68) {  // room short, and a failure ahead that must not be lost where the work ahead is dropped
    fault.add(budget());
    fault.add(rule(random.pick(kOps), random.chance(0.5), false, false));
  } else if (kind < 78) {  // a disk reported nearly full
    fault.add("statvfs|-|0|-|" + std::to_string(random.pick(std::vector<long>{0, 1 << 20, 100 << 20})));
  } else {  // holds: met ahead of the turn only
    std::string op = random.pick(kOps);
    for (int n = random.chance(0.5) ? 6 : 1; n > 0; --n) fault.add(rule(op, false, true));
  }
  if (kind >= 6 && kind < 68 && random.chance(0.1)) fault.add("statvfs|-|0|-|" + std::to_string(64 << 20));
  return fault;
}

std::string shown(const std::string& text, size_t most = 160) {
  std::string out;
  for (char c : text.substr(0, most)) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  return out + (text.size() > most ? "..." : "");
}

// What differs between the serial run and the run with work ahead.
std::vector<std::string> differences(const Outcome& serial, const Outcome& slow, const Fault& fault) {
  std::vector<std::string> found;
  // A run that neither completed nor stopped on a summary (a crash, a preload
  // the program could not take) proves nothing, even where both runs end alike.
  for (const auto& [what, run] : {std::pair{"serial", &serial}, std::pair{"ahead", &slow}}) {
    if (run->result.status != 0 && run->result.status != 1) {
      found.push_back(std::string(what) + " run ended with status " + std::to_string(run->result.status) + ": " +
                      shown(run->result.err));
    }
  }
  if (serial.result.status != slow.result.status) {
    found.push_back("exit status: serial " + std::to_string(serial.result.status) + ", ahead " +
                    std::to_string(slow.result.status));
  }
  if (serial.result.err != slow.result.err) {
    found.push_back("standard error: serial \"" + shown(serial.result.err) + "\", ahead \"" + shown(slow.result.err) + "\"");
  }
  for (auto [what, a, b] : {std::tuple{"standard output", &serial.result.out, &slow.result.out},
                            std::tuple{"log.txt", &serial.log, &slow.log}}) {
    Messages x = messages_of(*a), y = messages_of(*b);
    if (x == y) continue;
    size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
    found.push_back(std::string(what) + ": record " + std::to_string(i + 1) + ": serial \"" +
                    (i < x.size() ? x[i] : "(none)") + "\", ahead \"" + (i < y.size() ? y[i] : "(none)") + "\"");
  }
  std::set<std::string> paths;
  for (const auto& [path, entry] : serial.tree) paths.insert(path);
  for (const auto& [path, entry] : slow.tree) paths.insert(path);
  for (const std::string& path : paths) {
    auto a = serial.tree.find(path), b = slow.tree.find(path);
    std::string x = a == serial.tree.end() ? "absent" : shown(a->second, 60);
    std::string y = b == slow.tree.end() ? "absent" : shown(b->second, 60);
    if (a == serial.tree.end() || b == slow.tree.end() || a->second != b->second) {
      found.push_back("file " + path + ": serial " + x + ", ahead " + y);
    }
  }
  // Up to the summary where the serial run stopped, each summary's operations are the serial run's.
  for (const std::string& name : serial.begun) {
    auto a = serial.ops.find(name), b = slow.ops.find(name);
    std::vector<std::string> x = a == serial.ops.end() ? std::vector<std::string>{} : wherever(a->second);
    std::vector<std::string> y = b == slow.ops.end() ? std::vector<std::string>{} : wherever(b->second);
    if (x == y) continue;
    if (fault.may_differ(name, x, y)) continue;
    std::string xs, ys;
    for (const std::string& op : x) xs += (xs.empty() ? "" : ", ") + op;
    for (const std::string& op : y) ys += (ys.empty() ? "" : ", ") + op;
    found.push_back("operations on " + name + ": serial [" + xs + "], ahead [" + ys + "]");
  }
  return found;
}

std::string rerun_command(int c) {
  return "scripts/serial-runs.sh --seed " + std::to_string(g_options.seed) + " --only " + std::to_string(c) +
         (g_options.latency_ms != 3 ? " --latency-ms " + std::to_string(g_options.latency_ms) : "");
}

TEST(SerialRunTest, EveryRunWithWorkAheadIsTheSerialRunUnderTheSameFault) {
  SKIP_FOR_WINDOWS_PROGRAM("the faults and waits come from preloaded libraries");
  TempDir scratch;
  fs::path base = g_options.workdir / fs::path(scratch.path()).filename();
  fs::create_directories(base);
  int first = g_options.only.value_or(0);
  int end = g_options.only ? first + 1 : g_options.cases;
  int differing = 0, struck = 0, ahead = 0;
  std::optional<int> tree_number;
  Tree tree;
  Outcome baseline;
  for (int c = first; c < end; ++c) {
    if (tree_number != c / kFaultsPerTree) {
      tree_number = c / kFaultsPerTree;
      Random random(g_options.seed * 1000003 + static_cast<uint64_t>(*tree_number));
      tree = generate(random);
      baseline = run(tree, base / "serial", "", false);
    }
    Random random(g_options.seed * 7919 + static_cast<uint64_t>(c) * 104729 + 17);
    Fault fault = choose_fault(random, baseline);
    Outcome serial = run(tree, base / "serial", fault.rules, false);
    Outcome slow = run(tree, base / "ahead", fault.rules, true);
    bool hit = false;
    for (const auto& [name, ops] : serial.ops) {
      for (const std::string& op : ops) hit = hit || op.ends_with("struck");
    }
    struck += hit;
    ahead += slow.prepared_ahead;
    std::vector<std::string> found = differences(serial, slow, fault);
    if (found.empty()) continue;
    ++differing;
    std::ostringstream report;
    report << "case " << c << " (SUMMARY_FAULTS=\"" << fault.rules << "\") differs:\n";
    for (size_t i = 0; i < found.size() && i < 8; ++i) report << "    " << found[i] << "\n";
    report << "    rerun: " << rerun_command(c);
    ADD_FAILURE() << report.str();
  }
  fs::remove_all(base);
  std::cout << (end - first) << " cases, " << differing << " differ (seed " << g_options.seed << "; the fault struck the serial run in "
            << struck << " runs, summaries were prepared ahead in " << ahead << ")\n";
  EXPECT_EQ(differing, 0);
  if (end - first >= 8) {
    EXPECT_GT(ahead, (end - first) / 2) << "the runs on a slow share prepared summaries ahead";
  }
}

}  // namespace
}  // namespace converter::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  using converter::testing::g_options;
  const std::map<std::string, std::function<void(const std::string&)>> flags{
      {"--seed", [](const std::string& v) { g_options.seed = std::stoull(v); }},
      {"--cases", [](const std::string& v) { g_options.cases = std::stoi(v); }},
      {"--only", [](const std::string& v) { g_options.only = std::stoi(v); }},
      {"--latency-ms", [](const std::string& v) { g_options.latency_ms = std::stoi(v); }},
      {"--workdir", [](const std::string& v) { g_options.workdir = v; }}};
  for (int i = 1; i < argc; i += 2) {
    auto flag = flags.find(argv[i]);
    if (flag == flags.end() || i + 1 == argc) {
      std::cerr << "usage: " << argv[0] << " [--seed S] [--cases N] [--only CASE] [--latency-ms MS] [--workdir DIR]\n";
      return 2;
    }
    flag->second(argv[i + 1]);
  }
  return RUN_ALL_TESTS();
}
