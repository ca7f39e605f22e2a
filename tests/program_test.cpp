// End-to-end runs of the program in temporary folders.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include <gtest/gtest.h>

#include "program_runner.h"
#include "write_fault_folder.h"

namespace converter::testing {
namespace {

namespace fs = std::filesystem;


TEST(ProgramTest, WorkedExample) {
  TempDir dir;
  auto lohn = lohn_lines("048274", 12);
  std::vector<std::string> fehlzeiten = {fehl_line(1), fehl_line(2), fehl_line(3)};
  write_file(dir / "sub" / "Lohnexport-3-2024.txt", joined(lohn, "\n"));
  write_file(dir / "048274_03.2024_Fehlzeiten.txt", joined(fehlzeiten, "\r\n"));

  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());

  Messages got = messages_of(result.out);
  ASSERT_GT(got.size(), 2u) << result.out;
  // The walk order of the two files decides records 3 to 6 and 18 to 21.
  bool fehlzeiten_first = got[2] == "Reading file 048274_03.2024_Fehlzeiten.txt";
  Messages lohn_reading = {"Reading file 048274_03.2024_Fehlzeiten.txt", kNoPeriod,
                           "Reading file Lohnexport-3-2024.txt", "    Found 12 entries"};
  Messages fehl_reading = {"Reading file 048274_03.2024_Fehlzeiten.txt", "    Found 3 entries",
                           "Reading file Lohnexport-3-2024.txt", kNoPeriod};
  if (!fehlzeiten_first) {
    std::rotate(lohn_reading.begin(), lohn_reading.begin() + 2, lohn_reading.end());
    std::rotate(fehl_reading.begin(), fehl_reading.begin() + 2, fehl_reading.end());
  }
  Messages expected = {kLohnStart, "#### Reading files:"};
  expected.insert(expected.end(), lohn_reading.begin(), lohn_reading.end());
  Messages rest = {
      "Reading files finished; read a total of 2 files",
      "#### Statistics:",
      "Found a total of 12 entries",
      "Found a total of 1 groups",
      "    Group Mandantennummer: 048274; Abrechnungszeitraum: 3-2024: found a total of 12 entries",
      "#### Writing files:",
      "Writing to file Lohn_Zusammenfassung_048274_3-2024.txt",
      "    Wrote 12 entries",
      "",
      kFehlzeitenStart,
      "#### Reading files:",
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  expected.insert(expected.end(), fehl_reading.begin(), fehl_reading.end());
  rest = {
      "Reading files finished; read a total of 2 files",
      "#### Statistics:",
      "Found a total of 3 entries",
      "Found a total of 1 groups",
      "    Group Mandantennummer: 048274; Abrechnungszeitraum: 03.2024: found a total of 3 entries",
      "#### Writing files:",
      "Writing to file Fehlzeiten_Zusammenfassung_048274_03.2024.txt",
      "    Wrote 3 entries",
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, expected);

  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_048274_3-2024.txt"), joined(lohn, "\r\n"));
  EXPECT_EQ(read_file(dir / "Fehlzeiten_Zusammenfassung_048274_03.2024.txt"), joined(fehlzeiten, "\r\n"));
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"048274_03.2024_Fehlzeiten.txt", "Fehlzeiten_Zusammenfassung_048274_03.2024.txt",
                                      "Lohn_Zusammenfassung_048274_3-2024.txt", "log.txt", "sub"}));
}

TEST(ProgramTest, TimestampsAreInLocalTime) {
  // A zone 5:45 ahead of UTC, in the form both POSIX and the Windows C runtime read.
  TempDir dir;
  std::time_t before = std::time(nullptr);
  RunResult result = run_program(dir.path(), {.environment = {{"TZ", "NPT-5:45"}}});
  std::time_t after = std::time(nullptr);
  expect_completed(result, dir.path());
  auto stamp = [](std::time_t t) {
    t += 5 * 3600 + 45 * 60;
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[20];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return std::string(text);
  };
  ASSERT_GE(result.out.size(), 19u);
  std::string first = result.out.substr(0, 19);
  EXPECT_GE(first, stamp(before));
  EXPECT_LE(first, stamp(after));
}

