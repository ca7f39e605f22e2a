// The end screen's German text: what it lists, what it leaves out, and the
// reasons it gives for Windows' errors.
#include "bin/css_egecko/end_screen.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "bin/css_egecko/folder_checks.h"

namespace converter::end_screen {
namespace {

using formats::ConversionReport;
using Kind = formats::FormatError::Kind;

ConversionReport::Refusal refused(const char* path, Kind kind, std::optional<io::IoError> cause = {}) {
  return {path, kind, std::move(cause)};
}

ConversionReport::Refusal walk_error(const char* path) {
  return {path, Kind::IoError, io::IoError::from_windows(5, "Access denied."), true};
}

// The lines of the screen between its first line and its closing prompt.
std::string body(const Screen& screen) {
  size_t first = screen.text.find('\n', 1);
  size_t prompt = screen.text.rfind("\n\n");
  return screen.text.substr(first + 1, prompt - first);
}

TEST(EndScreenTest, ACleanRunCountsItsSummariesAndClosesByItself) {
  RunEnd run;
  run.reports.push_back(ConversionReport{{"./048274_03.2024_Fehlzeiten.txt"}, {}, 2, {}});
  run.reports.push_back(ConversionReport{{"./Lohnexport-3-2024.txt"}, {}, 1, {}});
  run.reports[0].files_taken = 1;
  run.reports[1].files_taken = 2;
  Screen screen = compose(run);
  EXPECT_FALSE(screen.needs_reading);
  EXPECT_EQ(screen.text,
            "\nFertig.\n"
            "Geschrieben: 2 Lohn-Zusammenfassungen, 1 Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: 1 Lohn-Export, 2 Fehlzeiten-Exporte.\n\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n\n"
            "Dieses Fenster schließt sich in 5 Sekunden.\n");
}

TEST(EndScreenTest, AFileIsNotTakenOnlyIfNeitherKindTookIt) {
  RunEnd run;
  run.reports.push_back(ConversionReport{{"./a_03.2024_x.txt", "./b_03.2024_x.txt", "./c.txt"},
                              {refused("./sub/bad-3-2024.txt", Kind::InvalidLine),
                               refused("./both_03.2024_x-3-2024.txt", Kind::InvalidLine)},
                              0,
                              {}});
  // Fehlzeiten took a_... and both_... (so they are not in its report); it refused b_...'s content.
  run.reports.push_back(ConversionReport{{"./sub/bad-3-2024.txt", "./c.txt"},
                                    {refused("./b_03.2024_x.txt", Kind::IoError, io::IoError::invalid_utf8())},
                                    1,
                                    {}});
  Screen screen = compose(run);
  EXPECT_TRUE(screen.needs_reading);
  EXPECT_EQ(body(screen),
            "Geschrieben: keine Lohn-Zusammenfassung, 1 Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: kein Lohn-Export, kein Fehlzeiten-Export.\n\n"
            "Nicht übernommen – ihre Zeilen fehlen in den Zusammenfassungen:\n"
            "  b_03.2024_x.txt – nicht als UTF-8-Text gespeichert\n"
            "  sub\\bad-3-2024.txt – eine Zeile ist ungültig\n\n"
            "Nicht erkannt – der Name passt zu keiner Art von Export:\n"
            "  c.txt\n\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n");
  EXPECT_TRUE(screen.text.starts_with("\nFertig, aber nicht alles wurde übernommen.\n"));
  EXPECT_TRUE(screen.text.ends_with("\nZum Schließen eine beliebige Taste drücken.\n"));
}

TEST(EndScreenTest, AFolderBothWalksCouldNotReadIsListedOnce) {
  RunEnd run;
  run.reports.push_back(ConversionReport{{}, {walk_error("./Archiv")}, 0, {}});
  run.reports.push_back(ConversionReport{{}, {walk_error("./Archiv")}, 0, {}});
  EXPECT_EQ(body(compose(run)),
            "Geschrieben: keine Lohn-Zusammenfassung, keine Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: kein Lohn-Export, kein Fehlzeiten-Export.\n\n"
            "Nicht übernommen – ihre Zeilen fehlen in den Zusammenfassungen:\n"
            "  Archiv\n"
            "    nicht durchsucht: Zugriff verweigert – keine Berechtigung, oder ein anderes\n"
            "    Programm hält die Datei\n\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n");
}

TEST(EndScreenTest, TheFolderMistakesThatLeadToAWrongImportAreListed) {
  RunEnd run;
  ConversionReport lohn;
  lohn.files_taken = 3;
  lohn.summaries_written = 1;
  lohn.doubled = {{"./Lohnexport-3-2024.txt", "./alt/Lohnexport-3-2024.txt"}};
  // A Fehlzeiten export under a Lohn name, and a Lohn export with a bad second line.
  lohn.refused = {refused("./048274-3-2024.txt", Kind::InvalidLine), refused("./Lohn2-3-2024.txt", Kind::InvalidLine)};
  lohn.refused[0].line_number = 1;
  lohn.refused[0].lines_of_kind = "Fehlzeiten";
  lohn.refused[1].line_number = 2;
  ConversionReport fehlzeiten;
  fehlzeiten.name_refused = {"./048274-3-2024.txt", "./Lohn2-3-2024.txt", "./Lohnexport-3-2024.txt",
                             "./alt/Lohnexport-3-2024.txt"};
  run.reports = {lohn, fehlzeiten};
  run.not_renewed = {"Lohn_Zusammenfassung_048274_2-2024.txt"};
  run.wrong_ending = {"./048274_03.2024_Fehlzeiten.TXT"};
  Screen screen = compose(run);
  EXPECT_TRUE(screen.needs_reading);
  EXPECT_EQ(screen.text,
            "\nFertig, aber nicht alles wurde übernommen.\n"
            "Geschrieben: 1 Lohn-Zusammenfassung, keine Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: 3 Lohn-Exporte, kein Fehlzeiten-Export.\n\n"
            "Nicht übernommen – ihre Zeilen fehlen in den Zusammenfassungen:\n"
            "  048274-3-2024.txt\n"
            "    Zeilen eines Fehlzeiten-Exports, aber ein Name für Lohn – umbenennen in\n"
            "    <Mandantennummer>_<MM>.<JJJJ>_<Text>.txt\n"
            "  Lohn2-3-2024.txt – Zeile 2 ist ungültig\n\n"
            "Nicht gelesen – die Endung ist nicht „.txt“:\n"
            "  048274_03.2024_Fehlzeiten.TXT\n\n"
            "Doppelt – gleicher Inhalt, die Zeilen stehen zweimal in den Zusammenfassungen:\n"
            "  Lohnexport-3-2024.txt und alt\\Lohnexport-3-2024.txt\n\n"
            "Nicht erneuert – von einem früheren Lauf, zu ihnen lag diesmal kein Export vor:\n"
            "  Lohn_Zusammenfassung_048274_2-2024.txt\n\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n\n"
            "Zum Schließen eine beliebige Taste drücken.\n");
  for (size_t start = 0, end; (end = screen.text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = screen.text.substr(start, end - start);
    EXPECT_LT(std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }), 80) << line;
  }

