#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "test_support.h"

namespace converter::formats {
namespace {

using converter::testing::TempDir;
using converter::testing::write_file;
using K = FormatError::Kind;

std::string lohn_line(std::string_view mandant, std::string_view last = "x") {
  return std::string(mandant) + "^^01.01.2024^^31.01.2024^1^2^3^4^5^6^7^8^9^10^11^12^" + std::string(last);
}

// Lines as a summary holds them.
std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

using Groups = std::vector<std::pair<std::string, std::string>>;

// The groups as ("mandant period", summary content), in iteration order.
template <class Converter>
Groups groups_of(const Converter& converter) {
  Groups out;
  for (const auto& [header, group] : converter.entry_groups()) {
    std::string content;
    for (const Segment& segment : group.segments) content += segment.bytes;
    size_t lines = static_cast<size_t>(std::count(content.begin(), content.end(), '\n'));
    EXPECT_EQ(group.entries, lines);
    out.emplace_back(header.mandantennummer + " " + header.abrechnungszeitraum, content);
  }
  return out;
}

TEST(LohnParseFileTest, GroupsByClientInLineAndFileOrder) {
  TempDir dir;
  css_egecko_lohn::GeckoLohn lohn;
  EXPECT_TRUE(lohn.entry_groups().empty());

  write_file(dir / "a-3-2024.txt", lohn_line("9", "a1") + "\r\n" + lohn_line("00123", "a2") + "\n" + lohn_line("9", "a3"));
  write_file(dir / "sub/b-3-2024.txt", lohn_line("9", "b1") + "\n");
  write_file(dir / "c-4-2024.txt", lohn_line("123", "c1") + "\n");
  ASSERT_TRUE(lohn.parse_file(dir / "a-3-2024.txt"));
  ASSERT_TRUE(lohn.parse_file(dir / "sub/b-3-2024.txt"));
  ASSERT_TRUE(lohn.parse_file(dir / "c-4-2024.txt"));

  EXPECT_EQ(groups_of(lohn), (Groups{
                                 {"00123 3-2024", crlf({lohn_line("00123", "a2")})},
                                 {"123 4-2024", crlf({lohn_line("123", "c1")})},
                                 {"9 3-2024", crlf({lohn_line("9", "a1"), lohn_line("9", "a3"), lohn_line("9", "b1")})},
                             }));
}

TEST(LohnParseFileTest, LineEndingsAndClientOrderDoNotChangeTheGroups) {
  // Files already in summary form are kept as they are, others are rearranged;
  // both must give the same groups.
  const std::string a = lohn_line("9", "a"), b = lohn_line("10", "b"), c = lohn_line("9", "c");
  const std::vector<std::pair<std::string, Groups>> cases = {
      {a + "\r\n" + c + "\r\n" + b + "\r\n", {{"10 3-2024", crlf({b})}, {"9 3-2024", crlf({a, c})}}},
      {a + "\r\n" + b + "\r\n" + c + "\r\n", {{"10 3-2024", crlf({b})}, {"9 3-2024", crlf({a, c})}}},
      {a + "\n" + c + "\n" + b, {{"10 3-2024", crlf({b})}, {"9 3-2024", crlf({a, c})}}},
      {a + "\r\n" + c + "\r\n" + b + "\r", {{"10 3-2024", crlf({b + "\r"})}, {"9 3-2024", crlf({a, c})}}},
      {a + "\r\n", {{"9 3-2024", crlf({a})}}},
  };
  for (const auto& [content, expected] : cases) {
    TempDir dir;
    write_file(dir / "x-3-2024.txt", content);
    css_egecko_lohn::GeckoLohn lohn;
    ASSERT_TRUE(lohn.parse_file(dir / "x-3-2024.txt"));
    EXPECT_EQ(groups_of(lohn), expected) << ::testing::PrintToString(content);
  }
}

TEST(LohnParseFileTest, RefusedFilesLeaveTheGroupsUnchanged) {
  TempDir dir;
  css_egecko_lohn::GeckoLohn lohn;
  write_file(dir / "good-3-2024.txt", lohn_line("1") + "\n");
  ASSERT_TRUE(lohn.parse_file(dir / "good-3-2024.txt"));
  const Groups before = groups_of(lohn);

  struct Case {
    std::string name;
    std::string content;
    K kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"middle-3-2024.txt", lohn_line("1") + "\nbroken\n" + lohn_line("1") + "\n", K::InvalidLine, "broken"},
      {"feed-3-2024.txt", "\n", K::InvalidLine, ""},
      {"twofeeds-3-2024.txt", lohn_line("1") + "\n\n", K::InvalidLine, ""},
      {"bom-3-2024.txt", "\xEF\xBB\xBF" + lohn_line("1") + "\n", K::InvalidLine, "\xEF\xBB\xBF" + lohn_line("1")},
      {"latin1-3-2024.txt", lohn_line("1", "M\xFCller") + "\n", K::IoError, ""},
      {"Lohn-03-2024.txt", lohn_line("1") + "\n", K::AbrechnungszeitraumNotFound, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / c.name, c.content);
    auto result = lohn.parse_file(dir / c.name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), c.kind);
    EXPECT_EQ(result.error().text(), c.text);
    EXPECT_EQ(groups_of(lohn), before);
  }
}

