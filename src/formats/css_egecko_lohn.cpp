#include "formats/css_egecko_lohn.h"

#include "formats/pattern.h"

namespace converter::formats::css_egecko_lohn {

const re2::RE2& VALIDATE_LINE_REGEX() {
  static const re2::RE2 regex(LINE_PATTERN);
  return regex;
}

std::expected<std::string, FormatError> abrechnungszeitraum_from_file_name(
    const std::filesystem::path& path) {
  static const re2::RE2 regex(FILE_NAME_PATTERN);
  auto period = first_capture_in_file_name(regex, path);
  if (!period) return std::unexpected(FormatError::of(FormatError::Kind::AbrechnungszeitraumNotFound));
  return *period;
}

std::expected<GeckoLohnLine, FormatError> GeckoLohnLine::parse(std::string_view line) {
  // A match-only test needs no capture work; capture 1 is then exactly the text
  // before the first caret, since the pattern starts with [0-9]+ and a caret.
  if (!re2::RE2::FullMatch(line, VALIDATE_LINE_REGEX())) {
    return std::unexpected(FormatError::invalid_line(std::string(line)));
  }
  return GeckoLohnLine{line.substr(0, line.find('^')), line};
}

Status GeckoLohn::parse_file(const std::filesystem::path& path) {
  auto period = abrechnungszeitraum_from_file_name(path);
  if (!period) return std::unexpected(std::move(period.error()));
  return add_file(path, *period, [](std::string_view line) -> std::expected<std::string_view, FormatError> {
    auto parsed = GeckoLohnLine::parse(line);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return parsed->mandantennummer;
  });
}

}  // namespace converter::formats::css_egecko_lohn
