// The end screen's first line on the folders clerks make: each folder is
// converted as the program does it for its end screen, then looked at and
// composed; the verdict and the names the screen gives are checked, for the
// fine folders as well as the faulty ones.
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bin/css_egecko/end_screen.h"
#include "checks/look_at_folder.h"
#include "formats/converter.h"
#include "formats/kinds.h"
#include "shell_link.h"
#include "test_support.h"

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
    for (const formats::ExportKind* kind : formats::EXPORT_KINDS) {
      formats::GeckoConverter converter(*kind);
      converter.keep_refusals(true);
      converter.keep_listing(run.reports.empty());
      EXPECT_TRUE(converter.read_files());
      EXPECT_TRUE(converter.write_files());
      run.reports.push_back(converter.take_report());
    }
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
       "Nicht einlesen – ein Export fehlt.",
       {"Lohnexport-3-2024.txt – nach dem Export verändert, etwa in Excel gespeichert"}},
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

      // Absences: twice in one export, earlier months beside the month's.
      {"one absence twice in one export",
       {{"Lohnexport-3-2024.txt", kMarch}, {"048274_03.2024_Fehlzeiten.txt", kAbsences + kAbsences}},
       "Bitte prüfen: ein Eintrag zweimal.",
       {"048274_03.2024_Fehlzeiten.txt – 1 Eintrag zweimal"}},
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
      {"an export whose dates another program saved as TT.MM.JJ",
       {{"Lohnexport-3-2024.txt", kMarch},
        {"051234/Lohnexport-3-2024.txt", wage("2001", "01.03.24", "31.03.24", "2.000,00", "051234")}},
       "Nicht einlesen – ein Export fehlt.",
       {"051234\\Lohnexport-3-2024.txt – in Zeile 1 steht das Datum als TT.MM.JJ statt TT.MM.JJJJ"}},
      {"an export's lines with TT.MM.JJ dates under a name of no kind",
       {{"Lohnexport-3-2024.txt", kMarch}, {"Lohn Filiale.txt", wage("2001", "01.03.24", "31.03.24", "2.000,00", "051234")}},
       "Nicht einlesen – ein Export hat einen falschen Namen.",
       {"Lohn Filiale.txt – Zeilen eines Lohn-Exports, aber Zeile 1 ist ungültig"}},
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
        "kaputt.lnk – eine Verknüpfung: die Exporte selbst in den Ordner legen"}},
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
      EXPECT_LT(std::count_if(line.begin(), line.end(), [](char ch) { return (ch & 0xC0) != 0x80; }), 80)
          << c.what << ": " << line;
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