TEST(LohnParseFileTest, ReadFailuresAndNamesThatAreNeverOpened) {
  TempDir dir;
  css_egecko_lohn::GeckoLohn lohn;
  auto missing = lohn.parse_file(dir / "missing-3-2024.txt");
  ASSERT_FALSE(missing);
  ASSERT_EQ(missing.error().kind(), K::IoError);
  EXPECT_EQ(missing.error().cause()->debug(), "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");

  auto latin1 = (write_file(dir / "l-3-2024.txt", "M\xFCller\n"), lohn.parse_file(dir / "l-3-2024.txt"));
  ASSERT_FALSE(latin1);
  EXPECT_EQ(latin1.error().cause()->debug(),
            "Error { kind: InvalidData, message: \"stream did not contain valid UTF-8\" }");

  // The name is judged first: a missing file with a wrong name is refused for its name.
  auto wrong_name = lohn.parse_file(dir / "missing-13-2024.txt");
  ASSERT_FALSE(wrong_name);
  EXPECT_EQ(wrong_name.error().kind(), K::AbrechnungszeitraumNotFound);
}

TEST(LohnParseFileTest, EmptyFileIsAcceptedWithoutEntries) {
  TempDir dir;
  css_egecko_lohn::GeckoLohn lohn;
  write_file(dir / "empty-3-2024.txt", "");
  EXPECT_TRUE(lohn.parse_file(dir / "empty-3-2024.txt"));
  EXPECT_TRUE(lohn.entry_groups().empty());
}

TEST(LohnConversionTest, ReportsWhatItDidNotTakeAndWhatItWrote) {
  TempDir dir;
  write_file(dir / "good-3-2024.txt", lohn_line("1") + "\n" + lohn_line("2") + "\n");
  write_file(dir / "sub/bad-3-2024.txt", lohn_line("1") + "\nnot a line\n");
  write_file(dir / "notes.txt", "");
  std::filesystem::create_directories(dir / "Lohn_Zusammenfassung_2_3-2024.txt/in the way");
  css_egecko_lohn::GeckoLohn lohn;
  lohn.keep_refusals(true);
  std::optional<Status> written;
  {
    testing::WorkingFolder in(dir.path());
    ASSERT_TRUE(lohn.read_files());
    written = lohn.write_files();
  }

  ASSERT_TRUE(written.has_value());
  ASSERT_FALSE(*written);
  const ConversionReport& report = lohn.report();
  EXPECT_EQ(report.name_refused, std::vector<ConversionReport::PathText>{"./notes.txt"});
  ASSERT_EQ(report.refused.size(), 1u);
  EXPECT_EQ(report.refused[0].path, "./sub/bad-3-2024.txt");
  EXPECT_EQ(report.refused[0].kind, K::InvalidLine);
  EXPECT_FALSE(report.refused[0].walk_error);
  EXPECT_EQ(report.summaries_written, 1u);
  EXPECT_EQ(report.failed_summary, "Lohn_Zusammenfassung_2_3-2024.txt");
}

