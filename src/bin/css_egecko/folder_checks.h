// What the end screen checks in the folder beyond the run itself, for the
// mistakes that lead to a wrong import: summaries this run did not renew, and
// exports that were not read for their ending. Only a run with an end screen
// looks; the log and the summaries are not touched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/conversion_report.h"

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

}  // namespace converter::end_screen
