// What the end of a run asks of an export's lines and names beyond their
// validity: the days and months a line is of, the record it belongs to, and the
// name that a file of a kind's lines should have been given. Each kind states
// the facts these work from (ExportKind); nothing here reads a file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/converter.h"

namespace converter::formats {

// A month as a count: year * 12 + month - 1.
using MonthIndex = int;

// The days a line speaks of, from its first to its second date, as day counts
// that keep the dates' order (year * 372 + (month - 1) * 31 + day - 1).
struct DaySpan {
  int first = 0, last = 0;  // first <= last
  MonthIndex first_month() const { return first / 31; }
  MonthIndex last_month() const { return last / 31; }
  bool touches(MonthIndex month) const { return first_month() <= month && month <= last_month(); }
  bool overlaps(const DaySpan& other) const { return first <= other.last && other.first <= last; }
};

// The days of a valid line of `kind`, from its two date fields; nothing where a
// date is not of ASCII digits or names no month from 1 to 12.
std::optional<DaySpan> day_span(const ExportKind& kind, std::string_view line);

// The part of a valid line that names its record (the kind's first
// record_fields fields): two lines with the same key and overlapping days are
// the same record, differing in the rest if the lines differ.
std::string_view record_key(const ExportKind& kind, std::string_view line);

// record_key and day_span of a valid line together, in one pass over its
// fields, with the fields the kind names (ExportKind): each empty where the
// kind has none or the line ends before it.
struct LineRecord {
  std::string_view key;
  std::optional<DaySpan> days;
  std::string_view amount, person, name;
};
LineRecord line_record(const ExportKind& kind, std::string_view line);

// The record's key without its dates ("048274^1001^2000" of a wage line): what
// is paid or taken, whatever days it is for, in `undated` (a buffer used again
// line after line). `key`: record_key's.
void undated_key(const ExportKind& kind, std::string_view key, std::string& undated);

// An amount as the sum it stands for, its sign aside: "-2.950,00" and
// "2.950,00-" are "2.950,00", negative. Where a line and another differ only
// in the sign of their amount, one cancels the other.
struct SignedAmount {
  std::string_view magnitude;
  bool negative = false;
  size_t sign_at = std::string_view::npos;  // where the sign stands in the amount
};
SignedAmount signed_amount(std::string_view amount);

// "3-2024" or "03.2024" as a MonthIndex, if it is one.
std::optional<MonthIndex> month_of_period(std::string_view period);

// "04.2024": the month as the screen names it, for either kind.
std::string month_text(MonthIndex month);

// The name to give a file of `kind`'s lines whose name misses the kind's rule
// by a typo: a blank before ".txt", a doubled ".txt", an ending in other case
// or ".csv" or none, or the kind's own near miss (ExportKind::near_miss), alone
// or together. Empty if no such change makes the name fit.
std::string name_to_give(const ExportKind& kind, std::string_view name);

// The kind's example name, as the clerk is shown it beside its name form, or
// none (empty): a file renamed after an example must neither replace another
// file nor go into another client's summary. Where a file has that name
// (`taken` says so), one made of it with "_2", "_3", ... before ".txt" or
// before one of its other separators, whichever fits the kind's rule first
// ("048274_03.2024_Fehlzeiten_2.txt", "Lohnexport_2-3-2024.txt"); none where
// the client its name gives is one of the run's (`client_of_run` says so).
std::string example_name_to_give(const ExportKind& kind, const std::function<bool(std::string_view)>& taken,
                                 const std::function<bool(std::string_view)>& client_of_run);

}  // namespace converter::formats
