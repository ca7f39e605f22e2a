// Lines of an export saved again by another program: every form Excel, the
// Windows editor and old tools save it in is read as the export's lines, notes
// and protocols are not, and a line compares equal to its export line.
#include "checks/saved_again.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/kinds.h"
#include "io/utf8.h"

namespace converter::checks::saved_again {
namespace {

const formats::ExportKind& kLohn = formats::css_egecko_lohn::KIND;
const formats::ExportKind& kFehlzeiten = formats::css_egecko_fehlzeiten::KIND;

const std::string kWage1 = "051234^2001^01.03.2024^2000^31.03.2024^Müller, Jürgen^Gehalt^2800,00^EUR^1^0,00^^S^^^^K^E";
const std::string kWage2 = "051234^2002^01.03.2024^2000^31.03.2024^Schäfer, Uwe^Gehalt^2.950,50^EUR^1^0,00^^S^^^^K^E";
const std::string kAbsence = "2001^Urlaub^11.03.2024^15.03.2024^5,0";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// Text in Windows-1252 (the umlauts of these lines) or UTF-16, as Windows writes them.
std::string windows1252(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0xC3) {
      out += static_cast<char>(0x40 + static_cast<unsigned char>(utf8[++i]));  // U+00C0..U+00FF
    } else {
      out += utf8[i];
    }
  }
  return out;
}
std::string utf16(std::string_view utf8, bool little_endian, bool mark) {
  std::string latin = windows1252(utf8), out;  // these lines are Latin-1 alone
  if (mark) out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : latin) {
    out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

// The lines as Excel saves them: 051234 as 51234, 2800,00 as 2800, 0,00 as 0,
// split at `separator`, a field holding it in quotes.
std::string excel(std::string_view line, char separator) {
  std::string out;
  std::vector<std::string> fields;
  split_fields(line, '^', fields);
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string field = fields[i];
    if (field == "051234") field = "51234";
    if (field.ends_with(",00")) field.resize(field.size() - 3);
    if (field == "2.950,50") field = "2950,5";
    if (field.find(separator) != std::string::npos) field = "\"" + field + "\"";
    out += (i > 0 ? std::string(1, separator) : "") + field;
  }
  return out;
}

TEST(SavedAgainTest, AKindsLinesAreFoundInEveryFormAnotherProgramSavesThem) {
  const std::string lines = kWage1 + "\r\n" + kWage2 + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    const formats::ExportKind* kind;  // whose lines, none: plainly no export
    size_t count;
    Traces traces;
    Program program;
  };
  using enum Encoding;
  const Case cases[] = {
      {"the export itself", lines, &kLohn, 2, {Utf8, false, false, '^', false}, Program::Unknown},
      {"with LF alone", replaced(lines, "\r\n", "\n"), &kLohn, 2, {Utf8, false, false, '^', false}, Program::Unknown},
      {"with CR alone (an old Mac tool)", replaced(lines, "\r\n", "\r"), &kLohn, 2, {Utf8, false, true, '^', false},
       Program::Unknown},
      {"with a UTF-8 mark", "\xEF\xBB\xBF" + lines, &kLohn, 2, {Utf8, true, false, '^', false}, Program::Unknown},
      {"in Windows-1252", windows1252(lines), &kLohn, 2, {Windows1252, false, false, '^', false}, Program::Unknown},
      {"the editor's Unicode", utf16(lines, true, true), &kLohn, 2, {Utf16LittleEndian, true, false, '^', false},
       Program::Editor},
      {"UTF-16 big-endian with a mark", utf16(lines, false, true), &kLohn, 2, {Utf16BigEndian, true, false, '^', false},
       Program::Editor},
      {"UTF-16 without a mark", utf16(lines, true, false), &kLohn, 2, {Utf16LittleEndian, false, false, '^', false},
       Program::Unknown},
      {"Excel's Ctrl+S: tabs, Windows-1252",
       windows1252(excel(kWage1, '\t') + "\r\n" + excel(kWage2, '\t') + "\r\n"), &kLohn, 2,
       {Windows1252, false, false, '\t', false}, Program::Excel},
      {"Excel's .csv: semicolons", windows1252(excel(kWage1, ';') + "\r\n" + excel(kWage2, ';') + "\r\n"), &kLohn, 2,
       {Windows1252, false, false, ';', false}, Program::Excel},
      {"a .csv of commas, a name in quotes", excel(kWage1, ',') + "\n" + excel(kWage2, ',') + "\n", &kLohn, 2,
       {Utf8, false, false, ',', true}, Program::Excel},
      {"Excel's Unicode text: UTF-16 and tabs", utf16(excel(kAbsence, '\t') + "\r\n", true, true), &kFehlzeiten, 1,
       {Utf16LittleEndian, true, false, '\t', false}, Program::Excel},
      {"absences whose empty last column Excel left out", "2001;Urlaub;11.03.2024;15.03.2024\r\n", &kFehlzeiten, 1,
       {Utf8, false, false, ';', false}, Program::Excel},
      {"dates of one digit", "2001^Urlaub^1.3.2024^5.3.2024^\n", &kFehlzeiten, 1, {Utf8, false, false, '^', false},
       Program::Unknown},
      {"dates of two-digit years (TT.MM.JJ), the first in line 2", "2001^Urlaub^11.03.2024^15.03.2024^5,0\n"
       "2001^Urlaub^18.03.24^19.03.24^2,0\n", &kFehlzeiten, 2, {Utf8, false, false, '^', false, 2}, Program::Unknown},

      {"notes", "Export vom 02.04.2024 09:12\r\nMandant 048274: Lohn 2 Sätze, Fehlzeiten 1 Satz\r\n", nullptr, 0, {},
       Program::Unknown},
      {"a protocol in the PC's code page", windows1252("Mandant 048274; 2 Sätze; 02.04.2024; 02.04.2024; fertig\r\n"),
       nullptr, 0, {Windows1252, false, false, '^', false}, Program::Unknown},
      {"a date in the wrong field", "2001^11.03.2024^Urlaub^15.03.2024^5,0\n", nullptr, 0, {}, Program::Unknown},
      {"four fields at ^", "2001^Urlaub^11.03.2024^15.03.2024\n", nullptr, 0, {}, Program::Unknown},
      {"a first field of letters", "Zeile^Urlaub^11.03.2024^15.03.2024^5,0\n", nullptr, 0, {}, Program::Unknown},
      {"a time sheet of six columns, dates in the third and fifth",
       "1001;Müller;01.03.2024;08:00;01.03.2024;16:00\r\n", nullptr, 0, {}, Program::Unknown},
      {"no bytes", "", nullptr, 0, {}, Program::Unknown},
  };
  for (const Case& c : cases) {
    Reading reading = read(c.bytes, true, formats::EXPORT_KINDS);
    const KindLines* most = reading.most();
    ASSERT_EQ(most ? most->kind : nullptr, c.kind) << c.what;
    if (!most) {
      EXPECT_EQ(reading.traces.encoding, c.traces.encoding) << c.what;
      continue;
    }
    EXPECT_EQ(most->normal.size(), c.count) << c.what;
    EXPECT_EQ(reading.traces, c.traces) << c.what;
    EXPECT_EQ(reading.traces.export_form(), std::string_view(c.what) == "the export itself" ||
                                               std::string_view(c.what) == "with LF alone" ||
                                               std::string_view(c.what) == "dates of one digit")
        << c.what;
    EXPECT_EQ(saved_by(reading.traces), c.program) << c.what;
    EXPECT_EQ(reading.other_lines, 0u) << c.what;
  }
}