TEST(FehlzeitenParseFileTest, AllLinesGoToTheClientOfTheFileName) {
  TempDir dir;
  css_egecko_fehlzeiten::GeckoFehlzeiten fehlzeiten;
  write_file(dir / "048274_03.2024_a.txt", "1^x^01.03.2024^02.03.2024^U\r\n999^^03.03.2024^04.03.2024^K");
  write_file(dir / "sub/048274_03.2024_b.txt", "7^^05.03.2024^05.03.2024^\n");
  write_file(dir / "048274_03.2024_bad.txt", "7^^05.03.2024^05.03.2024^\n7^^05.03.2024^^\n");
  write_file(dir / "048274_03.2024_empty.txt", "");
  ASSERT_TRUE(fehlzeiten.parse_file(dir / "048274_03.2024_a.txt"));
  ASSERT_TRUE(fehlzeiten.parse_file(dir / "sub/048274_03.2024_b.txt"));
  ASSERT_TRUE(fehlzeiten.parse_file(dir / "048274_03.2024_empty.txt"));
  auto bad = fehlzeiten.parse_file(dir / "048274_03.2024_bad.txt");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "7^^05.03.2024^^");
  EXPECT_EQ(groups_of(fehlzeiten),
            (Groups{{"048274 03.2024", crlf({"1^x^01.03.2024^02.03.2024^U", "999^^03.03.2024^04.03.2024^K",
                                             "7^^05.03.2024^05.03.2024^"})}}));
}

}  // namespace
}  // namespace converter::formats

namespace converter::formats {
namespace {

// What a run with an end screen keeps of its folder: the files taken, those
// refused for what they hold, and the summaries written.
TEST(LohnConversionTest, ReportsWhyALineIsInvalidAndWhatWasWritten) {
  TempDir dir;
  const std::string two = lohn_line("1", "a") + "\n" + lohn_line("2", "b") + "\n";
  write_file(dir / "Lohnexport-3-2024.txt", two);
  write_file(dir / "alt/Lohnexport-3-2024.txt", lohn_line("1", "a") + "\r\n" + lohn_line("2", "b"));  // CR LF, no last LF
  write_file(dir / "048274/Lohnexport-3-2024.txt", lohn_line("3", "c") + "\n");  // same name, other lines
  write_file(dir / "Kopie-3-2024.txt", two);
  write_file(dir / "bad-3-2024.txt", lohn_line("1") + "\nnot a line\n" + lohn_line("1") + "\n");
  write_file(dir / "048274-3-2024.txt", "1^Urlaub^04.03.2024^08.03.2024^ganztägig\n");  // a Fehlzeiten export
  css_egecko_lohn::GeckoLohn lohn;
  lohn.keep_refusals(true);
  {
    testing::WorkingFolder in(dir.path());
    ASSERT_TRUE(lohn.read_files());
    ASSERT_TRUE(lohn.write_files());
  }
  const ConversionReport& report = lohn.report();
  EXPECT_EQ(report.files_taken, 4u);
  std::set<ConversionReport::PathText> refused;
  for (const auto& r : report.refused) {
    EXPECT_EQ(r.kind, FormatError::Kind::InvalidLine) << r.path;
    refused.insert(r.path);
  }
  EXPECT_EQ(refused, (std::set<ConversionReport::PathText>{"./bad-3-2024.txt", "./048274-3-2024.txt"}));
  EXPECT_EQ(report.written, (std::vector<std::string>{"Lohn_Zusammenfassung_1_3-2024.txt",
                                                      "Lohn_Zusammenfassung_2_3-2024.txt",
                                                      "Lohn_Zusammenfassung_3_3-2024.txt"}));
}

}  // namespace
}  // namespace converter::formats
