// Dates another program wrote into an export's lines when it saved the export again.
#include "formats/date_forms.h"

#include <gtest/gtest.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "formats/export_facts.h"

namespace converter::formats {
namespace {

const ExportKind& kLohn = css_egecko_lohn::KIND;
const ExportKind& kFehlzeiten = css_egecko_fehlzeiten::KIND;

// The day count of a date as the export writes it.
int day_of(const char* own_form) {
  return day_span(kFehlzeiten, std::string("1^U^") + own_form + "^" + own_form + "^")->first;
}

TEST(DateFormsTest, ADateInAnotherFormNamesItsDay) {
  struct Case {
    const char* field;
    const char* day;  // in the export's own form; nullptr: no date in another form
  };
  const Case cases[] = {
      {"01.03.24", "01.03.2024"},   {"1.3.24", "01.03.2024"},     {"1.3.2024", "01.03.2024"},
      {"31.12.29", "31.12.2029"},   {"01.01.30", "01.01.2030"},   {"15.06.99", "15.06.2099"},
      {"01.3.2024", "01.03.2024"},  {"01.03.2024", nullptr},      {"01.03.202", nullptr},
      {"01.03.2024 x", nullptr},    {"32.03.24", nullptr},        {"01.13.24", nullptr},
      {"00.03.24", nullptr},        {"001.03.24", nullptr},       {"01-03-24", nullptr},
      {"01.03.", nullptr},          {"", nullptr},                {"0１.03.24", nullptr},
      {"1001", nullptr},            {"2.950,00", nullptr},
  };
  for (const Case& c : cases) {
    auto day = date_in_other_form(c.field);
    if (c.day) {
      ASSERT_TRUE(day) << c.field;
      EXPECT_EQ(*day, day_of(c.day)) << c.field;
    } else {
      EXPECT_FALSE(day) << c.field;
    }
  }
}

TEST(DateFormsTest, ALineOfAKindsShapeWithDatesInAnotherFormIsAnExportSavedAgain) {
  struct Case {
    const ExportKind* kind;
    const char* line;
    bool saved_again;
  };
  const Case cases[] = {
      {&kLohn, "048274^1001^01.03.24^2000^31.03.24^Name^Gehalt^2.950,00^EUR^1^0,00^^S^^^^K^E", true},
      {&kLohn, "048274^1001^1.3.2024^2000^31.3.2024^Name^Gehalt^2.950,00^EUR^1^0,00^^S^^^^K^E", true},
      {&kLohn, "048274^1001^01.03.2024^2000^31.03.24^Name^Gehalt^2.950,00^EUR^1^0,00^^S^^^^K^E", true},
      {&kFehlzeiten, "1001^Urlaub^11.03.24^15.03.24^5,0", true},
      // The export's own form: nothing rewritten, the line fits as it is.
      {&kFehlzeiten, "1001^Urlaub^11.03.2024^15.03.2024^5,0", false},
      // A date in another form outside the date fields, or a line of another shape.
      {&kFehlzeiten, "1001^11.03.24^11.03.2024^15.03.2024^5,0", false},
      {&kLohn, "048274^1001^01.03.24^2000^31.03.24^Name^Gehalt", false},
      {&kFehlzeiten, "Export vom 02.04.24^Mandant 048274", false},
      {&kFehlzeiten, "048274;1001;01.03.24;31.03.24;5,0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fits_with_dates_rewritten(*c.kind, c.line), c.saved_again) << c.line;
}

}  // namespace
}  // namespace converter::formats