// The lines saved again compare equal to the export's, whatever the form; a
// changed figure does not.
TEST(SavedAgainTest, ALineSavedAgainHasTheNormalFormOfItsExportLine) {
  auto hashes = [](std::string_view bytes) { return read(bytes, true, formats::EXPORT_KINDS).most()->normal; };
  const std::vector<uint64_t> exported = {normal_hash(kWage1), normal_hash(kWage2)};
  for (char separator : {'\t', ';', ','}) {
    std::string saved = excel(kWage1, separator) + "\r\n" + excel(kWage2, separator) + "\r\n";
    EXPECT_EQ(hashes(windows1252(saved)), exported) << separator;
  }
  EXPECT_EQ(hashes(utf16(kWage1 + "\r\n" + kWage2 + "\r\n", true, true)), exported);
  EXPECT_EQ(hashes("  051234 ^2001^1.3.2024^2000^31.3.2024^Müller, Jürgen^Gehalt^+2800,0^EUR^01^0^^S^^^^K^E\n"),
            std::vector<uint64_t>{exported[0]})
      << "blanks, a plus sign, a date of one digit, decimals";
  EXPECT_EQ(hashes(excel(replaced(kWage1, ".2024", ".24"), ';') + "\r\n"), std::vector<uint64_t>{exported[0]})
      << "dates of two-digit years, the year 20yy";
  EXPECT_NE(normal_hash(replaced(kWage1, ".2024", ".1924")), exported[0]);
  const char* other[] = {
      "051234^2001^01.03.2024^2000^31.03.2024^Müller, Jürgen^Gehalt^2800,01^EUR^1^0,00^^S^^^^K^E",
      "051234^2001^01.03.2024^2000^31.03.2024^Müller, Jürgen^Gehalt^-2800,00^EUR^1^0,00^^S^^^^K^E",
      "051234^2001^01.04.2024^2000^30.04.2024^Müller, Jürgen^Gehalt^2800,00^EUR^1^0,00^^S^^^^K^E",
      "051234^2003^01.03.2024^2000^31.03.2024^Müller, Jürgen^Gehalt^2800,00^EUR^1^0,00^^S^^^^K^E",
      "051234^2001^01.03.2024^2000^31.03.2024^Müller Jürgen^Gehalt^2800,00^EUR^1^0,00^^S^^^^K^E",
  };
  for (const char* line : other) EXPECT_NE(normal_hash(line), exported[0]) << line;
  EXPECT_EQ(normal_hash("1^2^^"), normal_hash("1^2")) << "empty fields at the end";
  EXPECT_NE(normal_hash("1^^2"), normal_hash("1^2"));
  EXPECT_EQ(normal_hash("1.234.567,50^-0,00^007"), normal_hash("1234567,5^0^7"));
  EXPECT_NE(normal_hash("1.23^12.3456"), normal_hash("123^123456")) << "no thousands' groups";
  // A line whose normal form is longer than the room kept for it on the stack.
  const std::string long_name(700, 'x');
  const std::string long_line = "051234^2001^01.03.2024^2000^31.03.2024^" + long_name + "^Gehalt^2800,00^EUR^1^0,00^^S^^^^K^E";
  EXPECT_EQ(hashes(windows1252(excel(long_line, ';') + "\r\n")), std::vector<uint64_t>{normal_hash(long_line)});
  EXPECT_NE(normal_hash(long_line), normal_hash(long_line.substr(0, 600) + "y" + long_line.substr(601)));
}