TEST(ProgramTest, EmptyFolder) {
  TempDir dir;
  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());
  Messages one_kind = {"#### Reading files:", "Reading files finished; read a total of 0 files",
                       "#### Statistics:",    "Found a total of 0 entries",
                       "Found a total of 0 groups", "#### Writing files:",
                       "    No files written, no entries found"};
  Messages expected = {kLohnStart};
  expected.insert(expected.end(), one_kind.begin(), one_kind.end());
  expected.push_back("");
  expected.push_back(kFehlzeitenStart);
  expected.insert(expected.end(), one_kind.begin(), one_kind.end());
  EXPECT_EQ(messages_of(result.out), expected);
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"log.txt"});
}

// Both kinds in nested folders, several clients per Lohn file, two files per group.
void write_nested_tree(const fs::path& root) {
  write_file(root / "2024/03/Lohnexport-3-2024.txt",
             joined({lohn_line("9", 1), lohn_line("10", 2), lohn_line("9", 3), lohn_line("048274", 4)}, "\r\n"));
  write_file(root / "2024/03/extra/Nachtrag-3-2024.txt", joined({lohn_line("9", 5)}, "\n"));
  write_file(root / "2024/04/Lohnexport-4-2024.txt", joined({lohn_line("10", 6)}, "\n"));
  write_file(root / "2024/03/10_03.2024_Fehlzeiten.txt", joined({fehl_line(1), fehl_line(2)}, "\n"));
  write_file(root / "a/b/c/d/10_03.2024_Nachtrag.txt", joined({fehl_line(3)}, "\n"));
  write_file(root / "9_04.2024_F.txt", joined({fehl_line(4)}, "\n"));
}

TEST(ProgramTest, NestedFoldersGiveSortedGroupsAndTheSameLogOnEveryRun) {
  TempDir dir;
  write_nested_tree(dir.path());
  RunResult first = run_program(dir.path());
  expect_completed(first, dir.path());
  Messages messages = messages_of(first.out);

  EXPECT_EQ(records_starting_with(messages, "    Group "),
            (Messages{
                "    Group Mandantennummer: 048274; Abrechnungszeitraum: 3-2024: found a total of 1 entries",
                "    Group Mandantennummer: 10; Abrechnungszeitraum: 3-2024: found a total of 1 entries",
                "    Group Mandantennummer: 10; Abrechnungszeitraum: 4-2024: found a total of 1 entries",
                "    Group Mandantennummer: 9; Abrechnungszeitraum: 3-2024: found a total of 3 entries",
                "    Group Mandantennummer: 10; Abrechnungszeitraum: 03.2024: found a total of 3 entries",
                "    Group Mandantennummer: 9; Abrechnungszeitraum: 04.2024: found a total of 1 entries",
            }));
  EXPECT_EQ(records_starting_with(messages, "Writing to file "),
            (Messages{
                "Writing to file Lohn_Zusammenfassung_048274_3-2024.txt",
                "Writing to file Lohn_Zusammenfassung_10_3-2024.txt",
                "Writing to file Lohn_Zusammenfassung_10_4-2024.txt",
                "Writing to file Lohn_Zusammenfassung_9_3-2024.txt",
                "Writing to file Fehlzeiten_Zusammenfassung_10_03.2024.txt",
                "Writing to file Fehlzeiten_Zusammenfassung_9_04.2024.txt",
            }));
  // One file with three clients: one record per client, in client order.
  auto lohn_file = std::find(messages.begin(), messages.end(), "Reading file Lohnexport-3-2024.txt");
  ASSERT_NE(lohn_file, messages.end());
  EXPECT_EQ(Messages(lohn_file + 1, lohn_file + 4),
            (Messages{"    Found 1 entries", "    Found 1 entries", "    Found 2 entries"}));

  // Lines of one group stand in walk order of their files, each file's in line order.
  std::string group9 = read_file(dir / "Lohn_Zusammenfassung_9_3-2024.txt");
  auto walked_first = std::find(messages.begin(), messages.end(), "Reading file Nachtrag-3-2024.txt") < lohn_file;
  EXPECT_EQ(group9, walked_first ? joined({lohn_line("9", 5), lohn_line("9", 1), lohn_line("9", 3)}, "\r\n")
                                 : joined({lohn_line("9", 1), lohn_line("9", 3), lohn_line("9", 5)}, "\r\n"));

  for (const auto& name : listing(dir.path())) {
    if (name.find("Zusammenfassung") != std::string::npos) fs::remove(dir / name);
  }
  RunResult second = run_program(dir.path());
  expect_completed(second, dir.path());
  EXPECT_EQ(messages_of(second.out), messages);
}

