// The end screen's first line on the folders clerks make: each folder is
// converted as the program does it for its end screen, then looked at and
// composed; the verdict and the names the screen gives are checked, for the
// fine folders as well as the faulty ones.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bin/css_egecko/end_screen.h"
#include "converted_for_screen.h"
#include "checks/look_at_folder.h"
#include "formats/converter.h"
#include "formats/kinds.h"
#include "shell_link.h"
#include "test_support.h"
#include "util/columns.h"

namespace converter::end_screen {
namespace {

namespace fs = std::filesystem;
using checks::RunEnd;
using testing::TempDir;
using testing::write_file;

// A wage line of client 048274 (18 fields): employee, wage type, dates, amount.
std::string wage(std::string_view employee, std::string_view from, std::string_view to,
                 std::string_view amount = "2.950,00", std::string_view client = "048274") {
  return fmt::format("{}^{}^{}^2000^{}^Name {}^Gehalt^{}^EUR^1^0,00^^Steuerklasse 1^^^^KV 14,6^Ende\n", client,
                     employee, from, to, employee, amount);
}
std::string march(std::string_view employee, std::string_view amount = "2.950,00") {
  return wage(employee, "01.03.2024", "31.03.2024", amount);
}
std::string absence(std::string_view employee, std::string_view kind, std::string_view from, std::string_view to) {
  return fmt::format("{}^{}^{}^{}^\n", employee, kind, from, to);
}

const std::string kMarch = march("1001") + march("1002") + march("1003");
const std::string kAbsences = absence("1001", "Urlaub", "11.03.2024", "15.03.2024");

// Text in Windows-1252, the PC's code page, or in UTF-16 (little-endian) with
// its mark, as the editor saves "Unicode": these lines' letters are Latin-1.
std::string windows1252(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    bool two = static_cast<unsigned char>(utf8[i]) == 0xC3;
    out += two ? static_cast<char>(0x40 + static_cast<unsigned char>(utf8[++i])) : utf8[i];
  }
  return out;
}
std::string unicode(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (char c : windows1252(utf8)) out += std::string{c, '\0'};
  return out;
}

// The lines ended by CR alone, as old Mac programs end them.
std::string cr_alone(std::string text) {
  std::replace(text.begin(), text.end(), '\n', '\r');
  return text;
}

// The lines as Excel saves them on a German PC: fields split at `separator`
// (one holding it in quotes), numbers without leading zeros (51234 for
// 051234), amounts without thousands' dots and zero decimals (2950 for
// 2.950,00), in Windows-1252, each line ended by CR LF.
std::string as_excel_saves(std::string_view lines, char separator) {
  std::string out;
  for (size_t start = 0, end; (end = lines.find('\n', start)) != std::string_view::npos; start = end + 1) {
    std::string_view line = lines.substr(start, end - start);
    for (size_t from = 0, to = 0; to != std::string_view::npos; from = to + 1) {
      to = line.find('^', from);
      std::string field(line.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
      bool digits = !field.empty() && field.find_first_not_of("0123456789") == std::string::npos;
      if (digits) field.erase(0, std::min(field.find_first_not_of('0'), field.size() - 1));
      if (field.find_first_not_of("0123456789.,") == std::string::npos && field.ends_with(",00")) {
        field.resize(field.size() - 3);
        std::erase(field, '.');
      }
      if (field.find(separator) != std::string::npos) field = "\"" + field + "\"";
      out += (from > 0 ? std::string(1, separator) : "") + field;
    }
    out += "\r\n";
  }
  return windows1252(out);
}

// A wage line as wage() makes it, of another wage type or under another name.
std::string wage_of(std::string_view employee, std::string_view from, std::string_view to, std::string_view amount,
                    std::string_view type, std::string_view name) {
  return fmt::format("048274^{}^{}^{}^{}^{}^Gehalt^{}^EUR^1^0,00^^Steuerklasse 1^^^^KV 14,6^Ende\n", employee, from,
                     type, to, name, amount);
}
std::string february(std::string_view employee, std::string_view amount, std::string_view type = "2000") {
  return wage_of(employee, "01.02.2024", "29.02.2024", amount, type, fmt::format("Name {}", employee));
}
std::string days_off(std::string_view employee, std::string_view from, std::string_view to, std::string_view days) {
  return fmt::format("{}^Urlaub^{}^{}^{}\n", employee, from, to, days);
}
// Every line ended with CR LF, as the summaries have them.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Shell links as Windows writes them: to a program, a folder and a file
// elsewhere, and into the folder itself.
std::string link_to(std::string_view path, bool folder = false) {
  testing::ShellLink link;
  link.local_base_path = std::string(path);
  link.attributes = folder ? 0x10 : 0x20;
  return link.bytes();
}
std::string relative_link_to(std::string_view relative) {
  testing::ShellLink link;
  link.relative_path = std::string(relative);
  link.attributes = 0x10;
  return link.bytes();
}

// Both kinds converted in `dir` as the program does with an end screen, then looked at.
Screen screen_of(const fs::path& dir) {
  RunEnd run;
  {
    testing::WorkingFolder in(dir);
    run = testing::converted_for_screen();
    look_at_folder(run);
  }
  return compose(run, 200);
}

// The text with each run of blanks and line ends as one blank.
std::string flat(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n';
    if (!blank || (!out.empty() && out.back() != ' ')) out += blank ? ' ' : c;
  }
  return out;
}

// Whether the screen says `said`: a file and its reason ("a.txt – why") stand
// on one line, or the reason on lines of its own below the file.
bool said_in(const std::string& screen, std::string_view said) {
  size_t dash = said.find(" – ");
  if (screen.find(flat(said)) != std::string::npos || dash == std::string_view::npos) {
    return screen.find(flat(said)) != std::string::npos;
  }
  std::string file = flat(said.substr(0, dash)) + " ", reason = " " + flat(said.substr(dash + 5));
  size_t at = screen.find(file);
  return at != std::string::npos && screen.compare(at + file.size() - 1, reason.size(), reason) == 0;
}

struct File {
  const char* path;
  std::string content;
};

struct Case {
  const char* what;
  std::vector<File> files;
  const char* verdict;
  std::vector<const char*> says;      // each stands in the screen
  std::vector<const char*> says_not{};  // none stands in it
};

constexpr const char* kFine = "Fertig – Sie können die Zusammenfassungen einlesen.";

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"one month of both kinds",
       {{"Lohnexport-3-2024.txt", kMarch}, {"048274_03.2024_Fehlzeiten.txt", kAbsences}},
       kFine,
       {"Übernommen: 1 Lohn-Export, 1 Fehlzeiten-Export."}},
      {"corrections of an earlier month beside the month's export",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Nachtrag-3-2024.txt", wage("1009", "01.01.2024", "31.01.2024")}},
       kFine,
       {}},
      {"an absence across the month's end and a split export",
       {{"Lohnexport-3-2024.txt", march("1001")},
        {"Teil2/Lohnexport-3-2024.txt", march("1002")},
        {"048274_03.2024_Fehlzeiten.txt", absence("1001", "Krankheit", "28.02.2024", "04.03.2024")}},
       kFine,
       {}},
      {"a Mac's metadata and Office's owner file beside the export",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"._Lohnexport-3-2024.txt", std::string("\0\x05\x16\x07\0\x02\0\0Mac OS X\xff\xfe", 18)},
        {"~$Lohnexport-3-2024.txt", std::string("\x0bmmueller\0", 10)}},
       kFine,
       {"._Lohnexport-3-2024.txt – Angaben, die ein Mac", "~$Lohnexport-3-2024.txt – von Office"}},
      {"a copy, Excel's .csv beside the export, notes and an export protocol",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Lohnexport-3-2024 - Kopie.txt", kMarch},
        {"Lohnexport-3-2024.csv", "048274;1001;01.03.2024\n"},
        {"Notizen.txt", "Export vom 06.04.2024, Frau Schäfer\n"},
        {"Exportprotokoll-3-2024.txt", "Export beendet: 3 Sätze\n"}},
       kFine,
       {"Lohnexport-3-2024 - Kopie.txt – eine Kopie von Lohnexport-3-2024.txt",
        "Lohnexport-3-2024.csv – neben Lohnexport-3-2024.txt", "Notizen.txt – keine Zeile eines Exports",
        "Exportprotokoll-3-2024.txt – keine Zeile eines Exports"}},
      {"an empty Fehlzeiten export: a month without absences",
       {{"Lohnexport-3-2024.txt", kMarch}, {"048274_03.2024_Fehlzeiten.txt", ""}},
       kFine,
       {"1 Fehlzeiten-Export (leer)"}},

      {"April's lines and a March correction under March's name",
       {{"Lohnexport-3-2024.txt",
         wage("1001", "01.04.2024", "30.04.2024") + wage("1002", "01.04.2024", "30.04.2024") + march("1003")}},
       "Nicht einlesen – Zeilen eines anderen Monats.",
       {"Lohn_Zusammenfassung_048274_3-2024.txt – Zeilen für 04.2024, nach 03.2024"}},
      {"a client of a group export with none of the month's lines",
       {{"Lohnexport-3-2024.txt", kMarch + wage("17", "01.01.2024", "31.01.2024", "1,00", "100512")}},
       "Nicht einlesen – Zeilen eines anderen Monats.",
       {"Lohn_Zusammenfassung_100512_3-2024.txt – keine Zeile für 03.2024, nur für 01.2024"}},
      {"an export with a zero-padded month",
       {{"Lohnexport-03-2024.txt", kMarch}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Lohnexport-03-2024.txt – umbenennen in Lohnexport-3-2024.txt"}},
      {"names with a blank, a doubled ending, an ending in capitals",
       {{"Lohnexport-3-2024 .txt", march("1001")},
        {"a/Lohnexport-3-2024.txt.txt", march("1002")},
        {"b/Lohnexport-3-2024.TXT", march("1003")}},
       "Nicht einlesen – 3 Exporte haben einen falschen Namen.",
       {"Lohnexport-3-2024 .txt – umbenennen in Lohnexport-3-2024.txt",
        "a\\Lohnexport-3-2024.txt.txt – umbenennen in Lohnexport-3-2024.txt",
        "b\\Lohnexport-3-2024.TXT – umbenennen in Lohnexport-3-2024.txt"}},
      {"a Fehlzeiten export with a one-digit month",
       {{"Lohnexport-3-2024.txt", kMarch}, {"048274_3.2024_Fehlzeiten.txt", kAbsences}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"048274_3.2024_Fehlzeiten.txt – umbenennen in 048274_03.2024_Fehlzeiten.txt"}},
      {"Fehlzeiten lines under a Lohn name, where the example's client is the run's",
       {{"Lohnexport-3-2024.txt", kMarch}, {"048274-3-2024.txt", kAbsences}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Zeilen eines Fehlzeiten-Exports, aber ein Name für Lohn – umbenennen nach dem Muster "
        "<Mandantennummer>_<MM>.<JJJJ>_<Text>.txt"},
       {"z. B. 048274_03.2024_Fehlzeiten.txt"}},
      {"lines of an export under a name of no kind",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohn März.txt", march("1004")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Lohn März.txt – Zeilen eines Lohn-Exports – umbenennen nach dem Muster"}},
      {"an export with a byte-order mark",
       {{"Lohnexport-3-2024.txt", "\xEF\xBB\xBF" + kMarch}},
       "Nicht einlesen – ein Export fehlt.",
       {"unsichtbares Zeichen", "nicht als „UTF-8 mit BOM“"}},
      {"an export with an invalid line",
       {{"Lohnexport-3-2024.txt", march("1001") + "048274^kaputt\n"}},
       "Nicht einlesen – ein Export fehlt.",
       {"Lohnexport-3-2024.txt – Zeile 2 ist ungültig"}},
      {"an export with a line of one-digit days and months, its name right",
       {{"Lohnexport-3-2024.txt", kMarch + wage("1004", "1.3.2024", "31.3.2024")}},
       "Nicht einlesen – ein Export fehlt.",
       {"Lohnexport-3-2024.txt – Zeile 4 ist ungültig: ein Datum nicht als TT.MM.JJJJ"},
       {"falschen Namen", "Name passt nicht"}},
      {"an export whose every line has one-digit days and months, its name right",
       {{"Lohnexport-3-2024.txt", wage("1001", "1.3.2024", "31.3.2024") + wage("1002", "1.3.2024", "31.3.2024")}},
       "Nicht einlesen – ein Export fehlt.",
       {"Lohnexport-3-2024.txt – Zeile 1 ist ungültig: ein Datum nicht als TT.MM.JJJJ"},
       {"falschen Namen", "Name passt nicht", "Nicht beachtet"}},
      {"a file of no kind's name whose every line has one-digit days and months",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohn April.txt", wage("1001", "1.4.2024", "30.4.2024")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Lohn April.txt – Zeilen eines Lohn-Exports, aber Zeile 1 ist ungültig und der Name passt nicht"}},
      {"the same export twice, deep in the client's folders",
       {{"Mandant_048274_Baeckerei_Schmidt_GmbH/Lohnexport-3-2024.txt", kMarch},
        {"Mandant_048274_Baeckerei_Schmidt_GmbH/Korrekturlauf_vom_05.04.2024/Lohnexport-3-2024.txt", kMarch}},
       "Nicht einlesen – doppelte Zeilen.",
       {"Mandant_048274_Baeckerei_Schmidt_GmbH\\Korrekturlauf_vom_05.04.2024\\\n", "3 gleiche Zeilen"}},

      {"a wage record again with another amount",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Korrektur/Lohnexport_1002-3-2024.txt", march("1002", "2.950,50")}},
       "Bitte prüfen: ein Eintrag mit anderen Werten.",
       {"Korrektur\\Lohnexport_1002-3-2024.txt und Lohnexport-3-2024.txt – 1 Eintrag mit anderen Werten"}},
      {"an absence again over overlapping days",
       {{"048274_03.2024_Fehlzeiten.txt", kAbsences},
        {"neu/048274_03.2024_Nachtrag.txt", absence("1001", "Urlaub", "13.03.2024", "19.03.2024")}},
       "Bitte prüfen: ein Eintrag mit anderen Werten.",
       {"048274_03.2024_Fehlzeiten.txt und neu\\048274_03.2024_Nachtrag.txt"}},
      {"last month's export in a subfolder",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"alt/Lohnexport-2-2024.txt", wage("1001", "01.02.2024", "29.02.2024")},
        {"048274_03.2024_Fehlzeiten.txt", kAbsences}},
       "Bitte prüfen: mehrere Monate im Ordner.",
       {"02.2024 – alt\\Lohnexport-2-2024.txt", "03.2024 – Lohnexport-3-2024.txt und 048274_03.2024_Fehlzeiten.txt"}},
      {"an empty Lohn export beside a full one",
       {{"Lohnexport-3-2024.txt", kMarch}, {"051234/Lohnexport-3-2024.txt", ""}},
       "Bitte prüfen: ein Export ist leer.",
       {"Übernommen: 2 Lohn-Exporte (davon 1 leer)", "  051234\\Lohnexport-3-2024.txt\n"}},
      {"an empty Lohn export of a line end alone beside a full one",
       {{"Lohnexport-3-2024.txt", kMarch}, {"051234/Lohnexport-3-2024.txt", "\r\n"}},
       "Bitte prüfen: ein Export ist leer.",
       {"  051234\\Lohnexport-3-2024.txt\n"}},
      {"an archive and a saved e-mail",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Exporte.zip", "PK"}, {"Mail vom Steuerbüro.eml", "From: x"}},
       "Bitte prüfen: 2 Dateien wurden nicht gelesen.",
       {"Exporte.zip – ein Archiv", "Mail vom Steuerbüro.eml – eine gespeicherte E-Mail"}},
      {"a re-download whose lines are all in the summaries, in another order",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohnexport-3-2024 (1).txt", march("1003") + march("1001")}},
       "Bitte prüfen: eine Datei gleicht einem Export.",
       {"  Lohnexport-3-2024 (1).txt\n"}},
      {"absences all after the month",
       {{"048274_03.2024_Fehlzeiten.txt", absence("1001", "Urlaub", "08.04.2024", "12.04.2024")}},
       "Bitte prüfen: Einträge eines anderen Monats.",
       {"Fehlzeiten_Zusammenfassung_048274_03.2024.txt – keine Zeile für 03.2024, nur für 04.2024"}},
      {"an old summary the run did not renew",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohn_Zusammenfassung_048274_2-2024.txt", march("1")}},
       "Bitte prüfen: eine alte Zusammenfassung liegt im Ordner.",
       {"  Lohn_Zusammenfassung_048274_2-2024.txt\n"}},
      {"an export protocol and notes saved in Windows' own code page",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Exportprotokoll-3-2024.txt", "Export beendet: 3 S\xe4tze\n"},
        {"Notizen.txt", "Frau Sch\xe4" "fer fragen\n"}},
       kFine,
       {"Exportprotokoll-3-2024.txt – keine Zeile eines Exports", "Notizen.txt – keine Zeile eines Exports"}},
      {"an export saved again in Windows' own code page",
       {{"Lohnexport-3-2024.txt", march("1001") + wage("1002", "01.03.2024", "31.03.2024", "M\xfcller")}},
       "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       {"Lohnexport-3-2024.txt – Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert (Codierung "
        "„ANSI“) – neu exportieren"}},
      {"a copy of the export in Windows' own code page, under its name in a subfolder",
       {{"Lohnexport-3-2024.txt", march("1001") + wage("1002", "01.03.2024", "31.03.2024", "Müller")},
        {"Kopie/Lohnexport-3-2024.txt", march("1001") + wage("1002", "01.03.2024", "31.03.2024", "M\xfcller")}},
       kFine,
       {"Kopie\\Lohnexport-3-2024.txt – eine Kopie von Lohnexport-3-2024.txt"}},
      {"an export's lines saved with another ending beside the export",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohnexport-3-2024.csv", march("1004")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Lohnexport-3-2024.csv – Zeilen eines Lohn-Exports – umbenennen nach dem Muster"}},
      {"a second client's export whose name differs from the first's by a blank",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohnexport-3-2024 .txt", march("17")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Lohnexport-3-2024 .txt – Zeilen eines Lohn-Exports – umbenennen nach dem Muster"}},
      {"an export without an ending whose name fits no kind",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohn Filiale Nord", march("17")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Lohn Filiale Nord – Zeilen eines Lohn-Exports – umbenennen nach dem Muster"}},

      // Exports another program saved again, and what only looks like one.
      {"a client's export opened in Excel and saved with Ctrl+S",
       {{"048274/Lohnexport-3-2024.txt", kMarch},
        {"051234/Lohnexport-3-2024.txt", as_excel_saves(wage("2001", "01.03.2024", "31.03.2024", "2.800,00", "051234") +
                                                            wage("2002", "01.03.2024", "31.03.2024", "Jürgen", "051234"),
                                                        '\t')}},
       "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       {"051234\\Lohnexport-3-2024.txt – Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert, wohl "
        "mit Excel (Tabulatoren statt ^, Codierung „ANSI“) – neu exportieren"}},
      {"a client's export saved by the editor as Unicode",
       {{"048274/Lohnexport-3-2024.txt", kMarch},
        {"051234/Lohnexport-3-2024.txt", unicode(wage("2001", "01.03.2024", "31.03.2024", "Jürgen", "051234"))}},
       "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       {"051234\\Lohnexport-3-2024.txt – Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert, wohl "
        "mit dem Editor (Codierung „Unicode“) – neu exportieren"}},
      {"a client's export with CR alone as line end",
       {{"048274/Lohnexport-3-2024.txt", kMarch},
        {"051234/Lohnexport-3-2024.txt", cr_alone(wage("2001", "01.03.2024", "31.03.2024", "1,00", "051234") +
                                                  wage("2002", "01.03.2024", "31.03.2024", "1,00", "051234"))}},
       "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       {"051234\\Lohnexport-3-2024.txt – Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert "
        "(Zeilenenden nur CR) – neu exportieren"}},
      {"absences under a Fehlzeiten name in UTF-16 without a mark, the empty last column left out",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"048274_03.2024_Fehlzeiten.txt", unicode("1001;Urlaub;11.03.2024;15.03.2024\r\n").substr(2)}},
       "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       {"048274_03.2024_Fehlzeiten.txt – Zeilen eines Fehlzeiten-Exports, mit einem anderen Programm gespeichert, "
        "wohl mit Excel (Semikolons statt ^, Codierung „Unicode“)"}},
      {"a client's export kept only as Excel's .csv under a name of no kind",
       {{"048274/Lohnexport-3-2024.txt", kMarch}, {"Lohn 051234 März.csv", as_excel_saves(march("2001", "Ärger, Jörg")
                                                                                              .replace(0, 6, "051234"),
                                                                                          ';')}},
       "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       {"Lohn 051234 März.csv – Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert, wohl mit Excel "
        "(Semikolons statt ^, Codierung „ANSI“)"}},
      {"Excel's .csv beside the export, another client's lines in it",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohnexport-3-2024.csv", as_excel_saves(march("1004"), ';')}},
       "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       {"Lohnexport-3-2024.csv – Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert"}},
      {"Excel's .csv of the taken export beside it, and one of commas elsewhere",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Lohnexport-3-2024.csv", as_excel_saves(kMarch, ';')},
        {"zum Ansehen/Lohn März.csv", as_excel_saves(kMarch, ',')}},
       kFine,
       {"Lohnexport-3-2024.csv – neben Lohnexport-3-2024.txt",
        "zum Ansehen\\Lohn März.csv – eine Kopie von Lohnexport-3-2024.txt"}},
      {"the export saved again by Excel in a subfolder, under its own name",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Kopie/Lohnexport-3-2024.txt", as_excel_saves(kMarch, '\t')}},
       kFine,
       {"Kopie\\Lohnexport-3-2024.txt – eine Kopie von Lohnexport-3-2024.txt"}},
      {"a note that quotes one export line, and a protocol of dates and figures",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Notiz für Frau Schäfer.txt", "Bitte prüfen, ob diese Zeile stimmt:\n" + march("1002") + "Danke!\n"},
        {"Exportprotokoll.txt", windows1252("Export vom 02.04.2024; 09:12; Mandant 048274; 3 Sätze; fertig\r\n"
                                            "Zeitraum; 01.03.2024; bis; 31.03.2024; Lohn und Fehlzeiten\r\n")}},
       kFine,
       {"Notiz für Frau Schäfer.txt – Text mit Zeilen, die in den Zusammenfassungen stehen",
        "Exportprotokoll.txt – keine Zeile eines Exports"}},
      {"a copy without an ending beside the Lohn export",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohnexport-3-2024", kMarch}},
       kFine,
       {"Lohnexport-3-2024 – neben Lohnexport-3-2024.txt"}},
      {"a copy without an ending beside the Fehlzeiten export",
       {{"048274_03.2024_Fehlzeiten.txt", kAbsences}, {"048274_03.2024_Fehlzeiten", kAbsences}},
       kFine,
       {"048274_03.2024_Fehlzeiten – neben 048274_03.2024_Fehlzeiten.txt"}},

      {"a client's export kept only as an Excel workbook, another beside its export",
       {{"048274/Lohnexport-3-2024.txt", kMarch},
        {"048274/Lohnexport-3-2024.xlsx", "PK\x03\x04"},
        {"051234/Lohnexport-3-2024.xlsx", "PK\x03\x04"},
        {"Urlaubsplanung 2024.xlsx", "PK\x03\x04"}},
       "Bitte prüfen: eine Datei wurde nicht gelesen.",
       {"051234\\Lohnexport-3-2024.xlsx – eine Excel-Mappe: ist darin ein Export, ihn neu exportieren",
        "048274\\Lohnexport-3-2024.xlsx – neben 048274\\Lohnexport-3-2024.txt"}},

      // Downloads not finished.
      {"an empty export beside its download not finished",
       {{"048274/Lohnexport-3-2024.txt", kMarch},
        {"051234/Lohnexport-3-2024.txt", ""},
        {"051234/Lohnexport-3-2024.txt.part", wage("2001", "01.03.2024", "31.03.2024", "1,00", "051234") + "0512"}},
       "Nicht einlesen – ein Download ist nicht fertig.",
       {"051234\\Lohnexport-3-2024.txt.part – Zeilen eines Lohn-Exports", "  051234\\Lohnexport-3-2024.txt\n"}},
      {"a browser's download of absences not yet confirmed",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Nicht bestätigt 384912.crdownload", kAbsences}},
       "Nicht einlesen – ein Download ist nicht fertig.",
       {"Nicht bestätigt 384912.crdownload – Zeilen eines Fehlzeiten-Exports"}},
      {"a download's leftover whose lines all stand in the export beside it",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohnexport-3-2024.txt.crdownload", march("1001")}},
       kFine,
       {"Lohnexport-3-2024.txt.crdownload – neben Lohnexport-3-2024.txt"}},

      // One export under two clients.
      {"one Fehlzeiten export saved under two clients' numbers",
       {{"048274/Lohnexport-3-2024.txt", kMarch},
        {"048274/048274_03.2024_Fehlzeiten.txt", kAbsences + absence("1002", "Krankheit", "18.03.2024", "19.03.2024")},
        {"051234/Lohnexport-3-2024.txt", wage("2001", "01.03.2024", "31.03.2024", "1,00", "051234")},
        {"051234/051234_03.2024_Fehlzeiten.txt", kAbsences + absence("1002", "Krankheit", "18.03.2024", "19.03.2024")}},
       "Bitte prüfen: ein Export unter zwei Mandantennummern.",
       {"048274\\048274_03.2024_Fehlzeiten.txt und 051234\\051234_03.2024_Fehlzeiten.txt – mit Mitarbeitern, "
        "denen 051234 keinen Lohn zahlt"}},
      {"the same absences under two clients whose wages name neither's employees",
       {{"048274/Lohnexport-3-2024.txt", kMarch},
        {"048274/048274_03.2024_Fehlzeiten.txt", absence("7", "Urlaub", "11.03.2024", "15.03.2024")},
        {"051234/Lohnexport-3-2024.txt", wage("2001", "01.03.2024", "31.03.2024", "1,00", "051234")},
        {"051234/051234_03.2024_Fehlzeiten.txt", absence("7", "Urlaub", "11.03.2024", "15.03.2024")}},
       kFine,
       {}},
      {"the same works holiday of employee 1001 in two firms of a group",
       {{"048274/Lohnexport-3-2024.txt", kMarch},
        {"048274/048274_03.2024_Fehlzeiten.txt", absence("1001", "Betriebsurlaub", "25.03.2024", "28.03.2024")},
        {"051234/Lohnexport-3-2024.txt", wage("1001", "01.03.2024", "31.03.2024", "1,00", "051234")},
        {"051234/051234_03.2024_Fehlzeiten.txt", absence("1001", "Betriebsurlaub", "25.03.2024", "28.03.2024")}},
       kFine,
       {}},

      // What the screen says, exactly.
      {"last month's summaries and no export",
       {{"Lohn_Zusammenfassung_048274_2-2024.txt", march("1")},
        {"Fehlzeiten_Zusammenfassung_048274_02.2024.txt", kAbsences}},
       "Nicht einlesen – keine Exporte gefunden, nur alte Zusammenfassungen.",
       {"  Fehlzeiten_Zusammenfassung_048274_02.2024.txt\n  Lohn_Zusammenfassung_048274_2-2024.txt\n"}},
      {"exports of three months at the year's end",
       {{"Lohnexport-1-2025.txt", wage("1001", "01.01.2025", "31.01.2025")},
        {"alt/Lohnexport-11-2024.txt", wage("1001", "01.11.2024", "30.11.2024")},
        {"alt/Lohnexport-12-2024.txt", wage("1001", "01.12.2024", "31.12.2024")}},
       "Bitte prüfen: mehrere Monate im Ordner.",
       {"  11.2024 – alt\\Lohnexport-11-2024.txt\n  12.2024 – alt\\Lohnexport-12-2024.txt\n"
        "  01.2025 – Lohnexport-1-2025.txt\n"}},
      {"old summaries beside a month's export: a question, not a stop",
       {{"Lohnexport-1-2025.txt", wage("1001", "01.01.2025", "31.01.2025")},
        {"Lohn_Zusammenfassung_048274_12-2024.txt", march("1")},
        {"Lohn_Zusammenfassung_048274_2-2024.txt", march("1")}},
       "Bitte prüfen: 2 alte Zusammenfassungen liegen im Ordner.",
       {"  Lohn_Zusammenfassung_048274_2-2024.txt\n  Lohn_Zusammenfassung_048274_12-2024.txt\n"}},
      {"an export's lines under a name of East Asian characters, 88 columns wide",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"給与データ_株式会社山田製作所_本社工場_二〇二四年三月分_最終版_確認済み_経理部提出用.txt", march("17")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"  給与データ_株式会社山田製作所_本社工場_", "Zeilen eines Lohn-Exports – umbenennen nach dem Muster"}},
      {"a decomposed umlaut where a long name breaks",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Lohnabrechnung_Baeckerei_Schmidt_GmbH_Filiale_Nordstadt_Korrekturlauf_Nr_5_Ma\xCC\x88rz_2024.txt",
         march("17")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"_Nr_5_Ma\xCC\x88\n    rz_2024.txt\n"}},
      {"a name with bytes that are no text",
       {{"Lohnexport-3-2024.txt", kMarch}, {"M\xe4rz-3-2024.txt", march("17")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"M\xEF\xBF\xBDrz-3-2024.txt – Zeilen eines Lohn-Exports – umbenennen nach dem Muster <Text>-<M>-<JJJJ>.txt, "
        "z. B. Lohnexport_2-3-2024.txt"}},
      {"a second client's export beside the example's name",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohnexport-3-2024 .txt", march("17")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Lohnexport-3-2024 .txt – Zeilen eines Lohn-Exports – umbenennen nach dem Muster <Text>-<M>-<JJJJ>.txt, z. B. "
        "Lohnexport_2-3-2024.txt"}},
      // Corrections: a cancellation (the line again, its amount negated) and the new line are one.
      {"a Nachtrag that cancels a wage line and books the new one",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Nachtrag-3-2024.txt", march("1002", "-2.950,00") + march("1002", "3.100,00")}},
       kFine,
       {"Storniert und neu gebucht", "Nachtrag-3-2024.txt – 1 Eintrag aus Lohnexport-3-2024.txt storniert"},
       {"anderen Werten"}},
      {"a cancellation with its sign after the amount, the new line first",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Korrektur/Nachtrag-3-2024.txt", march("1002", "3.100,00") + march("1002", "2.950,00-")}},
       kFine,
       {"Korrektur\\Nachtrag-3-2024.txt – 1 Eintrag aus Lohnexport-3-2024.txt storniert"}},
      {"a negative line that cancels nothing beside another amount",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Nachtrag-3-2024.txt", march("1002", "-2.900,00") + march("1002", "3.100,00")}},
       "Bitte prüfen: ein Eintrag mit anderen Werten.",
       {"Lohnexport-3-2024.txt und Nachtrag-3-2024.txt – 1 Eintrag mit anderen Werten"},
       {"storniert"}},
      {"two equal wage lines in one export",
       {{"Lohnexport-3-2024.txt", kMarch + wage_of("1001", "01.03.2024", "31.03.2024", "50,00", "3100", "Name 1001") +
                                      wage_of("1001", "01.03.2024", "31.03.2024", "50,00", "3100", "Name 1001")}},
       kFine,
       {}},

      // Wages of earlier months beside the month's: a recalculation's differences, or a month paid again.
      {"a recalculation's difference line for February",
       {{"Lohnexport-3-2024.txt", kMarch + february("1001", "187,40")}},
       kFine,
       {}},
      {"a full recalculation: February cancelled and paid anew, as March",
       {{"Lohnexport-3-2024.txt", march("1001", "3.100,00") + february("1001", "-2.950,00") + february("1001", "3.100,00")}},
       kFine,
       {}},
      {"February's whole salary again beside March's",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Nachtrag-3-2024.txt", february("1001", "2.950,00") + february("1002", "2.950,00")}},
       "Bitte prüfen: 2 Beträge früherer Monate noch einmal.",
       {"Lohn_Zusammenfassung_048274_3-2024.txt – 2 Einträge für 02.2024 (aus Nachtrag-3-2024.txt)"}},

      // One personnel number, two names.
      {"one personnel number under two names in one client's summary",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Filiale/Lohnexport-3-2024.txt",
         wage_of("1002", "01.03.2024", "31.03.2024", "2.100,00", "2000", "Schmidt, Anna") +
             wage_of("1004", "01.03.2024", "31.03.2024", "2.100,00", "2000", "Wolf, Udo")}},
       "Bitte prüfen: eine Personalnummer mit zwei Namen.",
       {"Zwei Firmen? – eine Personalnummer mit zwei Namen in einer Zusammenfassung: stehen zwei Firmen unter einer "
        "Mandantennummer?",
        "Lohn_Zusammenfassung_048274_3-2024.txt – Personalnummer 1002: „Name 1002“ und „Schmidt, Anna“ (aus "
        "Lohnexport-3-2024.txt und Filiale\\Lohnexport-3-2024.txt)"},
       {"anderen Werten"}},
      {"the firm's lines without a personnel number, each under its own text",
       {{"Lohnexport-3-2024.txt", kMarch + wage_of("", "01.03.2024", "31.03.2024", "120,00", "9001", "Umlage U1") +
                                      wage_of("", "01.03.2024", "31.03.2024", "30,00", "9002", "Umlage U2")}},
       kFine,
       {},
       {"Zwei Firmen?"}},

      // Absences: twice in one export, earlier months beside the month's.
      {"one absence twice in one export",
       {{"Lohnexport-3-2024.txt", kMarch}, {"048274_03.2024_Fehlzeiten.txt", kAbsences + kAbsences}},
       "Bitte prüfen: ein Eintrag zweimal.",
       {"048274_03.2024_Fehlzeiten.txt – 1 Eintrag zweimal"}},
      {"three employees' absences twice in one export, the export saved into itself",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"048274_03.2024_Fehlzeiten.txt", (days_off("1001", "04.03.2024", "05.03.2024", "2,0") + days_off("1002", "06.03.2024", "06.03.2024", "1,0") + days_off("1003", "07.03.2024", "08.03.2024", "2,0")) + (days_off("1001", "04.03.2024", "05.03.2024", "2,0") + days_off("1002", "06.03.2024", "06.03.2024", "1,0") + days_off("1003", "07.03.2024", "08.03.2024", "2,0"))}},
       "Bitte prüfen: 3 Einträge zweimal.",
       {"048274_03.2024_Fehlzeiten.txt – 3 Einträge zweimal"}},
      {"an absence and its cancellation in one export",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"048274_03.2024_Fehlzeiten.txt", days_off("1001", "11.03.2024", "15.03.2024", "5,0") +
                                              days_off("1001", "11.03.2024", "15.03.2024", "-5,0") +
                                              days_off("1001", "12.03.2024", "15.03.2024", "4,0")}},
       kFine,
       {}},
      {"a range of months exported: January's and February's absences beside March's",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"048274_03.2024_Fehlzeiten.txt", absence("1002", "Urlaub", "15.01.2024", "19.01.2024") +
                                              absence("1003", "Krankheit", "05.02.2024", "07.02.2024") + kAbsences}},
       "Bitte prüfen: Einträge früherer Monate.",
       {"Fehlzeiten_Zusammenfassung_048274_03.2024.txt – 2 Einträge für 01.2024 und 02.2024 (aus "
        "048274_03.2024_Fehlzeiten.txt)"}},
      {"a late sick note beside March's absences",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"048274_03.2024_Fehlzeiten.txt", absence("1003", "Krankheit", "19.02.2024", "23.02.2024") + kAbsences}},
       kFine,
       {}},
      {"two employees' late sick notes beside a month of absences",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"048274_03.2024_Fehlzeiten.txt",
         absence("1003", "Krankheit", "19.02.2024", "23.02.2024") + absence("1004", "Krankheit", "26.02.2024", "27.02.2024") +
             absence("1001", "Urlaub", "04.03.2024", "08.03.2024") + absence("1002", "Urlaub", "11.03.2024", "15.03.2024") +
             absence("1005", "Krankheit", "12.03.2024", "13.03.2024") + absence("1006", "Urlaub", "18.03.2024", "22.03.2024") +
             absence("1007", "Urlaub", "25.03.2024", "28.03.2024") + absence("1008", "Krankheit", "26.03.2024", "27.03.2024") +
             absence("1009", "Urlaub", "27.03.2024", "28.03.2024")}},
       kFine,
       {}},
      {"February exported with March, a month of fewer absences",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"048274_03.2024_Fehlzeiten.txt",
         absence("1003", "Krankheit", "05.02.2024", "07.02.2024") + absence("1004", "Urlaub", "19.02.2024", "23.02.2024") +
             absence("1001", "Urlaub", "04.03.2024", "08.03.2024") + absence("1002", "Urlaub", "11.03.2024", "15.03.2024") +
             absence("1005", "Krankheit", "12.03.2024", "13.03.2024") + absence("1006", "Urlaub", "18.03.2024", "22.03.2024") +
             absence("1007", "Urlaub", "25.03.2024", "28.03.2024") + absence("1008", "Krankheit", "26.03.2024", "27.03.2024")}},
       "Bitte prüfen: Einträge früherer Monate.",
       {"Fehlzeiten_Zusammenfassung_048274_03.2024.txt – 2 Einträge für 02.2024 (aus 048274_03.2024_Fehlzeiten.txt)"}},
      {"a February absence cancelled and booked anew in March's export",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"048274_03.2024_Fehlzeiten.txt", days_off("1003", "19.02.2024", "23.02.2024", "-5,0") +
                                              days_off("1003", "19.02.2024", "21.02.2024", "3,0") + kAbsences}},
       kFine,
       {}},
      {"a range of months exported beside a correction of February",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"048274_03.2024_Fehlzeiten.txt", days_off("1003", "19.02.2024", "23.02.2024", "-5,0") +
                                              days_off("1003", "19.02.2024", "21.02.2024", "3,0") +
                                              absence("1001", "Urlaub", "05.02.2024", "09.02.2024") +
                                              absence("1002", "Krankheit", "12.02.2024", "13.02.2024") + kAbsences}},
       "Bitte prüfen: Einträge früherer Monate.",
       {"Fehlzeiten_Zusammenfassung_048274_03.2024.txt – 2 Einträge für 02.2024 (aus 048274_03.2024_Fehlzeiten.txt)"}},

      // Files that look like an export but hold no text, or its lines saved again.
      {"zeros under an export's name beside a good export",
       {{"Lohnexport-3-2024.txt", kMarch}, {"051234/Lohnexport-3-2024.txt", std::string(4096, '\0')}},
       "Bitte prüfen: ein Export enthält keinen Text.",
       {"Beschädigt?", "  051234\\Lohnexport-3-2024.txt\n"}},
      {"another file's bytes under a near miss of an export's name",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Lohnexport-03-2024.txt", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0", 29)}},
       "Bitte prüfen: ein Export enthält keinen Text.",
       {"  Lohnexport-03-2024.txt\n"}},
      // Dates another program saved as TT.MM.JJ: one more form of an export saved again.
      {"an export whose dates another program saved as TT.MM.JJ",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"051234/Lohnexport-3-2024.txt", wage("2001", "01.03.24", "31.03.24", "2.000,00", "051234")}},
       "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       {"051234\\Lohnexport-3-2024.txt – Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert (in Zeile 1 "
        "das Datum als TT.MM.JJ statt TT.MM.JJJJ) – neu exportieren"}},
      {"an export's lines with TT.MM.JJ dates under a name of no kind",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohn Filiale.txt", wage("2001", "01.03.24", "31.03.24", "2.000,00", "051234")}},
       "Nicht einlesen – ein Export wurde mit einem anderen Programm gespeichert.",
       {"Lohn Filiale.txt – Zeilen eines Lohn-Exports, mit einem anderen Programm gespeichert (in Zeile 1 das Datum als "
        "TT.MM.JJ statt TT.MM.JJJJ)"}},
      {"the export saved again with TT.MM.JJ dates, under its name in a subfolder",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Kopie/Lohnexport-3-2024.txt", wage("1001", "01.03.24", "31.03.24") + wage("1002", "1.3.24", "31.3.24") +
                                            wage("1003", "01.03.24", "31.03.24")}},
       kFine,
       {"Kopie\\Lohnexport-3-2024.txt – eine Kopie von Lohnexport-3-2024.txt"}},
      {"notes with a date written TT.MM.JJ",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohnexport-3-2024 Notiz.txt", "Export vom 02.04.24^Frau Sch\xc3\xa4" "fer\n"}},
       kFine,
       {"Lohnexport-3-2024 Notiz.txt – keine Zeile eines Exports"}},

      // "Zusammenfassung" in a name: never read.
      {"an export whose name holds Zusammenfassung",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohnexport Zusammenfassung Filialen-3-2024.txt", march("17")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Lohnexport Zusammenfassung Filialen-3-2024.txt – „Zusammenfassung“ im Namen, darum nie gelesen – umbenennen "
        "in Lohnexport Filialen-3-2024.txt"}},
      {"a clerk's own summary and notes named Zusammenfassung",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Zusammenfassung der Fehlzeiten.txt", "Frau Schäfer: 5 Tage Urlaub\n"},
        {"Lohnexport-3-2024 Zusammenfassung.txt", march("1002") + march("1001")},
        {"alt/Lohn_Zusammenfassung_048274_2-2024 (1).txt", february("1001", "2.950,00")}},
       kFine,
       {},
       {"Zusammenfassung der Fehlzeiten.txt", "Lohnexport-3-2024 Zusammenfassung.txt"}},

      // Copies of this run's summaries elsewhere in the tree.
      {"an out-of-date copy of a summary where the import takes it from",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Import/Lohn_Zusammenfassung_048274_3-2024.txt", with_crlf(march("1001"))}},
       "Bitte prüfen: eine veraltete Kopie einer Zusammenfassung.",
       {"  Import\\Lohn_Zusammenfassung_048274_3-2024.txt\n"}},
      {"a copy of a summary as this run wrote it",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Import/Lohn_Zusammenfassung_048274_3-2024.txt", with_crlf(kMarch)}},
       kFine,
       {}},

      // A client number that only the name tells.
      {"Fehlzeiten summarised under an adviser's number before the client's",
       {{"Lohnexport-3-2024.txt", kMarch}, {"29000_048274_03.2024_Fehlzeiten.txt", kAbsences}},
       "Bitte prüfen: eine Mandantennummer ist unklar.",
       {"29000_048274_03.2024_Fehlzeiten.txt – zusammengefasst unter 29000; zu 048274 gibt es eine Zusammenfassung – "
        "dann umbenennen in 048274_03.2024_Fehlzeiten.txt"}},
      {"Fehlzeiten of a client without wages in the folder",
       {{"Lohnexport-3-2024.txt", kMarch}, {"051234_03.2024_Fehlzeiten.txt", kAbsences}},
       kFine,
       {}},

      // Examples: never another client's real file name, nor a name of the run's clients.
      {"a misnamed export beside the example's name",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohn März.txt", march("1004")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Lohn März.txt – Zeilen eines Lohn-Exports – umbenennen nach dem Muster <Text>-<M>-<JJJJ>.txt"},
       {"z. B. Lohnexport-3-2024.txt"}},
      {"Fehlzeiten lines misnamed where the example is no client's of the run",
       {{"051234/Lohnexport_Maerz-3-2024.txt", wage("2001", "01.03.2024", "31.03.2024", "2.000,00", "051234")},
        {"051234/Fehlzeiten März.txt", kAbsences}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"z. B. 048274_03.2024_Fehlzeiten.txt"}},

      // Shortcuts, judged by their targets; recycle bins, never read.
      {"shortcuts to programs and web pages on a desktop beside the exports",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Lohnprogramm.lnk", link_to("C:\\Program Files\\Lohn\\lohn.exe")},
        {"Excel.lnk", link_to("C:\\Program Files\\Microsoft Office\\root\\Office16\\EXCEL.EXE")},
        {"Steuerbüro.url", "[InternetShortcut]\r\nURL=https://www.example.org/\r\n"},
        {"Lohnexport-3-2024.txt - Verknüpfung.lnk", relative_link_to(".\\Lohnexport-3-2024.txt")},
        {"Exporte.lnk", relative_link_to(".\\Exporte")},
        {"Exporte/048274_03.2024_Fehlzeiten.txt", kAbsences}},
       kFine,
       {"Exporte.lnk – eine Verknüpfung in diesen Ordner, dort schon gelesen"},
       {"Lohnprogramm.lnk", "Excel.lnk", "Steuerbüro.url"}},
      {"shortcuts to a folder and an export elsewhere, and one of no target",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"Exporte 051234.lnk", link_to("L:\\Exporte\\051234", true)},
        {"Lohnexport-3-2024.txt - Verknüpfung.lnk", link_to("\\\\server\\lohn\\060001\\Lohnexport-3-2024.txt")},
        {"Exporte.url", "[InternetShortcut]\r\nURL=file:///L:/Exporte/Lohnexport-4-2024.txt\r\n"},
        {"kaputt.lnk", "L\0\0\0kaputt"}},
       "Bitte prüfen: 4 Dateien wurden nicht gelesen.",
       {"Exporte 051234.lnk – eine Verknüpfung auf den Ordner L:\\Exporte\\051234",
        "eine Verknüpfung auf \\\\server\\lohn\\060001\\Lohnexport-3-2024.txt",
        "Exporte.url – eine Verknüpfung auf L:\\Exporte\\Lohnexport-4-2024.txt",
        "kaputt.lnk – eine Verknüpfung: die Exporte selbst in diesen Ordner legen"}},
      {"deleted exports in a stick's recycle bins",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"$RECYCLE.BIN/S-1-5-21-1001/$RA1B2C3.txt", march("17")},
        {".Trashes/501/Lohnexport-3-2024.txt", kMarch},
        {".Trash-1000/files/Lohnexport-2-2024.txt", february("1001", "2.950,00")},
        {"System Volume Information/WPSettings.dat", "\x0c\0\0\0"}},
       kFine,
       {"Übernommen: 1 Lohn-Export, kein Fehlzeiten-Export."}},
  };
  return all;
}