  // A doubled export or an old summary alone: the run took everything, but asks for a look.
  RunEnd clean;
  clean.reports = {ConversionReport{}, ConversionReport{}};
  clean.reports[0].files_taken = 2;
  clean.reports[1].name_refused = {"./a-3-2024.txt", "./b-3-2024.txt"};
  clean.not_renewed = {"Fehlzeiten_Zusammenfassung_1_02.2024.txt"};
  Screen check = compose(clean);
  EXPECT_TRUE(check.needs_reading);
  EXPECT_TRUE(check.text.starts_with("\nFertig, aber bitte prüfen, bevor Sie die Zusammenfassungen einlesen.\n"))
      << check.text;
}

TEST(EndScreenTest, ANameIsGivenTheEndingTxtWhereItHasNoneOrTheWrongOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"Lohnexport-3-2024.TXT", "Lohnexport-3-2024.txt"}, {"Lohnexport-3-2024.Txt", "Lohnexport-3-2024.txt"},
      {"Lohnexport-3-2024.csv", "Lohnexport-3-2024.txt"}, {"Lohnexport-3-2024", "Lohnexport-3-2024.txt"},
      {"048274_03.2024_Fehlzeiten", "048274_03.2024_Fehlzeiten.txt"},
      {"048274_03.2024_Fehlzeiten.docx", ""},          {"Lohnexport-3-2024.pdf", ""},
  };
  for (auto [name, fixed] : cases) EXPECT_EQ(with_txt_ending(name), fixed) << name;
}