TEST(ProgramTest, ExportsFarBelowTheFolderAreRead) {
  TempDir dir;
  // Seven folders of 50 characters: the deepest export lies some 380 characters
  // below the working folder, past the 260 that plain Windows paths allow.
  fs::path deep;
  for (char c = 'a'; c < 'a' + 7; ++c) deep /= std::string(40, c) + " Lohn M\u00E4rz";
  ASSERT_GT((deep / "Lohnexport-3-2024.txt").string().size(), 300u);
  const std::string deep_lines = joined(lohn_lines("7", 2), "\r\n");
  const std::string top_lines = joined(lohn_lines("7", 1, 3), "\r\n");
  write_file(dir / deep / "Lohnexport-3-2024.txt", deep_lines);
  write_file(dir / "oben-3-2024.txt", top_lines);

  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());
  Messages found = records_starting_with(messages_of(result.out), "    Found ");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Messages{"    Found 1 entries", "    Found 2 entries"}));
  std::string summary = read_file(dir / "Lohn_Zusammenfassung_7_3-2024.txt");
  EXPECT_TRUE(summary == deep_lines + top_lines || summary == top_lines + deep_lines) << summary;
}

TEST(ProgramTest, EarlierOutputIsNotReadAndIsReplacedWhole) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  std::string old_content = joined(lohn_lines("1", 50), "\r\n");
  write_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt", old_content);
  write_file(dir / "Fehlzeiten_Zusammenfassung_1_03.2024.txt", "not an input\n");
  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());
  Messages messages = messages_of(result.out);
  EXPECT_EQ(records_starting_with(messages, "Reading file "), (Messages{"Reading file Lohnexport-3-2024.txt",
                                                                      "Reading file Lohnexport-3-2024.txt"}));
  auto writing = std::find(messages.begin(), messages.end(), "Writing to file Lohn_Zusammenfassung_1_3-2024.txt");
  ASSERT_NE(writing, messages.end());
  EXPECT_EQ(Messages(writing + 1, writing + 3),
            (Messages{"    File already exists, overwriting it", "    Wrote 1 entries"}));
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n");
}

TEST(ProgramTest, WhichFilesAreCandidates) {
  TempDir dir;
  for (const char* name : {"X.TXT", "x.txt.bak", "Zusammenfassung-3-2024.txt", "sub/log.txt", "a/b"}) {
    write_file(dir / name, "not read\n");
  }
  // Log.txt in a folder of its own: beside log.txt, Windows would take it for the log.
  for (const char* name : {".txt", "other/Log.txt", "zusammenfassung.txt", "dir-3-2024.txt/inner.txt"}) {
    write_file(dir / name, "");
  }
  // Wine shows a link to a file as the file itself; Windows' own links are reparse points.
  if (!testing_windows_program()) fs::create_symlink("other/Log.txt", dir / "link-3-2024.txt");
  fs::create_directory_symlink("dir-3-2024.txt", dir / "linked-dir");
  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());
  Messages reading = records_starting_with(messages_of(result.out), "Reading file ");
  std::sort(reading.begin(), reading.end());
  EXPECT_EQ(reading, (Messages{"Reading file .txt", "Reading file .txt", "Reading file Log.txt",
                               "Reading file Log.txt", "Reading file inner.txt", "Reading file inner.txt",
                               "Reading file zusammenfassung.txt", "Reading file zusammenfassung.txt"}));
  EXPECT_EQ(records_starting_with(messages_of(result.out), "Reading files finished"),
            (Messages{"Reading files finished; read a total of 4 files",
                      "Reading files finished; read a total of 4 files"}));
}

