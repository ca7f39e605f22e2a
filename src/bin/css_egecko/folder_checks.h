// What the end screen checks in the folder beyond the run itself, for the
// mistakes that lead to a wrong import: summaries this run did not renew,
// exports that were not read for their ending, lines that stand in two exports
// and exports whose lines are of another month. Only a run with an end screen
// looks, after its conversions; the log and the summaries are not touched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bin/css_egecko/end_screen.h"
#include "formats/conversion_report.h"
#include "formats/converter.h"

namespace converter::end_screen {

// The names in the working folder that have the form of a summary of any kind
// but are not among the summaries the run wrote.
std::vector<std::string> summaries_not_renewed(const std::vector<formats::ConversionReport>& reports);

// The files below the working folder, as walked, that are not read for their
// ending but whose name would fit a kind with the ending ".txt".
std::vector<formats::ConversionReport::PathText> exports_with_wrong_ending();

// The name an export would have with the ending ".txt" in its place: "x.TXT",
// "x.Txt" and "x.csv" become "x.txt", a name without an ending gets one. Empty
// for a name with another ending (a short one of letters only, as ".docx").
std::string with_txt_ending(std::string_view name);

// What the exports below the working folder hold that the summaries should not:
// the same line in two exports of one kind that go into one summary, and
// exports none of whose lines are of the month their name gives. Reads every
// export a kind takes once more, one at a time; of each line only a hash is
// kept, per kind, client and period.
struct ExportContents {
  std::vector<SharedLines> shared;
  std::vector<OtherMonth> other_month;
};
ExportContents check_export_contents();

// The months ("04.2024") a file's lines hold, if none of its lines is of
// `period`, the period its name gives; empty if one is, or if the lines cannot
// be judged. For Lohn a line's first and second date (fields 3 and 5) count, for
// Fehlzeiten the days from its first to its second date (fields 3 and 4).
std::vector<std::string> months_of_another_period(const formats::ExportKind& kind, std::string_view period,
                                                  const std::vector<std::string_view>& lines);

}  // namespace converter::end_screen
