// The direct line checks must agree with the line patterns compiled by RE2 on
// every line; here on many generated lines close to the accepted shapes.
#include <cstdint>
#include <random>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "formats/line_scan.h"

namespace converter::formats {
namespace {

const std::vector<std::string> kFieldPieces = {
    "",           "0",          "48274",      "01.03.2024", "31.12.1999", "99.99.0000", "1.03.2024",
    "01.03.24",   "01-03-2024", "０１.０３.２０２４",         "٠١.٠٣.٢٠٢٤", "0١.03.2024", "01.03.2024x",
    "Müller",     "a\\b",       "\\",         "x\r",        " ",          "€",          "12a",
    "१२.०३.२०२४", "01.03.2024 bis", ".",      "０",         "7",
};

// A line of about `fields` fields, sometimes with a character inserted or removed.
std::string random_line(std::mt19937_64& rng, int fields) {
  std::uniform_int_distribution<int> piece(0, static_cast<int>(kFieldPieces.size()) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  int count = fields + std::uniform_int_distribution<int>(-1, 1)(rng);
  std::string line;
  for (int i = 0; i < count; ++i) {
    if (i) line += '^';
    line += kFieldPieces[piece(rng)];
    if (percent(rng) < 20) line += kFieldPieces[piece(rng)];
  }
  if (percent(rng) < 10 && !line.empty()) {
    size_t at = std::uniform_int_distribution<size_t>(0, line.size() - 1)(rng);
    if (static_cast<unsigned char>(line[at]) < 0x80) line.erase(at, 1);  // keep the text UTF-8
  }
  return line;
}

// Mostly valid lines, with one field replaced at random.
std::string near_valid(std::mt19937_64& rng, std::vector<std::string> fields) {
  std::uniform_int_distribution<size_t> which(0, fields.size() - 1);
  std::uniform_int_distribution<int> piece(0, static_cast<int>(kFieldPieces.size()) - 1);
  if (std::uniform_int_distribution<int>(0, 3)(rng)) fields[which(rng)] = kFieldPieces[piece(rng)];
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "^" : "") + fields[i];
  return line;
}

template <class Check>
void expect_agreement(const std::string& pattern, Check check, int fields, const std::vector<std::string>& valid) {
  re2::RE2 regex(pattern);
  ASSERT_TRUE(regex.ok());
  std::mt19937_64 rng(20240305);
  int matched = 0;
  const int rounds = 100000;
  for (int i = 0; i < rounds; ++i) {
    std::string line = i % 2 ? random_line(rng, fields) : near_valid(rng, valid);
    bool expected = re2::RE2::FullMatch(line, regex);
    ASSERT_EQ(check(line), expected) << line;
    matched += expected;
  }
  // Both answers must be well represented, or the comparison proves little.
  EXPECT_GT(matched, rounds / 20);
  EXPECT_LT(matched, rounds - rounds / 20);
}

TEST(LineCheckTest, LohnAgreesWithThePattern) {
  std::vector<std::string> valid = {"048274", "12", "01.03.2024", "7", "31.03.2024 Ende"};
  for (int i = 0; i < 13; ++i) valid.push_back(i % 3 ? "" : "Müller €");
  expect_agreement(std::string(css_egecko_lohn::LINE_PATTERN), css_egecko_lohn::line_matches, 18, valid);
}

TEST(LineCheckTest, FehlzeitenAgreesWithThePattern) {
  expect_agreement(std::string(css_egecko_fehlzeiten::LINE_PATTERN), css_egecko_fehlzeiten::line_matches, 5,
                   {"1001x", "Urlaub", "01.03.2024", "05.03.2024", "ganztägig"});
}

// The count of the last fields is compared by stopping at the first caret too
// many, never by a total that a long enough line could make wrap (as 13 + 2^32
// carets did for a 32-bit total). Extra carets in multiples of 2^8 and 2^16 stand
// for the multiple of 2^32 a test cannot afford.
TEST(LineCheckTest, CaretCountsHoldAtAnyLength) {
  struct Case {
    std::string text;
    size_t count;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"", 0, true},
      {"ganztägig", 0, true},
      {"^", 0, false},
      {"a^b^", 2, true},
      {"a^b^", 1, false},
      {"a^b^", 3, false},
      {"a\\b", 0, false},
      {std::string(13, '^') + "\\", 13, false},
      {std::string(13 + 256, '^'), 13, false},
      {std::string(13 + 65536, '^'), 13, false},
      {std::string(65536, '^'), 0, false},
      // Whole words of "^_" and "]": next to a caret or backslash, a byte one
      // above it ('_', ']') is counted by a borrowing zero-byte test, not by this one.
      {"^_^_^_^_^_^_", 6, true},
      {"^_^_^_^_^_^_", 5, false},
      {"]]]]]]]]]]]]", 0, true},
      {"x^]^]^]^]^]^]", 6, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan::exact_carets_without_backslash(c.text.data(), c.text.data() + c.text.size(), c.count), c.expected)
        << c.text.size() << " characters, " << c.count << " carets wanted";
  }
  const std::string lohn = "048274^12^01.03.2024^7^31.03.2024" + std::string(13 + 65536, '^');
  const std::string fehlzeiten = "1^Urlaub^01.03.2024^05.03.2024^" + std::string(65536, '^');
  EXPECT_FALSE(css_egecko_lohn::line_matches(lohn));
  EXPECT_FALSE(css_egecko_fehlzeiten::line_matches(fehlzeiten));
  EXPECT_TRUE(css_egecko_lohn::line_matches("048274^12^01.03.2024^7^31.03.2024" + std::string(13, '^')));
}

}  // namespace
}  // namespace converter::formats
