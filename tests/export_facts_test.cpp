// What the end of a run reads from an export's lines and names: days, records
// and the name a near-miss file should have.
#include "formats/export_facts.h"

#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"

namespace converter::formats {
namespace {

const ExportKind& kLohn = css_egecko_lohn::KIND;
const ExportKind& kFehlzeiten = css_egecko_fehlzeiten::KIND;

TEST(ExportFactsTest, ANearMissNameGetsTheNameToGiveIt) {
  struct Case {
    const ExportKind* kind;
    const char* name;
    const char* to_give;  // "" where no small change fits
  };
  const Case cases[] = {
      {&kLohn, "Lohnexport-03-2024.txt", "Lohnexport-3-2024.txt"},
      {&kLohn, "Lohnexport-3-2024 .txt", "Lohnexport-3-2024.txt"},
      {&kLohn, "Lohnexport-3-2024.txt.txt", "Lohnexport-3-2024.txt"},
      {&kLohn, "Lohnexport-3-2024.TXT", "Lohnexport-3-2024.txt"},
      {&kLohn, "Lohnexport-3-2024.Txt", "Lohnexport-3-2024.txt"},
      {&kLohn, "Lohnexport-3-2024.csv", "Lohnexport-3-2024.txt"},
      {&kLohn, "Lohnexport-3-2024", "Lohnexport-3-2024.txt"},
      {&kLohn, "Lohnexport-03-2024 .TXT", "Lohnexport-3-2024.txt"},
      {&kLohn, "Lohnexport-3-2024.pdf", ""},
      {&kLohn, "Lohnexport-13-2024.txt", ""},
      {&kLohn, "Lohnexport-3-2024 (1).txt", ""},
      {&kLohn, "048274_03.2024_Fehlzeiten.txt", ""},
      {&kFehlzeiten, "048274_3.2024_Fehlzeiten.txt", "048274_03.2024_Fehlzeiten.txt"},
      {&kFehlzeiten, "048274_03.2024_Fehlzeiten", "048274_03.2024_Fehlzeiten.txt"},
      {&kFehlzeiten, "048274_03.2024_Fehlzeiten.docx", ""},
      {&kFehlzeiten, "Lohnexport-3-2024.txt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(name_to_give(*c.kind, c.name), c.to_give) << c.name;
}

// An example to rename a file to is no file's name of the run, and names none of its clients.
TEST(ExportFactsTest, AnExampleNameIsNoNameOfTheRunNorOfItsClients) {
  struct Case {
    const ExportKind* kind;
    std::set<std::string> names, clients;  // of the run
    const char* example;                   // "": none
  };
  const Case cases[] = {
      {&kLohn, {}, {"048274"}, "Lohnexport-3-2024.txt"},
      {&kLohn, {"Lohnexport-3-2024.txt"}, {}, "Lohnexport_2-3-2024.txt"},
      {&kLohn, {"Lohnexport-3-2024.txt", "Lohnexport_2-3-2024.txt"}, {}, "Lohnexport_3-3-2024.txt"},
      {&kFehlzeiten, {}, {"051234"}, "048274_03.2024_Fehlzeiten.txt"},
      {&kFehlzeiten, {"048274_03.2024_Fehlzeiten.txt"}, {}, "048274_03.2024_Fehlzeiten_2.txt"},
      // Its client is the run's: a file renamed so would go into that client's summary.
      {&kFehlzeiten, {}, {"048274"}, ""},
      {&kFehlzeiten, {"048274_03.2024_Fehlzeiten.txt"}, {"048274"}, ""},
  };
  for (const Case& c : cases) {
    std::string example = example_name_to_give(
        *c.kind, [&](std::string_view name) { return c.names.contains(std::string(name)); },
        [&](std::string_view client) { return c.clients.contains(std::string(client)); });
    EXPECT_EQ(example, c.example) << c.kind->name << " " << c.names.size() << " " << c.clients.size();
  }
}

TEST(ExportFactsTest, ALineSpeaksOfTheDaysFromItsFirstToItsSecondDate) {
  auto lohn = day_span(kLohn, "048274^1001^01.03.2024^2000^31.03.2024 Text^Name^x^^^^^^^^^^^");
  ASSERT_TRUE(lohn);
  EXPECT_EQ(lohn->first_month(), 2024 * 12 + 2);
  EXPECT_EQ(lohn->last_month(), 2024 * 12 + 2);
  auto across = day_span(kFehlzeiten, "1001^Krankheit^28.02.2024^04.03.2024^");
  ASSERT_TRUE(across);
  EXPECT_TRUE(across->touches(2024 * 12 + 1));
  EXPECT_TRUE(across->touches(2024 * 12 + 2));
  EXPECT_FALSE(across->touches(2024 * 12 + 3));
  EXPECT_TRUE(across->overlaps(*day_span(kFehlzeiten, "1001^Urlaub^04.03.2024^08.03.2024^")));
  EXPECT_FALSE(across->overlaps(*day_span(kFehlzeiten, "1001^Urlaub^05.03.2024^08.03.2024^")));
  // Dates in other digits, or no month, are not judged.
  EXPECT_FALSE(day_span(kFehlzeiten, "1001^Urlaub^０１.03.2024^04.03.2024^"));
  EXPECT_FALSE(day_span(kFehlzeiten, "1001^Urlaub^01.13.2024^04.03.2024^"));
}

TEST(ExportFactsTest, ARecordIsNamedByTheKindsLeadingFields) {
  EXPECT_EQ(record_key(kLohn, "048274^1001^01.03.2024^2000^31.03.2024^Name^Gehalt^2.950,00"),
            "048274^1001^01.03.2024^2000^31.03.2024");
  EXPECT_EQ(record_key(kFehlzeiten, "1001^Urlaub^11.03.2024^15.03.2024^5 Tage"), "1001^Urlaub");
}

TEST(ExportFactsTest, ALineNamesItsAmountItsPersonAndItsName) {
  LineRecord lohn = line_record(kLohn, "048274^1001^01.03.2024^2000^31.03.2024^Müller, Jürgen^Gehalt^2.950,00^EUR^1");
  EXPECT_EQ(lohn.amount, "2.950,00");
  EXPECT_EQ(lohn.person, "1001");
  EXPECT_EQ(lohn.name, "Müller, Jürgen");
  std::string undated = "what was there";
  undated_key(kLohn, lohn.key, undated);
  EXPECT_EQ(undated, "048274^1001^2000");
  LineRecord fehlzeiten = line_record(kFehlzeiten, "1001^Urlaub^11.03.2024^15.03.2024^5,0");
  EXPECT_EQ(fehlzeiten.amount, "5,0");
  EXPECT_EQ(fehlzeiten.person, "1001");
  EXPECT_EQ(fehlzeiten.name, "");  // a Fehlzeiten line has no name
  undated_key(kFehlzeiten, fehlzeiten.key, undated);
  EXPECT_EQ(undated, "1001^Urlaub");
  // A line that ends before the field has none.
  EXPECT_EQ(line_record(kLohn, "048274^1001^01.03.2024^2000^31.03.2024^Name").amount, "");
}

// The fields are found eight bytes at a time: wherever the carets fall, each
// field is the one a plain split gives.
TEST(ExportFactsTest, EveryFieldIsTheOneAPlainSplitGives) {
  std::mt19937 random(51);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> fields;
    std::string line;
    for (int i = 0; i < 18; ++i) {
      fields.push_back(std::string(random() % 13, static_cast<char>('a' + i)));
      line += (i ? "^" : "") + fields.back();
    }
    LineRecord record = line_record(kLohn, line);
    ASSERT_EQ(record.person, fields[1]) << line;
    ASSERT_EQ(record.name, fields[5]) << line;
    ASSERT_EQ(record.amount, fields[7]) << line;
    ASSERT_EQ(record.key, line.substr(0, fields[0].size() + fields[1].size() + fields[2].size() + fields[3].size() +
                                             fields[4].size() + 4))
        << line;
    ASSERT_EQ(line_record(kFehlzeiten, line).amount, fields[4]) << line;
  }
}

TEST(ExportFactsTest, AnAmountsSignStandsBeforeOrAfterIt) {
  struct Case {
    const char* amount;
    const char* magnitude;
    bool negative;
  };
  const Case cases[] = {{"2.950,00", "2.950,00", false}, {"-2.950,00", "2.950,00", true},
                        {"2.950,00-", "2.950,00", true}, {"", "", false},
                        {"-", "", true}};
  for (const Case& c : cases) {
    SignedAmount amount = signed_amount(c.amount);
    EXPECT_EQ(amount.magnitude, c.magnitude) << c.amount;
    EXPECT_EQ(amount.negative, c.negative) << c.amount;
  }
}

TEST(ExportFactsTest, PeriodsOfBothKindsAreMonths) {
  EXPECT_EQ(month_of_period("3-2024"), month_of_period("03.2024"));
  EXPECT_EQ(month_text(*month_of_period("12-2024")), "12.2024");
  EXPECT_FALSE(month_of_period("13-2024"));
}

}  // namespace
}  // namespace converter::formats
