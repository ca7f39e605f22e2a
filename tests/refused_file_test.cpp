// What a refused file holds, read again after the run: which line is invalid,
// whether its lines are another kind's, a byte-order mark, a line end alone,
// and whether bytes that are no UTF-8, or lines of no kind's rule, are an
// export saved again by another program.
#include "checks/refused_file.h"

#include <gtest/gtest.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "io/io_error.h"
#include "test_support.h"

namespace converter::checks {
namespace {

using formats::ConversionReport;
using Kind = formats::FormatError::Kind;
const formats::ExportKind& kLohn = formats::css_egecko_lohn::KIND;
const formats::ExportKind& kFehlzeiten = formats::css_egecko_fehlzeiten::KIND;

const std::string kWage = "048274^1001^01.03.2024^2000^31.03.2024^Name^Gehalt^2.950,00^EUR^1^0,00^^S^^^^K^E";

TEST(RefusedFileTest, SaysWhatARefusedFileHolds) {
  struct Case {
    const char* what;
    std::string content;
    bool invalid_text;  // refused for bytes that are no UTF-8, else for a line
    RefusedFile expected;
  };
  const Case cases[] = {
      {"an invalid second line", kWage + "\nkaputt\n" + kWage + "\n", false, {true, false, false, 2, nullptr}},
      {"Fehlzeiten lines", "1^Urlaub^04.03.2024^08.03.2024^\n", false, {true, false, false, 1, &kFehlzeiten}},
      {"a byte-order mark", "\xEF\xBB\xBF" + kWage + "\r\n", false, {true, true, false, 1, nullptr}},
      {"a line end alone", "\r\n", false, {false, false, true, 1, nullptr}},
      {"notes", "Export vom 06.04.2024\n", false, {false, false, false, 1, nullptr}},
      {"a protocol in the PC's code page", "3 S\xe4tze\n", true, {false, false, false, 0, nullptr}},
      {"an export in the PC's code page", kWage + "\nM\xfcller\n", true, {true, false, false, 0, nullptr, &kLohn}},
      {"an export Excel saved", "51234\t1001\t01.03.2024\t2000\t31.03.2024\tM\xfcller\tGehalt\t2950\tEUR\t1\t0\t\tS"
       "\t\t\t\tK\tE\r\n", true, {false, false, false, 0, nullptr, &kLohn}},
      {"an export of CR alone", kWage + "\r" + kWage + "\r", false, {false, false, false, 1, nullptr, &kLohn}},
      // Dates another program saved as TT.MM.JJ: an export saved again, as in the forms above.
      {"an export whose dates were saved as TT.MM.JJ",
       "048274^1001^01.03.24^2000^31.03.24^Name^Gehalt^2.950,00^EUR^1^0,00^^S^^^^K^E\n", false,
       {false, false, false, 1, nullptr, &kLohn, {.short_year_line = 1}, false, true}},
      {"a line of TT.MM.JJ dates after a good one", kWage + "\n048274^1002^01.03.24^2000^31.03.24^Name^Gehalt^2.950,00^"
       "EUR^1^0,00^^S^^^^K^E\n", false, {true, false, false, 2, nullptr, &kLohn, {.short_year_line = 2}, false, true}},
      {"a line of one-digit days and months after a good one", kWage + "\n048274^1002^1.3.2024^2000^31.3.2024^Name^"
       "Gehalt^2.950,00^EUR^1^0,00^^S^^^^K^E\n", false, {true, false, false, 2, nullptr, nullptr, {}, false, true}},
      {"every line of one-digit days and months", "048274^1002^1.3.2024^2000^31.3.2024^Name^Gehalt^2.950,00^EUR^1^"
       "0,00^^S^^^^K^E\n", false, {true, false, false, 1, nullptr, nullptr, {}, false, true}},
      {"in the PC's code page with TT.MM.JJ dates", "048274^1001^01.03.24^2000^31.03.24^M\xfcller^^^^^^^^^^^^\n", true,
       {false, false, false, 0, nullptr, &kLohn, {.short_year_line = 1}}},
      {"zeros where a copy broke off", std::string(2048, '\0'), false, {false, false, false, 1, nullptr, nullptr, {}, true}},
      {"another file's bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0", 29), true,
       {false, false, false, 0, nullptr, nullptr, {}, true}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::write_file(dir / "Lohnexport-3-2024.txt", c.content);
    ConversionReport::Refusal refusal{(dir / "Lohnexport-3-2024.txt").native(),
                                      c.invalid_text ? Kind::IoError : Kind::InvalidLine,
                                      c.invalid_text ? std::optional(io::IoError::invalid_utf8()) : std::nullopt};
    RefusedFile file = read_refused(refusal, kLohn);
    EXPECT_EQ(file.holds_export_lines, c.expected.holds_export_lines) << c.what;
    EXPECT_EQ(file.byte_order_mark, c.expected.byte_order_mark) << c.what;
    EXPECT_EQ(file.blank, c.expected.blank) << c.what;
    EXPECT_EQ(file.line_number, c.expected.line_number) << c.what;
    EXPECT_EQ(file.lines_of_kind, c.expected.lines_of_kind) << c.what;
    EXPECT_EQ(file.saved_again, c.expected.saved_again) << c.what;
    EXPECT_EQ(file.traces.short_year_line, c.expected.traces.short_year_line) << c.what;
    EXPECT_EQ(file.no_text, c.expected.no_text) << c.what;
    EXPECT_EQ(file.dates_in_other_form, c.expected.dates_in_other_form) << c.what;
  }
}

}  // namespace
}  // namespace converter::checks
