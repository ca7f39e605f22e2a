#include "checks/check_table.h"

#include <algorithm>

#include "formats/kinds.h"

namespace converter::checks {
namespace {

constexpr Level kNo = Level::DoNotImport, kAsk = Level::Check, kNote = Level::Clean;

template <auto Member>
size_t count(const RunEnd& run) {
  return (run.facts.*Member).size();
}

// The findings' own counts together (persons, lines), where one finding stands for several.
template <auto Member>
size_t sum(const RunEnd& run) {
  size_t found = 0;
  for (const auto& finding : run.facts.*Member) found += finding.count;
  return found;
}

// No kind took a file, no file holds an export's lines (a refused one that
// does is not taken or misnamed) or is a damaged export, nor could a folder not
// be read. (A log.txt that could not be written is said first, as usual.)
bool nothing_found(const RunEnd& run) {
  if (run.stopped || run.log_failure || run.reports.size() != formats::EXPORT_KINDS.size()) return false;
  const FolderFacts& facts = run.facts;
  if (!facts.not_taken.empty() || !facts.misnamed.empty() || !facts.saved_again.empty() || !facts.downloads.empty() ||
      !facts.second_versions.empty() || !facts.empty.empty() || !facts.no_text.empty()) {
    return false;
  }
  return std::all_of(run.reports.begin(), run.reports.end(), [](const formats::ConversionReport& report) {
    return report.files_taken == 0 &&
           std::none_of(report.refused.begin(), report.refused.end(), [](const auto& refusal) { return refusal.walk_error; });
  });
}

constexpr std::array<CheckRow, kCheckCount> kTable = {{
    {Check::RunStopped, kNo, [](const RunEnd& run) -> size_t { return run.stopped; }},
    {Check::LogNotWritten, kNo, [](const RunEnd& run) -> size_t { return run.log_failure.has_value(); }},
    {Check::NotTaken, kNo, count<&FolderFacts::not_taken>},
    {Check::Misnamed, kNo, count<&FolderFacts::misnamed>},
    {Check::SavedAgain, kNo, count<&FolderFacts::saved_again>},
    {Check::UnfinishedDownloads, kNo, count<&FolderFacts::downloads>},
    {Check::SharedLines, kNo, count<&FolderFacts::shared_lines>},
    {Check::MonthMisses, kNo, count<&FolderFacts::month_misses>},
    {Check::ChangedRecords, kAsk, count<&FolderFacts::changed_records>},
    {Check::UnderTwoClients, kAsk, count<&FolderFacts::under_two_clients>},
    {Check::TwoNames, kAsk, sum<&FolderFacts::two_names>},
    {Check::PaidAgain, kAsk, sum<&FolderFacts::paid_again>},
    {Check::RecordsTwice, kAsk, sum<&FolderFacts::records_twice>},
    {Check::Periods, kAsk, count<&FolderFacts::periods>},
    {Check::EarlierMonths, kAsk, count<&FolderFacts::earlier_months>},
    {Check::EmptyExports, kAsk, count<&FolderFacts::empty>},
    {Check::NoText, kAsk, count<&FolderFacts::no_text>},
    {Check::NotRead, kAsk, count<&FolderFacts::not_read>},
    {Check::SecondVersions, kAsk, count<&FolderFacts::second_versions>},
    {Check::SummaryCopies, kAsk, count<&FolderFacts::summary_copies>},
    {Check::ClientInName, kAsk, count<&FolderFacts::client_in_name>},
    {Check::MonthMissesToCheck, kAsk, count<&FolderFacts::month_misses_to_check>},
    {Check::NotWrittenAfterStop, kNo, count<&FolderFacts::not_written_after_stop>},
    {Check::OldSummaries, kAsk, count<&FolderFacts::old_summaries>},
    {Check::ContentsUnchecked, kAsk, [](const RunEnd& run) -> size_t { return run.facts.contents_unchecked; }},
    {Check::Cancellations, kNote, count<&FolderFacts::cancellations>},
    {Check::Ignored, kNote, count<&FolderFacts::ignored>},
}};

constexpr bool in_order(const std::array<CheckRow, kCheckCount>& table) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (static_cast<size_t>(table[i].check) != i) return false;
  }
  return true;
}
static_assert(in_order(kTable), "a row for every check, in the order of Check");

}  // namespace

const std::array<CheckRow, kCheckCount> kChecks = kTable;

Verdict verdict(const RunEnd& run) {
  Verdict verdict;
  if (nothing_found(run)) {
    verdict.nothing_found = true;
    verdict.level = Level::DoNotImport;
    return verdict;
  }
  for (const CheckRow& row : kChecks) {
    size_t found = row.found(run);
    verdict.found[static_cast<size_t>(row.check)] = found;
    if (found > 0) verdict.level = std::max(verdict.level, row.level);
  }
  return verdict;
}

}  // namespace converter::checks