TEST(EndScreenTest, ALongListEndsAfterFifteenNames) {
  RunEnd run;
  run.reports.emplace_back();
  run.reports.emplace_back();
  for (int i = 10; i < 30; ++i) {
    std::string path = "./x" + std::to_string(i) + ".txt";
    run.reports[0].name_refused.push_back(path);
    run.reports[1].name_refused.push_back(path);
  }
  std::string text = compose(run).text;
  EXPECT_NE(text.find("  x24.txt\n  ... und 5 weitere (siehe log.txt)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("x25.txt"), std::string::npos) << text;
}

TEST(EndScreenTest, AStopInTheLohnPartNamesTheSummaryAndWhatWasNotDone) {
  RunEnd run;
  run.reports.push_back(ConversionReport{{}, {}, 1, "Lohn_Zusammenfassung_2_3-2024.txt"});
  run.stopped = true;
  run.stop_cause = io::IoError::from_windows(112, "There is not enough space on the disk.");
  Screen screen = compose(run);
  EXPECT_TRUE(screen.needs_reading);
  EXPECT_EQ(screen.text,
            "\nAbgebrochen.\n"
            "Die Zusammenfassung Lohn_Zusammenfassung_2_3-2024.txt konnte nicht geschrieben werden: der Datenträger "
            "ist voll – bitte die IT fragen.\n"
            "Sie und alle, die nach ihr an der Reihe waren, haben ihren bisherigen Stand.\n"
            "Die Fehlzeiten-Exporte wurden nicht bearbeitet.\n"
            "Vor dem Abbruch geschrieben: 1 Lohn-Zusammenfassung.\n"
            "Übernommen: kein Lohn-Export.\n\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n\n"
            "Zum Schließen eine beliebige Taste drücken.\n");
}

TEST(EndScreenTest, ALogThatCouldNotBeSetUpOrWrittenIsSaidFirst) {
  RunEnd no_log;
  no_log.stopped = true;
  no_log.stop_cause = io::IoError::from_windows(5, "Access denied.");
  EXPECT_EQ(compose(no_log).text,
            "\nAbgebrochen.\n"
            "Das Protokoll log.txt konnte nicht angelegt werden: Zugriff verweigert – keine Berechtigung, oder ein "
            "anderes Programm hält die Datei.\n"
            "Es wurde nichts zusammengefasst.\n\n"
            "Zum Schließen eine beliebige Taste drücken.\n");
  // Only a Windows error gets a German reason by its code: errno 5 is EIO.
  no_log.stop_cause = io::IoError::from_errno(5);
  EXPECT_NE(compose(no_log).text.find("angelegt werden: Input/output error.\n"), std::string::npos)
      << compose(no_log).text;

  RunEnd lost;
  lost.reports.emplace_back();
  lost.reports.emplace_back();
  lost.log_failure = io::IoError::from_windows(32, "Sharing violation.");
  Screen screen = compose(lost);
  EXPECT_TRUE(screen.needs_reading);
  EXPECT_TRUE(screen.text.starts_with("\nAchtung: log.txt konnte nicht geschrieben werden: von einem anderen "
                                      "Programm geöffnet (oft Excel) – dort schließen und neu starten.\n"))
      << screen.text;
  EXPECT_EQ(screen.text.find("Einzelheiten stehen in log.txt"), std::string::npos);
}

TEST(EndScreenTest, ARunThatFoundNothingSaysSoAndWaits) {
  RunEnd empty;
  empty.reports.emplace_back();
  empty.reports.emplace_back();
  empty.folder = "C:\\Users\\anna\\AppData\\Local\\Temp\\Temp1_Export.zip";
  Screen screen = compose(empty);
  EXPECT_TRUE(screen.needs_reading);
  EXPECT_EQ(screen.text,
            "\nKeine Exporte gefunden.\n"
            "Durchsucht: C:\\Users\\anna\\AppData\\Local\\Temp\\Temp1_Export.zip\n"
            "In diesem Ordner und seinen Unterordnern liegt keine Datei, deren Name auf\n"
            "„.txt“ endet (außer log.txt und den Zusammenfassungen).\n"
            "Ist es der richtige Ordner? Liegen die Exporte noch in einer ZIP-Datei, diese\n"
            "zuerst entpacken (rechte Maustaste, „Alle extrahieren…“) und das Programm im\n"
            "entpackten Ordner starten.\n\n"
            "Zum Schließen eine beliebige Taste drücken.\n");

  // A name of neither kind, a folder not read or an empty export is something found.
  RunEnd unrecognised = empty;
  unrecognised.reports[0].name_refused = {"./Notizen.txt"};
  unrecognised.reports[1].name_refused = {"./Notizen.txt"};
  RunEnd unread = empty;
  unread.reports[0].refused = {walk_error("./Archiv")};
  RunEnd taken_empty = empty;
  taken_empty.reports[1].name_refused = {"./Lohnexport-3-2024.txt"};
  for (const RunEnd* run : {&unrecognised, &unread, &taken_empty}) {
    EXPECT_EQ(compose(*run).text.find("Keine Exporte gefunden"), std::string::npos) << compose(*run).text;
  }
}

TEST(EndScreenTest, AnInternalErrorIsSaidInFixedWords) {
  std::string_view memory = internal_error_screen(InternalError::OutOfMemory);
  EXPECT_TRUE(memory.starts_with("\nAbgebrochen: zu wenig Arbeitsspeicher.\n")) << memory;
  EXPECT_TRUE(memory.ends_with("\nZum Schließen eine beliebige Taste drücken.\n")) << memory;
  EXPECT_TRUE(internal_error_screen(InternalError::Other).starts_with("\nAbgebrochen: ein interner Fehler"));
}

TEST(EndScreenTest, WindowsErrorsHaveGermanReasons) {
  const std::string keep = "im Explorer mit der rechten Maustaste „Immer auf diesem Gerät beibehalten“ wählen, "
                           "warten, bis die Dateien geladen sind, und neu starten";
  struct Case {
    int code;
    std::string reason;
  };
  const Case cases[] = {
      {32, "von einem anderen Programm geöffnet (oft Excel) – dort schließen und neu starten"},
      {33, "von einem anderen Programm geöffnet (oft Excel) – dort schließen und neu starten"},
      {5, "Zugriff verweigert – keine Berechtigung, oder ein anderes Programm hält die Datei"},
      {112, "der Datenträger ist voll – bitte die IT fragen"},
      {39, "der Datenträger ist voll – bitte die IT fragen"},
      {59, "die Verbindung zum Netzlaufwerk ist abgerissen"},
      {64, "die Verbindung zum Netzlaufwerk ist abgerissen"},
      {362, "die Datei liegt nur in der Cloud, und OneDrive läuft nicht – OneDrive starten und neu starten"},
      {404, "die Datei liegt nur in der Cloud, und OneDrive läuft nicht – OneDrive starten und neu starten"},
      {388, "die Datei liegt nur in der Cloud, und es besteht keine Netzwerkverbindung – verbinden und neu starten, "
            "oder künftig vorher im Explorer „Immer auf diesem Gerät beibehalten“ wählen"},
      {358, "die Datei liegt nur in der Cloud und konnte nicht geladen werden – " + keep},
      {395, "die Datei liegt nur in der Cloud und konnte nicht geladen werden – " + keep},
      {426, "die Datei liegt nur in der Cloud und konnte nicht geladen werden – " + keep},
      {376, "Die Datei ist keine Clouddatei. (Fehler 376)"},  // ERROR_NOT_A_CLOUD_FILE
      {2, "Die Datei wurde nicht gefunden. (Fehler 2)"},
  };
  for (const Case& c : cases) {
    std::string system_text = c.code == 2 ? "Die Datei wurde nicht gefunden." : "Die Datei ist keine Clouddatei.";
    EXPECT_EQ(windows_error_reason(c.code, system_text), c.reason) << c.code;
  }
}

TEST(EndScreenTest, PathsAreShownAsTheClerkKnowsThem) {
  EXPECT_EQ(display_path("./Lohn/März/a-3-2024.txt"), "Lohn\\März\\a-3-2024.txt");
  EXPECT_EQ(display_path("./a.txt"), "a.txt");
  EXPECT_EQ(display_path("."), "(dieser Ordner)");
}

}  // namespace
}  // namespace converter::end_screen
