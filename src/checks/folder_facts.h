// What the checks know of the folder beyond the run's own report: the files
// no kind took, judged by what they hold, and what the taken exports hold that
// an import should not get. Plain data, a list for each check of the table
// (check_table.h): look_at_folder.cpp finds it, the end screen says it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "checks/saved_again.h"
#include "formats/conversion_report.h"
#include "formats/converter.h"
#include "formats/export_facts.h"
#include "io/io_error.h"

namespace converter::checks {

using PathText = formats::ConversionReport::PathText;

// An export a kind refused, whose lines are therefore missing.
struct NotTaken {
  formats::ConversionReport::Refusal refusal;
  const formats::ExportKind* kind = nullptr;  // the kind that refused it
  size_t line_number = 0;        // with InvalidLine: the first invalid line, counted from 1, if known
  bool byte_order_mark = false;  // with InvalidLine: an invisible byte-order mark is all that makes line 1 invalid
  bool dates_in_other_form = false;  // with InvalidLine: that line is the kind's but for dates not dd.mm.yyyy
};

// A file no kind took whose lines are a kind's, not all in the summaries: its
// name fits no kind, or it is another kind's name, or it was never read for
// "Zusammenfassung" in its name, which is no summary's.
struct Misnamed {
  PathText path;
  const formats::ExportKind* kind = nullptr;  // whose lines it holds
  std::string name_to_give;                   // empty where no small change of its name fits
  size_t invalid_line = 0;                    // the first line of no kind, counted from 1, if any
  // Of the kind's form, a name no file the run saw has and that carries none
  // of the run's client numbers (formats::example_name_to_give); empty: none.
  std::string example_name;
  bool summary_word = false;  // never read for "Zusammenfassung" in its name
};

// A file of a kind's lines that another program saved again (saved_again.h:
// another encoding, separators, line ends or dates), under the kind's name or
// another, not all in the summaries.
struct SavedAgain {
  PathText path;
  const formats::ExportKind* kind = nullptr;  // whose lines it holds
  saved_again::Traces traces;
};

// A download not finished (.part, .crdownload, .download, .partial) that holds
// a kind's lines not all in the summaries.
struct Download {
  PathText path;
  const formats::ExportKind* kind = nullptr;
};

// One export of a kind whose lines carry no client, under two clients' numbers:
// the two files' lines all equal, every employee in them named by one client's
// other exports of the month (its wages), not by the other's.
struct UnderTwoClients {
  PathText first, second;               // in walk order
  std::vector<std::string> not_paying;  // the client whose wages lack some of its employees
};

// Two exports of one summary with `count` equal lines, or `count` records
// that stand in both with other values; `first` came first in the walk.
struct SharedLines {
  PathText first, second;
  size_t count = 0;
};

// A summary none of whose lines is of its month, or some of whose lines lie
// wholly after it, with the months of those lines and the exports they came from.
struct MonthMiss {
  std::string summary;
  const formats::ExportKind* kind = nullptr;
  formats::MonthIndex month = 0;
  bool none_in_month = false;
  std::vector<formats::MonthIndex> months;
  std::vector<PathText> exports;
};

// The exports of one period, where the summaries are of more than one.
struct PeriodExports {
  formats::MonthIndex month = 0;
  std::vector<PathText> exports;  // in walk order
};

// A file whose contents were not read though exports may be in it.
struct NotRead {
  // Workbook: named like an export, saved by Excel or Calc as a workbook.
  enum What { Archive, Mail, Shortcut, Link, Unreadable, OnlineOnly, Workbook };
  PathText path;
  What what = Archive;
  std::optional<io::IoError> cause;  // with Unreadable
  std::string target;                // with Shortcut: where it points (UTF-8), if it tells
  bool target_folder = false;        // with Shortcut: the target is a folder
};

// One summary's lines wholly in earlier months of one kind of mistake: the
// absences of a range of months exported, or the month's amount again for an
// earlier month (the same person, wage type and amount).
struct EarlierLines {
  std::string summary;
  size_t count = 0;
  std::vector<formats::MonthIndex> months;
  std::vector<PathText> exports;  // in walk order
};

// A record twice in one export (its key and days), where the kind counts it twice.
struct RecordsTwice {
  PathText path;
  size_t count = 0;
};

// Personnel numbers under two names in one summary: two firms under one client number?
struct TwoNames {
  struct Person {
    std::string number;
    std::vector<std::string> names;  // two, as the lines spell them
  };
  std::string summary;
  size_t count = 0;              // persons
  std::vector<Person> persons;   // the first few, as the exports were read
  std::vector<PathText> exports;  // in walk order
};

// An export summarised under a client number that no summary of another kind
// carries, whose name also holds a number that one does: is that the client?
struct ClientInName {
  PathText path;
  std::string client, other;
  std::string name_to_give;  // empty where no small change of its name fits
};

// A file that is plainly no export, listed at most.
struct Ignored {
  // QuotesLines: text beside lines of a kind that all stand in the summaries (a note).
  // ShortcutInside: a shortcut into the folder walked, whose target was read anyway.
  enum Why { NoExportLines, CopyOf, EndingCopyOf, MacMetadata, OfficeOwner, QuotesLines, ShortcutInside };
  PathText path;
  Why why = NoExportLines;
  PathText of;  // with CopyOf and EndingCopyOf: the export taken
};

struct FolderFacts {
  std::vector<NotTaken> not_taken;  // and places the walk could not read
  std::vector<Misnamed> misnamed;
  std::vector<SavedAgain> saved_again;
  std::vector<Download> downloads;
  std::vector<SharedLines> shared_lines;
  std::vector<MonthMiss> month_misses;  // of a kind whose month is certain
  std::vector<SharedLines> changed_records;  // other than a cancellation, or another name
  std::vector<UnderTwoClients> under_two_clients;
  std::vector<TwoNames> two_names;
  std::vector<EarlierLines> paid_again;       // of a kind where an earlier month's amount again is to be checked
  std::vector<RecordsTwice> records_twice;    // of a kind that counts a record once per export
  std::vector<PeriodExports> periods;  // empty for one period
  std::vector<EarlierLines> earlier_months;  // beside the month's, of a kind where they are to be checked
  std::vector<PathText> empty;         // taken, without a line, of a kind where that is not normal
  std::vector<PathText> no_text;       // under a kind's name, no text at all: damaged?
  std::vector<NotRead> not_read;
  std::vector<PathText> second_versions;  // not taken, lines all in the summaries, no copy of an export
  std::vector<PathText> summary_copies;   // a summary of this run's name elsewhere, with other content
  std::vector<ClientInName> client_in_name;
  std::vector<MonthMiss> month_misses_to_check;    // of a kind whose month is not certain
  std::vector<std::string> not_written_after_stop;  // summaries in the folder a stopped run did not write
  std::vector<std::string> old_summaries;           // summaries in the folder a completed run did not write
  std::vector<SharedLines> cancellations;  // `count` records of `first` cancelled in `second` (the one with the
                                           // negative line): a correction
  std::vector<Ignored> ignored;
  bool contents_unchecked = false;  // the exports could not be read again
};

}  // namespace converter::checks
