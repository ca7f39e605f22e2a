#include "formats/css_egecko_fehlzeiten.h"

#include "formats/pattern.h"

namespace converter::formats::css_egecko_fehlzeiten {

const re2::RE2& VALIDATE_LINE_REGEX() {
  static const re2::RE2 regex(LINE_PATTERN);
  return regex;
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
  if (!re2::RE2::FullMatch(line, VALIDATE_LINE_REGEX())) {
    return std::unexpected(FormatError::invalid_line(std::string(line)));
  }
  return GeckoFehlzeitenLine{line};
}

Status GeckoFehlzeiten::parse_file(const std::filesystem::path& path) {
  auto header = header_from_file_name(path);
  if (!header) return std::unexpected(std::move(header.error()));
  std::string_view client = header->mandantennummer;
  return add_file(path, header->abrechnungszeitraum,
                  [client](std::string_view line) -> std::expected<std::string_view, FormatError> {
                    auto parsed = GeckoFehlzeitenLine::parse(line);
                    if (!parsed) return std::unexpected(std::move(parsed.error()));
                    return client;
                  });
}

}  // namespace converter::formats::css_egecko_fehlzeiten