TEST(FolderVerdictTest, TheFirstLineIsRightOnTheFoldersClerksMake) {
  for (const Case& c : cases()) {
    TempDir dir;
    for (const File& file : c.files) write_file(dir / file.path, file.content);
    Screen screen = screen_of(dir.path());
    EXPECT_EQ(screen.verdict, c.verdict) << c.what << "\n" << screen.text;
    EXPECT_EQ(screen.needs_reading, std::string_view(c.verdict) != kFine) << c.what;
    for (std::string_view said : c.says) {
      // Where the text breaks its lines does not matter here, but for a path broken on purpose.
      bool found = said.find('\n') != std::string_view::npos ? screen.text.find(said) != std::string::npos
                                                              : said_in(flat(screen.text), said);
      EXPECT_TRUE(found) << c.what << ": " << said << "\n" << screen.text;
    }
    for (std::string_view said : c.says_not) {
      EXPECT_FALSE(said_in(flat(screen.text), said)) << c.what << ": " << said << "\n" << screen.text;
    }
    for (size_t start = 0, end; (end = screen.text.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view line(screen.text.data() + start, end - start);
      EXPECT_LT(util::columns(line), 80u) << c.what << ": " << line;
      std::string_view text = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
      EXPECT_TRUE(text.empty() || util::prefix_of_columns(text, 0) == 0) << c.what << ": a mark begins " << line;
    }
  }
}

TEST(FolderVerdictTest, ALinkToAFileElsewhereIsToBeChecked) {
  TempDir dir, elsewhere;
  write_file(dir / "Lohnexport-3-2024.txt", kMarch);
  write_file(elsewhere / "Lohnexport-4-2024.txt", kMarch);
  fs::create_symlink(elsewhere / "Lohnexport-4-2024.txt", dir / "April.txt");
  Screen screen = screen_of(dir.path());
  EXPECT_EQ(screen.verdict, "Bitte prüfen: eine Datei wurde nicht gelesen.") << screen.text;
  EXPECT_TRUE(said_in(flat(screen.text), "April.txt – ein Verweis auf einen anderen Ort")) << screen.text;
}

}  // namespace
}  // namespace converter::end_screen