TEST(ProgramTest, InvalidFilesAreSkippedWithTheirWarnings) {
  TempDir dir;
  write_file(dir / "latin1-3-2024.txt", "1^^01.03.2024^^31.03.2024^M\xFCller^^^^^^^^^^^^\n");
  write_file(dir / "broken-3-2024.txt", lohn_line("1", 1) + "\n1^^01.03.2024\n" + lohn_line("1", 2) + "\n");
  write_file(dir / "good-3-2024.txt", lohn_line("1", 3) + "\n");
  const std::string utf8 =
      "    Error while reading file, skipping it: Error { kind: InvalidData, message: \"stream did not contain "
      "valid UTF-8\" }";
  expect_skipped_and_line_3_kept(
      run_program(dir.path()), dir.path(),
      {{"latin1-3-2024.txt", {utf8, utf8}},
       {"broken-3-2024.txt",
        {"    File is not valid", "    Error while reading file, skipping it: Line is invalid \"1^^01.03.2024\""}}});
}

TEST(ProgramTest, UnreadableFilesAndFoldersAreReported) {
  SKIP_FOR_WINDOWS_PROGRAM("runs as another user; the Windows tests hold files open instead");
  TempDir dir;
  write_unreadable_for_nobody(dir.path());
  write_file(dir / "open/visible-3-2024.txt", lohn_line("1", 1) + "\n");

  RunResult result = run_program(dir.path(), {.as_nobody = true});
  expect_completed(result, dir.path());
  Messages messages = messages_of(result.out);
  const std::string denied =
      "    Error while reading file, skipping it: Os { code: 13, kind: PermissionDenied, message: \"Permission "
      "denied\" }";
  auto it = std::find(messages.begin(), messages.end(), "Reading file secret-3-2024.txt");
  ASSERT_NE(it, messages.end());
  EXPECT_EQ(Messages(it + 1, it + 3), (Messages{denied, denied}));
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "    Error while walking ./locked, skipping it: Os { code: 13, kind: PermissionDenied, "
                       "message: \"Permission denied\" }"),
            2);
  EXPECT_EQ(records_starting_with(messages, "Reading files finished"),
            (Messages{"Reading files finished; read a total of 2 files",
                      "Reading files finished; read a total of 2 files"}));
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n");
}


TEST(ProgramTest, FolderBearingAnOutputNameEndsTheRun) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", joined({lohn_line("1", 1), lohn_line("2", 2), lohn_line("3", 3)}, "\n"));
  write_file(dir / "1_03.2024_F.txt", fehl_line(1) + "\n");
  fs::create_directory(dir / "Lohn_Zusammenfassung_2_3-2024.txt");

  RunResult result = run_program(dir.path());
  expect_failed_write(result, dir.path(), os_error(Provoked::FolderInTheWay).display(),
                      {"    Wrote 1 entries", "Writing to file Lohn_Zusammenfassung_2_3-2024.txt",
                       "    File already exists, overwriting it"});
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n");
  EXPECT_TRUE(fs::is_directory(dir / "Lohn_Zusammenfassung_2_3-2024.txt"));
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"1_03.2024_F.txt", "Lohn_Zusammenfassung_1_3-2024.txt",
                                      "Lohn_Zusammenfassung_2_3-2024.txt", "Lohnexport-3-2024.txt", "log.txt"}));
}

