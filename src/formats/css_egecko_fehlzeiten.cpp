#include "formats/css_egecko_fehlzeiten.h"

#include <algorithm>

#include "formats/line_scan.h"
#include "formats/pattern.h"
#include "io/path_text.h"

namespace converter::formats::css_egecko_fehlzeiten {

const re2::RE2& VALIDATE_LINE_REGEX() {
  static const re2::RE2 regex(LINE_PATTERN);
  return regex;
}

bool line_matches(std::string_view line) {
  using scan::Match;
  const char* p = line.data();
  const char* end = p + line.size();
  if (p == end || !scan::is_digit(*p)) return false;  // field 1 starts with [0-9]
  for (int field = 0; field < 2; ++field) {           // fields 1 and 2: up to a caret
    p = scan::next_caret(p, end);
    if (p == nullptr) return false;
    ++p;
  }
  for (int date = 0; date < 2; ++date) {  // fields 3 and 4: a date alone
    Match m = scan::date_at(p, end);
    if (m == Match::Undecided) return re2::RE2::FullMatch(line, VALIDATE_LINE_REGEX());
    if (m == Match::No) return false;
    p += 10;  // past "dd.mm.yyyy"
    if (p == end || *p != '^') return false;
    ++p;
  }
  return scan::exact_carets_without_backslash(p, end, 0);  // field 5
}

std::expected<EntryHeader, FormatError> header_from_file_name(const std::filesystem::path& path) {
  static const re2::RE2 period_regex(PERIOD_PATTERN);
  static const re2::RE2 client_regex(CLIENT_PATTERN);
  auto period = first_capture_in_file_name(period_regex, path);
  if (!period) return std::unexpected(FormatError::of(FormatError::Kind::AbrechnungszeitraumNotFound));
  auto client = first_capture_in_file_name(client_regex, path);
  if (!client) return std::unexpected(FormatError::of(FormatError::Kind::MandantennummerNotFound));
  return EntryHeader{{std::move(*client), std::move(*period)}};
}

std::expected<GeckoFehlzeitenLine, FormatError> GeckoFehlzeitenLine::parse(std::string_view line) {
  if (!line_matches(line)) {
    return std::unexpected(FormatError::invalid_line(std::string(line)));
  }
  return GeckoFehlzeitenLine{line};
}

namespace {

std::expected<std::string_view, FormatError> check_line(std::string_view line, std::string_view file_mandant) {
  auto parsed = GeckoFehlzeitenLine::parse(line);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return file_mandant;
}

}  // namespace

ParseResult parse_export(const std::filesystem::path& path, util::Arena& arena) {
  auto header = header_from_file_name(path);
  if (!header) return std::unexpected(std::move(header.error()));
  return parse_text_file(path, std::move(header->abrechnungszeitraum), header->mandantennummer, check_line, arena);
}

namespace {

// "048274_3.2024_Fehlzeiten.txt" → "048274_03.2024_Fehlzeiten.txt": a month of one digit.
std::string with_two_digit_month(std::string_view name) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t at = name.find('_'); at != std::string_view::npos && at + 8 <= name.size(); at = name.find('_', at + 1)) {
    std::string_view period = name.substr(at, 8);  // "_3.2024_"
    if (period[1] >= '1' && period[1] <= '9' && period[2] == '.' &&
        std::all_of(period.begin() + 3, period.begin() + 7, digit) && period[7] == '_') {
      return std::string(name.substr(0, at + 1)) + "0" + std::string(name.substr(at + 1));
    }
  }
  return "";
}

}  // namespace

const ExportKind KIND{
    .name = "Fehlzeiten",
    .parse = parse_export,
    .name_fits = [](std::string_view name) { return header_from_file_name(io::path_from_utf8(name)).has_value(); },
    .line_fits = line_matches,
    .name_form = "<Mandantennummer>_<MM>.<JJJJ>_<Text>.txt",
    .example_name = "048274_03.2024_Fehlzeiten.txt",
    .header_of_name =
        [](const std::filesystem::path& path) -> std::optional<ClientPeriod> {
      auto header = header_from_file_name(path);
      if (!header) return std::nullopt;
      return ClientPeriod(std::move(*header));
    },
    .client_in_line = false,
    .first_date_field = 3,
    .second_date_field = 4,
    .record_fields = 2,  // the employee and the kind of absence
    .field_count = 5,
    .near_miss = with_two_digit_month,
    .empty_is_normal = true,
    .month_is_certain = false,
    .amount_field = 5,  // the days
    .person_field = 1,
    .name_field = 0,
    .record_once_per_export = true,
    .earlier_months_to_check = true,
    .amount_again_to_check = false,
};

GeckoFehlzeiten::GeckoFehlzeiten() : GeckoConverter(KIND) {}

}  // namespace converter::formats::css_egecko_fehlzeiten
