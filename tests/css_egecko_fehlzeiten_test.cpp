#include <gtest/gtest.h>

#include "formats/css_egecko_fehlzeiten.h"

namespace converter::formats::css_egecko_fehlzeiten {
namespace {

using K = FormatError::Kind;

TEST(FehlzeitenFileNameTest, Header) {
  struct Case {
    std::string path;
    std::string mandant;
    std::string period;
  };
  const std::vector<Case> accepted = {
      {"./12345_03.2024_Fehlzeiten.txt", "12345", "03.2024"},
      {"./x/0042_01.2024_a.txt", "0042", "01.2024"},
      {"1_01.2024_x_02.2024_y.txt", "1", "01.2024"},
      {"７٣_12.２０２４_x.txt", "７٣", "12.２０２４"},  // any decimal digits in client number and year
  };
  for (const auto& c : accepted) {
    auto header = header_from_file_name(c.path);
    ASSERT_TRUE(header) << c.path;
    EXPECT_EQ(header->mandantennummer, c.mandant);
    EXPECT_EQ(header->abrechnungszeitraum, c.period);
  }
  const std::vector<std::pair<std::string, K>> refused = {
      {"12345_3.2024_x.txt", K::AbrechnungszeitraumNotFound},
      {"12345_13.2024_x.txt", K::AbrechnungszeitraumNotFound},
      {"12345-03.2024_x.txt", K::AbrechnungszeitraumNotFound},
      {"12345_03.2024_.txt", K::AbrechnungszeitraumNotFound},
      {"12345_０3.2024_x.txt", K::AbrechnungszeitraumNotFound},  // the month is ASCII only
      {"12345_03.2024_x.TXT", K::AbrechnungszeitraumNotFound},
      {"Lohnexport-3-2024.txt", K::AbrechnungszeitraumNotFound},
      {"\xFF_03.2024_x.txt", K::AbrechnungszeitraumNotFound},
      {"_03.2024_x.txt", K::MandantennummerNotFound},
      {"abc_12.2023_x.txt", K::MandantennummerNotFound},
      {"12a_12.2023_x.txt", K::MandantennummerNotFound},
  };
  for (const auto& [path, kind] : refused) {
    auto header = header_from_file_name(path);
    ASSERT_FALSE(header) << path;
    EXPECT_EQ(header.error().kind(), kind) << path;
  }
}

TEST(FehlzeitenLineTest, Validation) {
  const std::vector<std::string> valid = {
      "123^abc^01.01.2024^02.01.2024^rest",
      "123abc^^01.01.2024^02.01.2024^",
      "9^Müller^99.99.0000^٠١.٠١.٢٠٢٤^Urlaub €",
  };
  for (const auto& line : valid) {
    auto parsed = GeckoFehlzeitenLine::parse(line);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->line, line);
  }
  const std::vector<std::string> invalid = {
      "",
      "123^01.01.2024^02.01.2024^x",          // four fields
      "123^a^b^01.01.2024^02.01.2024^x",      // six fields
      "123^a^01.01.2024^02.01.2024",          // no caret after the second date
      "a123^a^01.01.2024^02.01.2024^x",       // letter at the start of field 1
      "１23^a^01.01.2024^02.01.2024^x",       // full-width digit at the start of field 1
      "123^a^01.01.2024x^02.01.2024^x",       // text after the first date
      "123^a^01.01.2024^02.01.2024x^x",       // text after the second date
      "123^a\\b^01.01.2024^02.01.2024^x",     // backslash
  };
  for (const auto& line : invalid) {
    auto parsed = GeckoFehlzeitenLine::parse(line);
    ASSERT_FALSE(parsed) << line;
    EXPECT_EQ(parsed.error().kind(), K::InvalidLine);
    EXPECT_EQ(parsed.error().text(), line);
  }
}

}  // namespace
}  // namespace converter::formats::css_egecko_fehlzeiten
