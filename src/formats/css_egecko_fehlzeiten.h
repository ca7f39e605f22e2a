// CSS eGecko Fehlzeiten (absence) exports: files named
// "<client number>_..._<mm>.<year>_<anything>.txt" whose lines are absence records
// of five caret-separated fields. Client and period both come from the file name.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "formats/converter.h"
#include "formats/parsed_file.h"

namespace converter::formats::css_egecko_fehlzeiten {

struct EntryHeader : ClientPeriod {};

// The accounting period in a file name, e.g. 03.2024 in "048274_03.2024_Fehlzeiten.txt".
inline constexpr std::string_view PERIOD_PATTERN = R"(_((0[1-9]|1[0-2])\.\p{Nd}{4})_.+\.txt$)";
// The client number at the start of a file name.
inline constexpr std::string_view CLIENT_PATTERN = R"(^(\p{Nd}+)_)";

// A valid line, anchored at both ends.
inline constexpr std::string_view LINE_PATTERN =
    R"(^[0-9]+([^\\^]*\^){2}(\p{Nd}{2}\.\p{Nd}{2}\.\p{Nd}{4})\^(\p{Nd}{2}\.\p{Nd}{2}\.\p{Nd}{4})\^([^\\^])*$)";

// LINE_PATTERN compiled once, on first use.
const re2::RE2& VALIDATE_LINE_REGEX();

// Whether line matches VALIDATE_LINE_REGEX. Decided by a direct scan where the
// dates are ASCII, by the compiled pattern otherwise.
bool line_matches(std::string_view line);

// The (Mandantennummer, Abrechnungszeitraum) of the file at path: the period is
// looked for first (AbrechnungszeitraumNotFound), then the client number
// (MandantennummerNotFound).
std::expected<EntryHeader, FormatError> header_from_file_name(const std::filesystem::path& path);

struct GeckoFehlzeitenLine {
  std::string_view line;

  // The line if it matches VALIDATE_LINE_REGEX, otherwise InvalidLine with a copy of it.
  static std::expected<GeckoFehlzeitenLine, FormatError> parse(std::string_view line);
};

// Parses a Fehlzeiten export: its name, then every line (ExportKind::parse).
ParseResult parse_export(const std::filesystem::path& path, util::Arena& arena);

// The Fehlzeiten kind, as formats/kinds.h lists it.
extern const ExportKind KIND;

// A converter of Fehlzeiten exports.
class GeckoFehlzeiten final : public GeckoConverter {
 public:
  GeckoFehlzeiten();
};

}  // namespace converter::formats::css_egecko_fehlzeiten
