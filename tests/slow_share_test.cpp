// The program on a slow share: every file operation waits a few milliseconds (a
// preloaded library), so that listings, reads and summaries are done ahead of
// their turn, many at once. Whatever happens ahead, the outcome must be that
// of a run that does one thing after the other.
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "small_disk.h"

namespace converter::testing {
namespace {

namespace fs = std::filesystem;

// Every file operation of the program waits `ms` milliseconds; the library
// counts them, and the most that waited at once, into `counts`.
RunOptions on_a_slow_share(int ms, const fs::path& counts) {
  // The library is preloaded ahead of any sanitizer runtime, which would object.
  return {.environment = {{"LD_PRELOAD", LATENCY_PRELOAD_PATH},
                          {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                          {"LATENCY_MS", std::to_string(ms)},
                          {"LATENCY_COUNTS", counts.string()}}};
}

// The number after `name` in the library's counts.
int count_of(const fs::path& counts, const std::string& name) {
  std::string text = read_file(counts);
  auto at = text.find(name + " ");
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + name.size() + 1));
}

// The summaries in dir, name and content.
std::vector<std::pair<std::string, std::string>> summaries_in(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> summaries;
  for (const std::string& name : listing(dir)) {
    if (name.find("Zusammenfassung") != std::string::npos) summaries.emplace_back(name, read_file(dir / name));
  }
  return summaries;
}

#define SKIP_WITHOUT_PRELOAD() \
  SKIP_FOR_WINDOWS_PROGRAM("the waits come from a preloaded library; the Windows build's are unit-tested")

// Folders of clients and months, with what a real folder holds besides the
// exports: a broken export, an old summary, a leftover .tmp file, and a folder
// and an export the clerk may not read.
void write_archive(const fs::path& dir) {
  for (int client = 1; client <= 6; ++client) {
    for (int month = 1; month <= 4; ++month) {
      std::string period = std::to_string(month) + "-2024";
      fs::path folder = dir / ("Mandant " + std::to_string(client)) / period;
      write_file(folder / ("Lohnexport-" + period + ".txt"), joined(lohn_lines(std::to_string(client), 3), "\n"));
      write_file(folder / ("0" + std::to_string(client) + "_0" + std::to_string(month) + ".2024_Fehlzeiten.txt"),
                 fehl_line(client) + "\n");
    }
  }
  write_file(dir / "Mandant 2/kaputt-1-2024.txt", "1^^01.03.2024\n");
  write_file(dir / "Lohn_Zusammenfassung_3_2-2024.txt", "old\r\n");
  write_file(dir / "Lohn_Zusammenfassung_4_2-2024.txt.tmp", "half written");
  write_unreadable_for_nobody(dir);
}

TEST(SlowShareTest, EveryRecordAndSummaryIsThatOfARunWithoutWaiting) {
  SKIP_WITHOUT_PRELOAD();
  TempDir quick, slow, counts;
  write_archive(quick.path());
  write_archive(slow.path());
  ::chmod(quick.path().c_str(), 0777);
  ::chmod(slow.path().c_str(), 0777);
  ::chmod(counts.path().c_str(), 0777);
  RunResult expected = run_program(quick.path(), {.as_nobody = true});
  RunOptions options = on_a_slow_share(4, counts / "counts");
  options.as_nobody = true;
  RunResult result = run_program(slow.path(), options);

  expect_completed(result, slow.path());
  EXPECT_EQ(messages_of(result.out), messages_of(expected.out));
  EXPECT_EQ(result.err, expected.err);
  EXPECT_EQ(summaries_in(slow.path()), summaries_in(quick.path()));
  EXPECT_EQ(listing(slow.path()), listing(quick.path()));
  EXPECT_GE(count_of(counts / "counts", "most_at_once"), 4) << "the waits overlapped";
}

TEST(SlowShareTest, ASummaryThatCouldNotBePreparedAheadIsWrittenInItsTurn) {
  SKIP_WITHOUT_PRELOAD();
  TempDir dir, counts;
  for (int client = 1; client <= 30; ++client) {
    write_file(dir / ("c" + std::to_string(client) + "-3-2024.txt"), lohn_line(std::to_string(client), client) + "\n");
  }
  // Until it goes, this keeps the .tmp file of the last summary (in byte order) from being made.
  write_file(dir / "Lohn_Zusammenfassung_9_3-2024.txt.tmp/in the way", "");
  ProgramRun run(dir.path(), on_a_slow_share(20, counts / "counts"));
  ASSERT_TRUE(run.wait_for_output("Writing to file Lohn_Zusammenfassung_14_3-2024.txt\n"));
  fs::remove_all(dir / "Lohn_Zusammenfassung_9_3-2024.txt.tmp");
  RunResult result = run.wait();

  expect_completed(result, dir.path());
  for (int client = 1; client <= 30; ++client) {
    std::string name = "Lohn_Zusammenfassung_" + std::to_string(client) + "_3-2024.txt";
    EXPECT_EQ(read_file(dir / name), lohn_line(std::to_string(client), client) + "\r\n") << name;
  }
  Messages writing = records_after(messages_of(result.out), "#### Writing files:", 60);
  ASSERT_EQ(writing.size(), 60u);
  for (size_t i = 0; i < 60; i += 2) EXPECT_EQ(writing[i + 1], "    Wrote 1 entries") << writing[i];
  for (const std::string& name : listing(dir.path())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  EXPECT_GE(count_of(counts / "counts", "most_at_once"), 4) << "the summaries were prepared ahead";
}

// One Lohn export of 30 clients (000100 to 000129), a folder in the place of
// summary 000110 and a killed run's leftover .tmp of summary 000120.
void write_stopping_folder(const fs::path& dir) {
  std::vector<std::string> lines;
  for (int client = 100; client < 130; ++client) lines.push_back(lohn_line("000" + std::to_string(client), client));
  write_file(dir / "Lohnexport-3-2024.txt", joined(lines, "\n"));
  fs::create_directory(dir / "Lohn_Zusammenfassung_000110_3-2024.txt");
  write_file(dir / "Lohn_Zusammenfassung_000120_3-2024.txt.tmp", "half written");
}

TEST(SlowShareTest, WorkAheadLeavesWhatTheRunStopsBeforeAsItWas) {
  SKIP_WITHOUT_PRELOAD();
  TempDir quick, slow, counts;
  write_stopping_folder(quick.path());
  write_stopping_folder(slow.path());
  RunResult expected = run_program(quick.path());
  RunResult result = run_program(slow.path(), on_a_slow_share(3, counts / "counts"));

  EXPECT_EQ(expected.status, 1);
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(messages_of(result.out), messages_of(expected.out));
  EXPECT_EQ(result.err, expected.err);
  EXPECT_EQ(listing(slow.path()), listing(quick.path()));
  EXPECT_EQ(summaries_in(slow.path()), summaries_in(quick.path()));
  EXPECT_EQ(read_file(slow / "Lohn_Zusammenfassung_000120_3-2024.txt.tmp"), "half written")
      << "the leftover of a summary the run stopped before";
  EXPECT_GE(count_of(counts / "counts", "most_at_once"), 4) << "the summaries were prepared ahead";
}

TEST(SlowShareTest, AFullDiskStopsTheRunAtTheSummaryThatDidNotFit) {
  SKIP_WITHOUT_PRELOAD();
  SmallDisk disk(640 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  TempDir counts;
  // 30 exports of about 12 KB, each its client's; their summaries fill the disk part-way.
  for (int client = 10; client < 40; ++client) {
    write_file(disk / ("c" + std::to_string(client) + "-3-2024.txt"), joined(lohn_lines(std::to_string(client), 170), "\n"));
  }
  RunResult result = run_program(disk.path(), on_a_slow_share(2, counts / "counts"));

  EXPECT_EQ(result.status, 1);
  Messages wrote = records_starting_with(messages_of(result.out), "    Wrote ");
  const int failing = 10 + static_cast<int>(wrote.size());
  ASSERT_GT(wrote.size(), 1u) << result.out;
  ASSERT_LT(failing, 40) << "the disk did not fill";
  const std::string failing_name = "Lohn_Zusammenfassung_" + std::to_string(failing) + "_3-2024.txt";
  // (log.txt itself may lack the last records: the disk is full when they come.)
  EXPECT_EQ(result.err, "Error: IoError occurred\n\nCaused by:\n    No space left on device (os error 28)\n");
  Messages messages = messages_of(result.out);
  ASSERT_GE(messages.size(), 5u);
  EXPECT_EQ(Messages(messages.end() - 5, messages.end()),
            (Messages{"    Wrote 170 entries", "Writing to file " + failing_name, "Error: IoError occurred", "Caused by:",
                      "    No space left on device (os error 28)"}));
  for (int client = 10; client < 40; ++client) {
    std::string name = "Lohn_Zusammenfassung_" + std::to_string(client) + "_3-2024.txt";
    if (client < failing) {
      EXPECT_EQ(read_file(disk / name), joined(lohn_lines(std::to_string(client), 170), "\r\n")) << name;
    } else {
      EXPECT_FALSE(fs::exists(disk / name)) << name;
    }
  }
  for (const std::string& name : listing(disk.path())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  // As a run that writes one summary after the other: with every earlier summary
  // written, what is left of the disk is too little for the failing one.
  struct statvfs space {};
  ASSERT_EQ(::statvfs(disk.path().c_str(), &space), 0);
  const size_t failing_bytes = joined(lohn_lines(std::to_string(failing), 170), "\r\n").size();
  const size_t failing_blocks = (failing_bytes + space.f_bsize - 1) / space.f_bsize;
  EXPECT_LT(space.f_bavail, failing_blocks) << "the run stopped where a serial run would go on";
}

TEST(SlowShareTest, WorkAheadNeverFillsADiskThatARunWithoutItDoesNotFill) {
  SKIP_WITHOUT_PRELOAD();
  SmallDisk disk(2 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  TempDir counts;
  // 30 exports of about 12 KB and the old summaries they renew, of the same size.
  for (int client = 10; client < 40; ++client) {
    write_file(disk / ("c" + std::to_string(client) + "-3-2024.txt"), joined(lohn_lines(std::to_string(client), 170), "\n"));
    write_file(disk / ("Lohn_Zusammenfassung_" + std::to_string(client) + "_3-2024.txt"),
               joined(lohn_lines(std::to_string(client), 170, 500), "\r\n"));
  }
  // Room left for the log and three summaries: a run that renews one summary
  // after the other needs one more at a time; many prepared ahead do not fit.
  struct statvfs space {};
  ASSERT_EQ(::statvfs(disk.path().c_str(), &space), 0);
  const size_t summary_bytes = joined(lohn_lines("10", 170), "\r\n").size();
  const size_t room = 3 * summary_bytes + (64 << 10);
  const size_t free_bytes = static_cast<size_t>(space.f_bavail) * space.f_frsize;
  ASSERT_GT(free_bytes, room);
  write_file(disk / "ballast.bin", std::string(free_bytes - room, 'x'));
  RunResult result = run_program(disk.path(), on_a_slow_share(2, counts / "counts"));

  expect_completed(result, disk.path());
  for (int client = 10; client < 40; ++client) {
    std::string name = "Lohn_Zusammenfassung_" + std::to_string(client) + "_3-2024.txt";
    EXPECT_EQ(read_file(disk / name), joined(lohn_lines(std::to_string(client), 170), "\r\n")) << name;
  }
  EXPECT_EQ(count_of(counts / "counts", "no_space"), 0) << "no write found the disk full";
}

// Where the work ahead is refused (a disk with less room than it keeps free, a
// leftover .tmp of a summary), the rest is written in turn: no more file
// operations than a run without waits, which writes every summary in turn.
TEST(SlowShareTest, RefusedWorkAheadCostsNoFileOperations) {
  SKIP_WITHOUT_PRELOAD();
  struct Case {
    std::string name;
    bool small_disk;
    std::string leftover;
  };
  for (const Case& c : {Case{"a leftover", false, "Lohn_Zusammenfassung_20_3-2024.txt.tmp"},
                        Case{"a disk with less room than the work ahead keeps free", true, ""}}) {
    SCOPED_TRACE(c.name);
    std::optional<SmallDisk> disk;  // a run in each half
    if (c.small_disk && !disk.emplace(16 << 20).mounted()) GTEST_SKIP() << "mounting a small disk needs root";
    TempDir dirs[2];
    fs::path folders[2];
    for (int slow = 0; slow < 2; ++slow) {
      folders[slow] = c.small_disk ? disk->path() / (slow ? "slow" : "quick") : dirs[slow].path();
      for (int client = 10; client < 50; ++client) {
        write_file(folders[slow] / ("c" + std::to_string(client) + "-3-2024.txt"),
                   joined(lohn_lines(std::to_string(client), 20), "\n"));
      }
      if (!c.leftover.empty()) write_file(folders[slow] / c.leftover, "half written");
    }
    TempDir counts;
    RunResult expected = run_program(folders[0], on_a_slow_share(0, counts / "quick"));
    RunResult result = run_program(folders[1], on_a_slow_share(3, counts / "slow"));

    expect_completed(result, folders[1]);
    EXPECT_EQ(messages_of(result.out), messages_of(expected.out));
    EXPECT_EQ(summaries_in(folders[1]), summaries_in(folders[0]));
    EXPECT_EQ(listing(folders[1]), listing(folders[0]));
    const int serial = count_of(counts / "quick", "waits");
    EXPECT_LE(count_of(counts / "slow", "waits"), serial + serial / 20) << "at most 1.05 times those of a run in turn";
  }
}

// The operations made on `summary` and its .tmp, in order, wherever they were
// made, from the log of tests/summary_faults.cpp.
std::vector<std::string> operations_on(const fs::path& log, const std::string& summary) {
  std::vector<std::string> ops;
  std::istringstream lines(read_file(log));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string op, name, more;
    words >> op >> name;
    if (name != summary) continue;
    while (words >> more) {
      if (more == "struck") op += " struck";
    }
    ops.push_back(op);
  }
  return ops;
}

// A run that writes one summary after the other, or one on a slow share, under
// faults keyed by a summary's name; its operations on summaries logged to `ops`.
RunOptions under_faults(const std::string& faults, bool slow, const fs::path& ops) {
  RunOptions options{.environment = {{"SUMMARY_FAULTS", faults},
                                     {"SUMMARY_FAULTS_OPS", ops.string()},
                                     {"ASAN_OPTIONS", "verify_asan_link_order=0"}}};
  if (slow) {
    options.environment.emplace_back("LD_PRELOAD", std::string(SUMMARY_FAULTS_PATH) + ":" + LATENCY_PRELOAD_PATH);
    options.environment.emplace_back("LATENCY_MS", "3");
  } else {
    options.environment.emplace_back("LD_PRELOAD", SUMMARY_FAULTS_PATH);
    options.environment.emplace_back("SUMMARY_FAULTS_CORES", "1");
  }
  return options;
}

// Faults that a run with work ahead met otherwise than the serial run: where
// nothing went ahead for want of room, a first failure ahead, room that the
// summaries prepared ahead held, a leftover met ahead. Each run is the serial
// run: its records, exit status and files, and the operations on the summary
// the fault is about (but where the work ahead held room: there the attempt
// that found none is made again).
TEST(SlowShareTest, UnderAFaultKeyedByASummaryTheRunWithWorkAheadIsTheSerialRun) {
  SKIP_WITHOUT_PRELOAD();
  struct Case {
    std::string name;
    std::string faults;
    std::vector<std::string> leftovers_of;  // clients whose summaries have a leftover .tmp
    bool old_summaries;       // an older summary of the same size beside each
    int summary;              // the client whose summary's operations are compared, or 0
    bool goes_ahead;          // whether summaries are prepared ahead at all
  };
  const std::string summary_bytes = joined(lohn_lines("10", 20), "\r\n");
  for (const Case& c :
       {Case{"a disk reported nearly full, the first write of a summary failing",
             "statvfs|-|0|-|67108864;write|EIO|1|Lohn_Zusammenfassung_24_3-2024.txt", {}, false, 24, false},
        Case{"every fsync of a summary failing, on a disk reported nearly full",
             "statvfs|-|0|-|67108864;fsync|EIO|0|Lohn_Zusammenfassung_24_3-2024.txt", {}, false, 24, false},
        Case{"room for three summaries, freed by each rename over an older one, and a leftover .tmp",
             "budget|ENOSPC|0|-|" + std::to_string(3 * summary_bytes.size() + 100), {"14"}, true, 0, true},
        Case{"leftover .tmp files, one met in its turn, one ahead", "", {"12", "25"}, false, 25, true}}) {
    SCOPED_TRACE(c.name);
    TempDir dirs[2], ops;
    for (const TempDir& dir : dirs) {
      for (int client = 10; client < 40; ++client) {
        std::string name = std::to_string(client);
        write_file(dir / ("c" + name + "-3-2024.txt"), joined(lohn_lines(name, 20), "\n"));
        if (c.old_summaries) {
          write_file(dir / ("Lohn_Zusammenfassung_" + name + "_3-2024.txt"), joined(lohn_lines(name, 20, 500), "\r\n"));
        }
      }
      for (const std::string& client : c.leftovers_of) {
        write_file(dir / ("Lohn_Zusammenfassung_" + client + "_3-2024.txt.tmp"), "half");
      }
    }
    RunResult serial = run_program(dirs[0].path(), under_faults(c.faults, false, ops / "serial"));
    RunResult ahead = run_program(dirs[1].path(), under_faults(c.faults, true, ops / "ahead"));

    EXPECT_TRUE(serial.status == 0 || serial.status == 1) << serial.status << ": " << serial.err;
    EXPECT_EQ(ahead.status, serial.status);
    EXPECT_EQ(ahead.err, serial.err);
    EXPECT_EQ(messages_of(ahead.out), messages_of(serial.out));
    EXPECT_EQ(listing(dirs[1].path()), listing(dirs[0].path()));
    EXPECT_EQ(summaries_in(dirs[1].path()), summaries_in(dirs[0].path()));
    const std::string name = "Lohn_Zusammenfassung_" + std::to_string(c.summary) + "_3-2024.txt";
    if (c.summary) {
      EXPECT_EQ(operations_on(ops / "ahead", name), operations_on(ops / "serial", name));
    }
    EXPECT_EQ(read_file(ops / "ahead").find(" ahead") != std::string::npos, c.goes_ahead) << "summaries prepared ahead";
  }
}

}  // namespace
}  // namespace converter::testing
