#include "formats/date_forms.h"

#include <string>

#include <fmt/format.h>

namespace converter::formats {
namespace {

// The number of 1 to `most` ASCII digits at the start of `text`, and how many there were.
std::optional<std::pair<int, size_t>> leading_number(std::string_view text, size_t most) {
  size_t digits = 0;
  int value = 0;
  while (digits < text.size() && digits < most && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits++] - '0');
  }
  if (digits == 0 || (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')) return std::nullopt;
  return std::pair{value, digits};
}

struct Date {
  int day, month, year;
};

std::optional<Date> other_form(std::string_view field) {
  auto day = leading_number(field, 2);
  if (!day || day->second >= field.size() || field[day->second] != '.') return std::nullopt;
  std::string_view rest = field.substr(day->second + 1);
  auto month = leading_number(rest, 2);
  if (!month || month->second >= rest.size() || rest[month->second] != '.') return std::nullopt;
  std::string_view year_text = rest.substr(month->second + 1);
  auto year = leading_number(year_text, 4);
  if (!year || year->second != year_text.size() || (year->second != 2 && year->second != 4)) return std::nullopt;
  if (day->second == 2 && month->second == 2 && year->second == 4) return std::nullopt;  // the export's own form
  if (day->first < 1 || day->first > 31 || month->first < 1 || month->first > 12) return std::nullopt;
  int full_year = year->second == 4 ? year->first : 2000 + year->first;
  return Date{day->first, month->first, full_year};
}

}  // namespace

std::optional<int> date_in_other_form(std::string_view field) {
  auto date = other_form(field);
  if (!date) return std::nullopt;
  return (date->year * 12 + date->month - 1) * 31 + date->day - 1;
}

bool fits_with_dates_rewritten(const ExportKind& kind, std::string_view line) {
  std::string rewritten;
  bool any = false;
  int number = 1;
  for (size_t start = 0;; ++number) {
    size_t caret = line.find('^', start);
    std::string_view field = line.substr(start, caret == std::string_view::npos ? std::string_view::npos : caret - start);
    std::optional<Date> date;
    if (number == kind.first_date_field || number == kind.second_date_field) date = other_form(field);
    if (date) {
      rewritten += fmt::format("{:02}.{:02}.{:04}", date->day, date->month, date->year);
      any = true;
    } else {
      rewritten += field;
    }
    if (caret == std::string_view::npos) break;
    rewritten += '^';
    start = caret + 1;
  }
  return any && kind.line_fits(rewritten);
}

}  // namespace converter::formats