TEST(ProgramTest, FolderBearingAFehlzeitenOutputNameEndsTheRun) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  write_file(dir / "1_03.2024_F.txt", fehl_line(1) + "\n");
  fs::create_directory(dir / "Fehlzeiten_Zusammenfassung_1_03.2024.txt");

  RunResult result = run_program(dir.path());
  expect_failed_write(result, dir.path(), os_error(Provoked::FolderInTheWay).display(),
                      {"#### Writing files:", "Writing to file Fehlzeiten_Zusammenfassung_1_03.2024.txt",
                       "    File already exists, overwriting it"});
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n");
  EXPECT_TRUE(fs::is_directory(dir / "Fehlzeiten_Zusammenfassung_1_03.2024.txt"));
  EXPECT_FALSE(fs::exists(dir / "Fehlzeiten_Zusammenfassung_1_03.2024.txt.tmp"));
}

TEST(ProgramTest, WriteFailingPartWayKeepsThePreviousSummary) {
  WriteFaultFolder dir;
  if (!dir.ready()) GTEST_SKIP() << "mounting a small disk needs root";
  auto lines = lohn_lines("1", 2000);  // about 190 KB, larger than the limit below
  write_file(dir / "Lohnexport-3-2024.txt", joined(lines, "\n"));
  const std::string previous = "previous summary\r\n";
  write_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt", previous);

  RunResult result = run_program(dir.path(), dir.options());
  expect_failed_write(result, dir.path(), dir.error().display(), {"    File already exists, overwriting it"});
  Messages messages = messages_of(result.out);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), kFehlzeitenStart), 0);
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), previous);
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"Lohn_Zusammenfassung_1_3-2024.txt", "Lohnexport-3-2024.txt", "log.txt"}));
}

TEST(ProgramTest, LeftoverTemporaryFilesAreReplacedNotFollowed) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  write_file(dir / "Lohnexport-4-2024.txt", lohn_line("1", 2) + "\n");
  write_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt.tmp", "half written");
  write_file(dir / "elsewhere/target.txt", "must stay");
  if (testing_windows_program()) {
    write_file(dir / "Lohn_Zusammenfassung_1_4-2024.txt.tmp", "half written");  // Wine follows POSIX links
  } else {
    fs::create_symlink(dir / "elsewhere/target.txt", dir / "Lohn_Zusammenfassung_1_4-2024.txt.tmp");
  }
  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n");
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_4-2024.txt"), lohn_line("1", 2) + "\r\n");
  EXPECT_EQ(read_file(dir / "elsewhere/target.txt"), "must stay");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Lohn_Zusammenfassung_1_3-2024.txt.tmp")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Lohn_Zusammenfassung_1_4-2024.txt.tmp")));
}

TEST(ProgramTest, ALinkAtASummarysNameWithNothingBehindItIsNoSummary) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  fs::create_symlink("elsewhere/missing.txt", dir / "Lohn_Zusammenfassung_1_3-2024.txt");
  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());
  EXPECT_EQ(records_after(messages_of(result.out), "Writing to file Lohn_Zusammenfassung_1_3-2024.txt", 1),
            Messages{"    Wrote 1 entries"});
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "Lohn_Zusammenfassung_1_3-2024.txt")));
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n");
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

TEST(ProgramTest, LeftoverTheRunMayNotRemoveIsReportedWithTheRemovalsError) {
  SKIP_FOR_WINDOWS_PROGRAM("runs as another user");
  TempDir dir;
  // A shared folder: anyone may add files, only their owners may remove them.
  ::chmod(dir.path().c_str(), 01777);
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  write_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt.tmp", "another user's");

  RunResult result = run_program(dir.path(), {.as_nobody = true});
  expect_failed_write(result, dir.path(), "Operation not permitted (os error 1)",
                      {"#### Writing files:", "Writing to file Lohn_Zusammenfassung_1_3-2024.txt"});
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt.tmp"), "another user's");
  EXPECT_FALSE(fs::exists(dir / "Lohn_Zusammenfassung_1_3-2024.txt"));
}

