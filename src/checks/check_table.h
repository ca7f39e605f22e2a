// The checks of a folder and their verdict. Each check looks for one kind of
// mistake that leads to a wrong import; what it found is a list of facts
// (folder_facts.h, filled by its finder in look_at_folder.cpp) or a fact of the
// run itself. Its level is how sure it is that an import would go wrong. The
// verdict is the highest level among the checks that found something; the end
// screen lists each check's findings in the order of the table.
//
// A new check: its facts in FolderFacts, its finder in look_at_folder.cpp, its
// row here (check_table.cpp) and its words beside the screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "checks/run_end.h"

namespace converter::checks {

// How sure a check is that an import would go wrong.
enum class Level : uint8_t {
  Clean,        // a note at most: plainly no export, or nothing to say
  Check,        // a sign of a mistake that a correct folder can show too: to be checked
  DoNotImport,  // an import certainly takes wrong or incomplete figures
};

// In the order of the table.
enum class Check : uint8_t {
  RunStopped,
  LogNotWritten,
  NotTaken,
  Misnamed,
  SavedAgain,
  UnfinishedDownloads,
  SharedLines,
  MonthMisses,
  ChangedRecords,
  UnderTwoClients,
  TwoNames,
  PaidAgain,
  RecordsTwice,
  Periods,
  EarlierMonths,
  EmptyExports,
  NoText,
  NotRead,
  SecondVersions,
  SummaryCopies,
  ClientInName,
  MonthMissesToCheck,
  NotWrittenAfterStop,
  OldSummaries,
  ContentsUnchecked,
  Cancellations,
  Ignored,
};
inline constexpr size_t kCheckCount = static_cast<size_t>(Check::Ignored) + 1;

struct CheckRow {
  Check check;
  Level level;
  size_t (*found)(const RunEnd& run);  // how many findings: 0 for none
};

// Every check, in the order of Check.
extern const std::array<CheckRow, kCheckCount> kChecks;

struct Verdict {
  Level level = Level::Clean;
  // No kind took a file, no file holds an export's lines and no folder could
  // not be read: the wrong folder, or exports still inside a zip file.
  bool nothing_found = false;
  std::array<size_t, kCheckCount> found{};  // by Check
};

// REQUIRES: look_at_folder(run) was called.
Verdict verdict(const RunEnd& run);

}  // namespace converter::checks
