#include "formats/css_egecko_lohn.h"

#include <algorithm>

#include "formats/line_scan.h"
#include "formats/pattern.h"
#include "io/path_text.h"

namespace converter::formats::css_egecko_lohn {

const re2::RE2& VALIDATE_LINE_REGEX() {
  static const re2::RE2 regex(LINE_PATTERN);
  return regex;
}

bool line_matches(std::string_view line) {
  using scan::Match;
  const char* p = line.data();
  const char* end = p + line.size();
  const char* q = scan::skip_digits(p, end);  // field 1: [0-9]+
  if (q == p || q == end || *q != '^') return false;
  q = scan::skip_digits(q + 1, end);  // field 2: [0-9]*
  if (q == end || *q != '^') return false;
  p = q + 1;
  for (int date = 0; date < 2; ++date) {  // fields 3 and 5 start with a date
    Match m = scan::date_at(p, end);
    if (m == Match::Undecided) return re2::RE2::FullMatch(line, VALIDATE_LINE_REGEX());
    if (m == Match::No) return false;
    p += 10;  // past "dd.mm.yyyy"
    if (date == 1) break;
    if (p == end || *p != '^') return false;  // field 3 is the date alone
    q = scan::skip_digits(p + 1, end);      // field 4: [0-9]*
    if (q == end || *q != '^') return false;
    p = q + 1;
  }
  return scan::exact_carets_without_backslash(p, end, 13);  // fields 6 to 18
}

std::expected<std::string, FormatError> abrechnungszeitraum_from_file_name(
    const std::filesystem::path& path) {
  static const re2::RE2 regex(FILE_NAME_PATTERN);
  auto period = first_capture_in_file_name(regex, path);
  if (!period) return std::unexpected(FormatError::of(FormatError::Kind::AbrechnungszeitraumNotFound));
  return *period;
}

std::expected<GeckoLohnLine, FormatError> GeckoLohnLine::parse(std::string_view line) {
  // Capture 1 of a matching line is exactly the text before its first caret,
  // since the pattern starts with [0-9]+ and a caret.
  if (!line_matches(line)) {
    return std::unexpected(FormatError::invalid_line(std::string(line)));
  }
  return GeckoLohnLine{line.substr(0, line.find('^')), line};
}

namespace {

std::expected<std::string_view, FormatError> check_line(std::string_view line, std::string_view) {
  auto parsed = GeckoLohnLine::parse(line);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return parsed->mandantennummer;
}

}  // namespace

ParseResult parse_export(const std::filesystem::path& path, util::Arena& arena) {
  auto period = abrechnungszeitraum_from_file_name(path);
  if (!period) return std::unexpected(std::move(period.error()));
  return parse_text_file(path, std::move(*period), {}, check_line, arena);
}

namespace {

// "Lohnexport-03-2024.txt" → "Lohnexport-3-2024.txt": the month with a leading zero.
std::string without_leading_zero(std::string_view name) {
  constexpr std::string_view kTail = "-0M-YYYY.txt";
  if (name.size() < kTail.size()) return "";
  std::string_view tail = name.substr(name.size() - kTail.size());
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  bool padded = tail.substr(0, 2) == "-0" && tail[2] >= '1' && tail[2] <= '9' && tail[3] == '-' &&
                std::all_of(tail.begin() + 4, tail.begin() + 8, digit) && tail.ends_with(".txt");
  if (!padded) return "";
  return std::string(name.substr(0, name.size() - kTail.size() + 1)) + std::string(tail.substr(2));
}

}  // namespace

const ExportKind KIND{
    .name = "Lohn",
    .parse = parse_export,
    .name_fits =
        [](std::string_view name) { return abrechnungszeitraum_from_file_name(io::path_from_utf8(name)).has_value(); },
    .line_fits = line_matches,
    .name_form = "<Text>-<M>-<JJJJ>.txt",
    .example_name = "Lohnexport-3-2024.txt",
    .header_of_name =
        [](const std::filesystem::path& path) -> std::optional<ClientPeriod> {
      auto period = abrechnungszeitraum_from_file_name(path);
      if (!period) return std::nullopt;
      return ClientPeriod{"", std::move(*period)};
    },
    .client_in_line = true,
    .first_date_field = 3,
    .second_date_field = 5,
    .record_fields = 5,  // client, employee, first date, wage type, second date
    .field_count = 18,
    .near_miss = without_leading_zero,
    .empty_is_normal = false,
    .month_is_certain = true,
    .amount_field = 8,  // after the name (6) and the wage type's text (7)
    .person_field = 2,
    .name_field = 6,
    .record_once_per_export = false,
    .earlier_months_to_check = false,
    .amount_again_to_check = true,
};

GeckoLohn::GeckoLohn() : GeckoConverter(KIND) {}

}  // namespace converter::formats::css_egecko_lohn
