// CSS eGecko Lohn (wage) exports: files named "...-<month>-<year>.txt" whose lines
// are wage records of 18 caret-separated fields, the first being the client number.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "formats/converter.h"
#include "formats/parsed_file.h"

namespace converter::formats::css_egecko_lohn {

struct EntryHeader : ClientPeriod {};

// The accounting period in a file name, e.g. 3-2024 in "Lohnexport-3-2024.txt".
inline constexpr std::string_view FILE_NAME_PATTERN = R"(-((?:[1-9]|1[0-2])-\p{Nd}{4})\.txt$)";

// A valid line, anchored at both ends; capture 1 is the Mandantennummer.
inline constexpr std::string_view LINE_PATTERN =
    R"(^([0-9]+)\^[0-9]*\^(\p{Nd}{2}\.\p{Nd}{2}\.\p{Nd}{4})\^[0-9]*\^(\p{Nd}{2}\.\p{Nd}{2}\.\p{Nd}{4})([^\\^]*\^){13}([^\\^])*$)";

// LINE_PATTERN compiled once, on first use.
const re2::RE2& VALIDATE_LINE_REGEX();

// Whether line matches VALIDATE_LINE_REGEX. Decided by a direct scan where the
// dates are ASCII, by the compiled pattern otherwise.
bool line_matches(std::string_view line);

// The Abrechnungszeitraum of the file at path, or AbrechnungszeitraumNotFound.
std::expected<std::string, FormatError> abrechnungszeitraum_from_file_name(
    const std::filesystem::path& path);

struct GeckoLohnLine {
  std::string_view mandantennummer;
  std::string_view line;

  // The line if it matches VALIDATE_LINE_REGEX, otherwise InvalidLine with a copy of it.
  static std::expected<GeckoLohnLine, FormatError> parse(std::string_view line);
};

// Parses a Lohn export: its name, then every line (ExportKind::parse).
ParseResult parse_export(const std::filesystem::path& path, util::Arena& arena);

// The Lohn kind, as formats/kinds.h lists it.
extern const ExportKind KIND;

// A converter of Lohn exports.
class GeckoLohn final : public GeckoConverter {
 public:
  GeckoLohn();
};

}  // namespace converter::formats::css_egecko_lohn
