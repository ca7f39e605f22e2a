// What the checks find in a folder beyond the run, on the bounds they keep: a
// file no kind took is judged from its first 64 KiB, and memory that runs out
// anywhere in the checks or the screen's composition ends them with
// std::bad_alloc, never an abort or another outcome.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bin/css_egecko/end_screen.h"
#include "checks/look_at_folder.h"
#include "formats/converter.h"
#include "formats/kinds.h"
#include "converted_for_screen.h"
#include "failing_allocation.h"
#include "shell_link.h"
#include "test_support.h"

namespace converter::checks {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::string wage(int employee, int month, std::string_view client = "048274") {
  return fmt::format("{}^{}^01.{:02}.2024^2000^28.{:02}.2024^Name {}^Gehalt^2.950,00^EUR^1^0,00^^Steuerklasse 1^^^^KV "
                     "14,6^Ende\r\n",
                     client, employee, month, month, employee);
}
std::string wages(int first, int count, int month) {
  std::string out;
  for (int e = first; e < first + count; ++e) out += wage(e, month);
  return out;
}

using testing::converted_for_screen;

constexpr size_t kLongerThanAPrefix = 1200;  // lines of some 140 bytes: 160 KiB

TEST(LookAtFolderTest, AFileNotTakenIsJudgedByTheWholeLinesOfItsFirst64KiB) {
  TempDir dir;
  const std::string june = wages(1000, kLongerThanAPrefix, 6);
  write_file(dir / "Lohnexport-6-2024.txt", june);
  // A copy is told by its first lines; lines after 64 KiB are not looked at,
  // and the line cut there is not taken for an invalid one.
  write_file(dir / "Sicherung", june);
  write_file(dir / "Sicherung mit Rest", june + "kaputt\r\n" + wages(9000, 10, 6));
  // Missing lines in its first 64 KiB: a misnamed export.
  write_file(dir / "Lohn Juli", wages(1000, kLongerThanAPrefix, 7));
  // One line of more than 64 KiB: no whole line to judge, no export.
  write_file(dir / "Lang", std::string(100'000, 'x'));
  testing::WorkingFolder in(dir.path());
  RunEnd run = converted_for_screen();
  look_at_folder(run);
  const FolderFacts& facts = run.facts;
  ASSERT_EQ(facts.misnamed.size(), 1u);
  EXPECT_EQ(facts.misnamed[0].path, "./Lohn Juli");
  EXPECT_EQ(facts.misnamed[0].invalid_line, 0u) << "the cut line is not judged";
  std::set<std::pair<PathText, Ignored::Why>> ignored;
  for (const Ignored& file : facts.ignored) ignored.emplace(file.path, file.why);
  EXPECT_EQ(ignored, (std::set<std::pair<PathText, Ignored::Why>>{{"./Sicherung", Ignored::CopyOf},
                                                                  {"./Sicherung mit Rest", Ignored::CopyOf},
                                                                  {"./Lang", Ignored::NoExportLines}}));
  EXPECT_TRUE(facts.second_versions.empty());
  EXPECT_TRUE(facts.not_read.empty());
}

// A folder like the examples, with the odd files each finder reads: a file
// without an ending and one named like an export but for it, larger than a
// prefix and smaller, an archive, an owner file, a refused export with a
// byte-order mark and one of no UTF-8, an old summary.
void odd_folder(const fs::path& dir) {
  fs::copy(fs::path(README_PATH).parent_path() / "examples", dir, fs::copy_options::recursive);
  write_file(dir / "Lohnexport-6-2024.txt", wages(1000, kLongerThanAPrefix, 6));
  write_file(dir / "Sicherung", wages(1000, kLongerThanAPrefix, 6));
  write_file(dir / "Lohnexport-3-2024.csv", testing::read_file(dir / "Lohnexport-3-2024.txt"));
  write_file(dir / "Lohnexport-03-2024", wage(7, 3));
  write_file(dir / "alt/Lohnexport-3-2024.txt", testing::read_file(dir / "Lohnexport-3-2024.txt"));
  write_file(dir / "Exporte.zip", "PK");
  write_file(dir / "~$Lohnexport-4-2024.txt", "x");
  write_file(dir / "Lohnexport-7-2024.txt", "\xEF\xBB\xBF" + wage(1, 7));
  write_file(dir / "Lohnexport-8-2024.txt", "048274^\xFF\r\n");
  write_file(dir / "Lohn_Zusammenfassung_999999_1-2024.txt", wage(1, 1, "999999"));
  // What the checks of payroll experts read: a shortcut to a folder elsewhere,
  // an export never read for "Zusammenfassung" in its name, an out-of-date copy
  // of a summary, a personnel number under a second name, a cancellation.
  testing::ShellLink link;
  link.local_base_path = "L:\\Exporte";
  link.attributes = 0x10;
  write_file(dir / "Exporte.lnk", link.bytes());
  write_file(dir / "Lohnexport Zusammenfassung Filialen-6-2024.txt", wage(7, 6));
  write_file(dir / "Import/Lohn_Zusammenfassung_048274_3-2024.txt", wage(1, 3));
  std::string renamed = wage(1001, 6);
  renamed.replace(renamed.find("Name 1001"), 9, "Neu, Anna");
  write_file(dir / "Filiale/Lohnexport-6-2024.txt", renamed);
  std::string cancelled = wage(1002, 6);
  cancelled.replace(cancelled.find("2.950,00"), 8, "-2.950,00");
  write_file(dir / "Nachtrag-6-2024.txt", cancelled);
}

TEST(LookAtFolderTest, MemoryThatRunsOutAnywhereInTheChecksOrTheScreenThrowsBadAlloc) {
  TempDir dir;
  odd_folder(dir.path());
  testing::WorkingFolder in(dir.path());
  const RunEnd run = converted_for_screen();
  std::string whole;
  {
    RunEnd looked = run;
    look_at_folder(looked);
    whole = end_screen::compose(looked, 25).text;
  }
  ASSERT_NE(whole.find("Nicht einlesen"), std::string::npos) << whole;
  for (const char* finding : {"Exporte.lnk", "Zusammenfassung“ im Namen", "Import\\Lohn_Zusammenfassung_048274_3-2024.txt",
                              "Zwei Firmen?", "Storniert"}) {
    EXPECT_NE(whole.find(finding), std::string::npos) << finding << "\n" << whole;
  }
  // The Nth allocation of this thread fails, for each N until one run needs
  // fewer; each either completes or throws std::bad_alloc, and one that
  // completes says what the run without the failure says (a failure caught on
  // the way may only be one the engine leaves to its turn: a hint not taken).
  int failed = 0;
  for (long n = 0, completed = 0; completed < 50; ++n) {  // 50 in a row: past the last allocation
    RunEnd looked = run;
    std::string text;
    testing::fail_after_allocations(n);
    try {
      look_at_folder(looked);
      text = end_screen::compose(looked, 25).text;
    } catch (const std::bad_alloc&) {
      testing::allocate_as_usual();
      ++failed;
      completed = 0;
      continue;
    }
    testing::allocate_as_usual();
    ASSERT_EQ(text, whole) << "allocation " << n;
    ++completed;
  }
  EXPECT_GT(failed, 500) << "the sweep went through the checks and the screen";
  RecordProperty("allocations_failed", failed);
  if (std::getenv("SHOW_SWEEP")) std::printf("%d allocations failed in turn\n", failed);
}

}  // namespace
}  // namespace converter::checks