TEST(ProgramTest, ACompletedRunRemovesTheSummariesLeftoverTmpFilesAndNothingElse) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  // A killed run's leftovers of summaries this run does not write, of both kinds.
  write_file(dir / "Lohn_Zusammenfassung_7_3-2024.txt.tmp", "half written");
  write_file(dir / "Fehlzeiten_Zusammenfassung_7_03.2024.txt.tmp", "half written");
  // Not of the summaries' naming, or no file: they stay.
  write_file(dir / "Notizen.txt.tmp", "mine");
  write_file(dir / "Lohn_Zusammenfassung_8_3-2024.txt.tmp/inside", "");
  write_file(dir / "Mandant 1/Lohn_Zusammenfassung_9_3-2024.txt.tmp", "below the working folder");
  RunResult result = run_program(dir.path());
  expect_completed(result, dir.path());
  EXPECT_EQ(messages_of(result.out), records_of_one_lohn_export()) << "no record of the removals";
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"Lohn_Zusammenfassung_1_3-2024.txt",
                                                           "Lohn_Zusammenfassung_8_3-2024.txt.tmp",
                                                           "Lohnexport-3-2024.txt", "Mandant 1", "Notizen.txt.tmp",
                                                           "log.txt"}));
  EXPECT_TRUE(fs::exists(dir / "Mandant 1/Lohn_Zusammenfassung_9_3-2024.txt.tmp"));
}

TEST(ProgramTest, ALeftoverThatCannotBeRemovedAfterACompletedRunChangesNothing) {
  SKIP_FOR_WINDOWS_PROGRAM("runs as another user");
  TempDir dir;
  ::chmod(dir.path().c_str(), 01777);  // a shared folder: only their owners may remove files
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  write_file(dir / "Lohn_Zusammenfassung_7_3-2024.txt.tmp", "another user's");
  RunResult result = run_program(dir.path(), {.as_nobody = true});
  expect_completed(result, dir.path());
  EXPECT_EQ(messages_of(result.out), records_of_one_lohn_export());
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_7_3-2024.txt.tmp"), "another user's");
}

std::string repeated(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(ProgramTest, LogFileThatCannotBeOpened) {
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  fs::create_directory(dir / "log.txt");
  RunResult result = run_program(dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(messages_of(result.out), records_of_one_lohn_export());
  EXPECT_EQ(result.err, repeated(log_write_diagnostic(os_error(Provoked::FolderInTheWay).debug()),
                                 records_of_one_lohn_export().size()));
  EXPECT_EQ(read_file(dir / "Lohn_Zusammenfassung_1_3-2024.txt"), lohn_line("1", 1) + "\r\n");
}

TEST(ProgramTest, FailingConsoleDoesNotCostTheLog) {
  struct Case {
    RunOptions::Stdout mode;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {RunOptions::Stdout::Closed, os_error(Provoked::ConsoleClosed).debug()},
      {RunOptions::Stdout::BrokenPipe, os_error(Provoked::ConsoleBrokenPipe).debug()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    TempDir dir;
    write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
    RunResult result = run_program(dir.path(), {.stdout_mode = c.mode});
    EXPECT_EQ(result.status, 0);
    Messages logged = messages_of(read_file(dir / "log.txt"));
    EXPECT_EQ(logged, records_of_one_lohn_export());
    EXPECT_EQ(result.err, repeated(log_write_diagnostic(c.cause), logged.size()));
  }
}

TEST(ProgramTest, InaccessibleWorkingFolderEndsTheRunBeforeAnyRecord) {
  SKIP_FOR_WINDOWS_PROGRAM("runs as another user");
  TempDir dir;
  write_file(dir / "Lohnexport-3-2024.txt", lohn_line("1", 1) + "\n");
  ::chmod(dir.path().c_str(), 0700);
  RunResult result = run_program(dir.path(), {.as_nobody = true});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error: Log cannot be written, e.g. because the configured output directory is not accessible\n\n"
            "Caused by:\n    Permission denied (os error 13)\n");
  EXPECT_FALSE(fs::exists(dir / "log.txt"));
}

}  // namespace
}  // namespace converter::testing