TEST(SavedAgainTest, AFieldInQuotesIsReadAsExcelWritesIt) {
  struct Case {
    std::string line;
    char separator;
    std::vector<std::string> fields;
    bool quoted;
  };
  const Case cases[] = {
      {"a;\"b;c\";d", ';', {"a", "b;c", "d"}, true},
      {"\"sagt \"\"ja\"\"\",x", ',', {"sagt \"ja\"", "x"}, true},
      {"\"\";", ';', {"", ""}, true},
      {"\"offen;bis zum Ende", ';', {"offen;bis zum Ende"}, true},
      {"\"a\"b;c", ';', {"ab", "c"}, true},
      {"a\"b\";c", ';', {"a\"b\"", "c"}, false},
      {"\"a^b\"^c", '^', {"\"a", "b\"", "c"}, false},
      {"", '\t', {""}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> fields;
    EXPECT_EQ(split_fields(c.line, c.separator, fields), c.quoted) << c.line;
    EXPECT_EQ(fields, c.fields) << c.line;
  }
}

// The start of a file: its last line, and a character, may be cut.
TEST(SavedAgainTest, TheStartOfAFileLeavesOutItsLastLine) {
  const std::string lines = kAbsence + "\r\n" + kAbsence + "\r\n";
  Reading whole = read(lines + kAbsence, true, formats::EXPORT_KINDS);
  Reading start = read(lines + kAbsence, false, formats::EXPORT_KINDS);
  EXPECT_EQ(whole.most()->normal.size(), 3u);
  EXPECT_EQ(start.most()->normal.size(), 2u);
  EXPECT_EQ(read(lines + "2001^Urlaub^11.03.2024^15.03.2024^M\xC3", false, formats::EXPORT_KINDS).traces.encoding,
            Encoding::Utf8)
      << "a character cut at the end is no sign of another encoding";
  Reading cut_pair = read(lines + "\r", false, formats::EXPORT_KINDS);
  EXPECT_FALSE(cut_pair.traces.cr_alone) << "a CR at the end may be half a CR LF";
  std::string in_utf16 = utf16(lines + kAbsence, true, true);
  EXPECT_EQ(read(in_utf16.substr(0, in_utf16.size() - 3), false, formats::EXPORT_KINDS).most()->normal.size(), 2u);
}

TEST(SavedAgainTest, TextBesideTheLinesIsCountedAndTheFirstRefusedLineNamed) {
  Reading note = read("Frage an Frau Schmidt:\n\n" + kWage1 + "\nStimmt der Betrag?\n", true, formats::EXPORT_KINDS);
  ASSERT_EQ(note.most()->kind, &kLohn);
  EXPECT_EQ(note.other_lines, 2u);
  EXPECT_EQ(note.most()->first_refused, 1u);
  Reading export_lines = read(kWage1 + "\n" + kWage2 + "\n" + replaced(kWage2, "2002", "A2002") + "\n", true,
                              formats::EXPORT_KINDS);
  EXPECT_EQ(export_lines.most()->normal.size(), 3u) << "a line of the shape the line rule refuses";
  EXPECT_EQ(export_lines.most()->first_refused, 3u);
}

TEST(SavedAgainTest, EveryByteSequenceDecodesToUtf8) {
  const std::string samples[] = {"\xFF\xFE\x00\xD8", "\xFE\xFF\xDC\x00\x00", "\x80\x81\x9F\xFF", "\xEF\xBB\xBF\xC3",
                                 std::string("a\0b\0\0\xD8", 6)};
  for (const std::string& bytes : samples) {
    for (bool whole : {true, false}) {
      EXPECT_TRUE(io::is_valid_utf8(decode(bytes, whole).text)) << ::testing::PrintToString(bytes) << whole;
    }
  }
  EXPECT_EQ(decode("\x80\x9F", true).text, "€Ÿ");
  EXPECT_EQ(decode(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), true).text, "\xF0\x9F\x98\x80") << "a surrogate pair";
  EXPECT_EQ(decode(std::string("\xFF\xFE\x00\xDE\x41\x00", 6), true).text, "\xEF\xBF\xBD" "A") << "an unpaired half";
}

}  // namespace
}  // namespace converter::checks::saved_again
