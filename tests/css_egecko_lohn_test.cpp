#include <gtest/gtest.h>

#include "formats/css_egecko_lohn.h"

namespace converter::formats::css_egecko_lohn {
namespace {

TEST(LohnFileNameTest, Abrechnungszeitraum) {
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"./Lohnexport-3-2024.txt", "3-2024"},
      {"./a/b/Lohnexport-12-2024.txt", "12-2024"},
      {"-7-2023.txt", "7-2023"},
      {"x-1-1-2024.txt", "1-2024"},
      {"Lohn-10-2024.txt", "10-2024"},
      {"Lohn-3-２０２４.txt", "3-２０２４"},  // any decimal digits in the year
  };
  for (const auto& [path, period] : accepted) {
    auto result = abrechnungszeitraum_from_file_name(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(*result, period) << path;
  }
  const std::vector<std::string> refused = {
      "Lohnexport-03-2024.txt", "Lohnexport-13-2024.txt", "Lohnexport-3-24.txt", "Lohnexport-3-2024.TXT",
      "Lohnexport-3-2024.txt.bak", "12345_03.2024_Fehlzeiten.txt", "Lohnexport-0-2024.txt",
      "Lohnexport-３-2024.txt", "Lohnexport-3-20245.txt", "Lohn\xFF-3-2024.txt", ".txt", "./",
  };
  for (const auto& path : refused) {
    auto result = abrechnungszeitraum_from_file_name(path);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().kind(), FormatError::Kind::AbrechnungszeitraumNotFound) << path;
  }
}

TEST(LohnLineTest, ValidLinesAndTheirMandantennummer) {
  const std::vector<std::pair<std::string, std::string>> valid = {
      {"123^^01.01.2024^^31.01.2024^1^2^3^4^5^6^7^8^9^10^11^12^x", "123"},
      {"123^^01.01.2024^^31.01.2024^^^^^^^^^^^^^", "123"},
      {"00123^42^99.99.0000^7^31.01.2024 bis Ende^Müller^^^^^^^^^^^^€", "00123"},
      {"1^^０１.０１.２０２４^^٠١.٠١.٢٠٢٤^^^^^^^^^^^^^", "1"},  // other scripts' digits in dates
      {"5^^01.01.2024^^31.01.2024^^^^^^^^^^^^^\r", "5"},  // a carriage return is content here
  };
  for (const auto& [line, mandant] : valid) {
    auto parsed = GeckoLohnLine::parse(line);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->mandantennummer, mandant);
    EXPECT_EQ(parsed->line, line);
    // The Mandantennummer is the pattern's first capture.
    std::string capture;
    ASSERT_TRUE(re2::RE2::FullMatch(line, VALIDATE_LINE_REGEX(), &capture));
    EXPECT_EQ(capture, mandant);
  }
}

TEST(LohnLineTest, InvalidLines) {
  const std::vector<std::string> invalid = {
      "",
      "123^^01.01.2024^^31.01.2024^^^^^^^^^^^^",     // 17 fields
      "123^^01.01.2024^^31.01.2024^^^^^^^^^^^^^^",   // 19 fields
      "12a^^01.01.2024^^31.01.2024^^^^^^^^^^^^^",    // letter in field 1
      "123^x^01.01.2024^^31.01.2024^^^^^^^^^^^^^",   // letter in field 2
      "123^^01.01.2024^x^31.01.2024^^^^^^^^^^^^^",   // letter in field 4
      "^^01.01.2024^^31.01.2024^^^^^^^^^^^^^",       // empty field 1
      "123^^01.01.2024^^31.01.2024^^^^^^^^^^^^\\^",  // backslash
      "123^^01.01.2024x^^31.01.2024^^^^^^^^^^^^^",   // text after the date in field 3
      "123^^1.01.2024^^31.01.2024^^^^^^^^^^^^^",     // date of the wrong shape
      "１23^^01.01.2024^^31.01.2024^^^^^^^^^^^^^",   // full-width digit in field 1
  };
  for (const auto& line : invalid) {
    auto parsed = GeckoLohnLine::parse(line);
    ASSERT_FALSE(parsed) << line;
    EXPECT_EQ(parsed.error().kind(), FormatError::Kind::InvalidLine);
    EXPECT_EQ(parsed.error().text(), line);
  }
}

}  // namespace
}  // namespace converter::formats::css_egecko_lohn
