// The end screen's German text: what it lists, what it leaves out, and the
// reasons it gives for Windows' errors.
#include "bin/css_egecko/end_screen.h"

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "checks/look_at_folder.h"
#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "test_support.h"

namespace converter::end_screen {
namespace {

using namespace checks;
using formats::ConversionReport;
using Kind = formats::FormatError::Kind;
using testing::TempDir;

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

// The columns a console needs for a line: one per character.
long columns(std::string_view line) {
  return std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
}

// Every line of every screen fits a console 80 columns wide.
void expect_lines_fit(std::string_view text) {
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line = text.substr(start, end - start);
    EXPECT_LT(columns(line), 80) << line;
  }
}

std::string first_line(const Screen& screen) { return screen.text.substr(1, screen.text.find('\n', 1) - 1); }

// Every screen fits, and the console finds its verdict, to colour it, as the
// first line of its text; the colour is that of the verdict's words.
Screen checked(const RunEnd& run, size_t rows = 25) {
  Screen screen = compose(run, rows);
  expect_lines_fit(screen.text);
  EXPECT_EQ(screen.verdict, first_line(screen)) << screen.text;
  EXPECT_TRUE(screen.verdict.starts_with(screen.level == Level::Clean   ? kCleanVerdict
                                         : screen.level == Level::Check ? kCheckVerdict
                                                                        : kDoNotImportVerdict))
      << screen.verdict;
  return screen;
}

// What a conversion of `kind` reported: `taken` exports into `written` summaries.
ConversionReport report(const formats::ExportKind& kind, size_t taken = 0, size_t written = 0) {
  ConversionReport report;
  report.kind = &kind;
  report.files_taken = taken;
  report.summaries_written = written;
  return report;
}
const formats::ExportKind& kLohn = formats::css_egecko_lohn::KIND;
const formats::ExportKind& kFehlzeiten = formats::css_egecko_fehlzeiten::KIND;

// A completed run of both kinds: `lohn` Lohn exports taken into one summary.
RunEnd completed(size_t lohn = 1) {
  RunEnd run;
  run.reports = {report(kLohn, lohn, 1), report(kFehlzeiten)};
  return run;
}

TEST(EndScreenTest, ACleanRunSaysToImportAndClosesByItself) {
  RunEnd run;
  run.reports = {report(kLohn, 1, 2), report(kFehlzeiten, 2, 1)};
  Screen screen = checked(run);
  EXPECT_FALSE(screen.needs_reading);
  EXPECT_EQ(screen.text,
            "\nFertig – Sie können die Zusammenfassungen einlesen.\n"
            "Geschrieben: 2 Lohn-Zusammenfassungen, 1 Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: 1 Lohn-Export, 2 Fehlzeiten-Exporte.\n\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n\n"
            "Dieses Fenster schließt sich in 5 Sekunden.\n");
}

// Each check's findings under its heading, in one order; the verdict names the
// reasons of the highest level only, and a note never blocks it.
TEST(EndScreenTest, TheChecksAreListedInOneOrderUnderTheHighestVerdict) {
  RunEnd run = completed(3);
  FolderFacts& facts = run.facts;
  facts.not_read = {{"./Exporte.zip", NotRead::Archive}};
  facts.periods = {{2024 * 12 + 1, {"./alt/Lohnexport-2-2024.txt"}}, {2024 * 12 + 2, {"./Lohnexport-3-2024.txt"}}};
  facts.ignored = {{"./Notizen.txt", Ignored::NoExportLines}};
  Screen check = checked(run, 50);
  EXPECT_EQ(check.level, Level::Check);
  EXPECT_EQ(first_line(check), "Bitte prüfen: mehrere Monate im Ordner und eine Datei wurde nicht gelesen.");
  EXPECT_EQ(body(check),
            "Geschrieben: 1 Lohn-Zusammenfassung, keine Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: 3 Lohn-Exporte, kein Fehlzeiten-Export.\n\n"
            "Mehrere Monate – liegt ein Export eines anderen Monats noch im Ordner,\n"
            "vielleicht schon eingelesen? Dann ihn aus dem Ordner nehmen und neu starten:\n"
            "  02.2024 – alt\\Lohnexport-2-2024.txt\n"
            "  03.2024 – Lohnexport-3-2024.txt\n\n"
            "Nicht gelesen – darin können Exporte stecken; dann diese als .txt in den Ordner\n"
            "legen und neu starten:\n"
            "  Exporte.zip – ein Archiv: erst entpacken\n\n"
            "Nicht beachtet – keine Exporte:\n"
            "  Notizen.txt – keine Zeile eines Exports\n\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n");

  facts.misnamed = {{"./Lohnexport-03-2024.txt", &kLohn, "Lohnexport-3-2024.txt"}};
  facts.shared_lines = {{"./Lohnexport-3-2024.txt", "./alt/Lohnexport-3-2024.txt", 12}};
  Screen wrong = checked(run, 50);
  EXPECT_EQ(wrong.level, Level::DoNotImport);
  EXPECT_EQ(first_line(wrong), "Nicht einlesen – ein Export hat einen falschen Namen und doppelte Zeilen.");
  size_t misnamed = wrong.text.find("Falscher Name"), shared = wrong.text.find("Doppelt –"),
         periods = wrong.text.find("Mehrere Monate"), notes = wrong.text.find("Nicht beachtet");
  EXPECT_TRUE(misnamed < shared && shared < periods && periods < notes) << wrong.text;

  RunEnd fine = completed();
  fine.facts.ignored = facts.ignored;
  Screen noted = checked(fine);
  EXPECT_EQ(noted.verdict, kCleanVerdict);
  EXPECT_FALSE(noted.needs_reading);
  EXPECT_NE(noted.text.find("  Notizen.txt – keine Zeile eines Exports\n"), std::string::npos);
}

TEST(EndScreenTest, AFolderBothWalksCouldNotReadIsListedOnce) {
  RunEnd run;
  run.reports = {report(kLohn), report(kFehlzeiten)};
  for (auto& each : run.reports) each.refused = {walk_error("./Archiv")};
  {
    TempDir empty;
    testing::WorkingFolder in(empty.path());
    look_at_folder(run);
  }
  EXPECT_EQ(body(checked(run)),
            "Geschrieben: keine Lohn-Zusammenfassung, keine Fehlzeiten-Zusammenfassung.\n"
            "Übernommen: kein Lohn-Export, kein Fehlzeiten-Export.\n\n"
            "Nicht übernommen – ihre Zeilen fehlen in den Zusammenfassungen:\n"
            "  Archiv\n"
            "    nicht durchsucht: Zugriff verweigert – vielleicht in Excel geöffnet: dort\n"
            "    schließen und neu starten; sonst fehlt eine Berechtigung, oder der\n"
            "    überwachte Ordnerzugriff von Windows sperrt das Programm – die IT fragen\n\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n");
}

TEST(EndScreenTest, AScreenLongerThanTheWindowSaysItsVerdictAgainAboveThePrompt) {
  RunEnd run = completed();
  run.facts.old_summaries = {"Lohn_Zusammenfassung_1_2-2024.txt", "Lohn_Zusammenfassung_2_2-2024.txt"};
  const std::string verdict = "Bitte prüfen: 2 alte Zusammenfassungen liegen im Ordner.";
  // 13 lines and the cursor's line below them.
  Screen tall = checked(run, 14);
  EXPECT_EQ(std::count(tall.text.begin(), tall.text.end(), '\n'), 13) << tall.text;
  EXPECT_EQ(tall.text.find(verdict, 2), std::string::npos) << "said once where the window shows it all";
  Screen low = checked(run, 13);
  const std::string closing = "\nZum Schließen eine beliebige Taste drücken.\n";
  ASSERT_TRUE(tall.text.ends_with(closing));
  EXPECT_EQ(low.text, tall.text.substr(0, tall.text.size() - closing.size()) + "\n" + verdict + "\n" + closing);
}

// A heading speaks no louder than its check: "Nicht einlesen" heads the
// findings of no check that only asks, and neither verdict a note's.
TEST(EndScreenTest, EachHeadingSpeaksAtItsChecksLevel) {
  struct Case {
    Check check;
    void (*found)(FolderFacts&);
  };
  const Case cases[] = {
      {Check::ChangedRecords, [](FolderFacts& f) { f.changed_records = {{"./a-3-2024.txt", "./b-3-2024.txt", 1}}; }},
      {Check::UnderTwoClients,
       [](FolderFacts& f) { f.under_two_clients = {{"./1_03.2024_F.txt", "./2_03.2024_F.txt", {"2"}}}; }},
      {Check::TwoNames,
       [](FolderFacts& f) {
         f.two_names = {{"Lohn_Zusammenfassung_1_3-2024.txt", 1, {{"1002", {"A", "B"}}}, {"./a-3-2024.txt"}}};
       }},
      {Check::PaidAgain,
       [](FolderFacts& f) { f.paid_again = {{"Lohn_Zusammenfassung_1_3-2024.txt", 1, {2024 * 12 + 1}, {"./a.txt"}}}; }},
      {Check::RecordsTwice, [](FolderFacts& f) { f.records_twice = {{"./1_03.2024_F.txt", 1}}; }},
      {Check::Periods, [](FolderFacts& f) { f.periods = {{2024 * 12, {"./a-1-2024.txt"}}, {2024 * 12 + 1, {"./b.txt"}}}; }},
      {Check::EarlierMonths,
       [](FolderFacts& f) {
         f.earlier_months = {{"Fehlzeiten_Zusammenfassung_1_03.2024.txt", 2, {2024 * 12}, {"./1_03.2024_F.txt"}}};
       }},
      {Check::EmptyExports, [](FolderFacts& f) { f.empty = {"./Lohnexport-3-2024.txt"}; }},
      {Check::NoText, [](FolderFacts& f) { f.no_text = {"./Lohnexport-3-2024.txt"}; }},
      {Check::NotRead, [](FolderFacts& f) { f.not_read = {{"./Exporte.zip", NotRead::Archive}}; }},
      {Check::NotRead,
       [](FolderFacts& f) { f.not_read = {{"./Exporte.lnk", NotRead::Shortcut, std::nullopt, "L:\\Exporte", true}}; }},
      {Check::SecondVersions, [](FolderFacts& f) { f.second_versions = {"./Lohnexport-3-2024 (1).txt"}; }},
      {Check::SummaryCopies, [](FolderFacts& f) { f.summary_copies = {"./Import/Lohn_Zusammenfassung_1_3-2024.txt"}; }},
      {Check::ClientInName,
       [](FolderFacts& f) { f.client_in_name = {{"./29000_1_03.2024_F.txt", "29000", "1", "1_03.2024_F.txt"}}; }},
      {Check::MonthMissesToCheck,
       [](FolderFacts& f) { f.month_misses_to_check = {{"Fehlzeiten_Zusammenfassung_1_03.2024.txt", &kFehlzeiten,
                                                        2024 * 12 + 2, true, {2024 * 12 + 3}, {"./1_03.2024_F.txt"}}}; }},
      {Check::OldSummaries, [](FolderFacts& f) { f.old_summaries = {"Lohn_Zusammenfassung_1_2-2024.txt"}; }},
      {Check::ContentsUnchecked, [](FolderFacts& f) { f.contents_unchecked = true; }},
      {Check::Cancellations, [](FolderFacts& f) { f.cancellations = {{"./a-3-2024.txt", "./b-3-2024.txt", 1}}; }},
      {Check::Ignored, [](FolderFacts& f) { f.ignored = {{"./Notizen.txt", Ignored::NoExportLines}}; }},
      {Check::Ignored, [](FolderFacts& f) { f.ignored = {{"./Exporte.lnk", Ignored::ShortcutInside}}; }},
  };
  for (const Case& c : cases) {
    RunEnd run = completed();
    c.found(run.facts);
    const Level level = kChecks[static_cast<size_t>(c.check)].level;
    Screen screen = checked(run, 50);
    ASSERT_EQ(screen.level, level) << screen.text;
    EXPECT_EQ(screen.text.find(kDoNotImportVerdict), std::string::npos) << screen.text;
    if (level == Level::Clean) {
      EXPECT_EQ(screen.text.find(kCheckVerdict), std::string::npos) << screen.text;
    }
  }
}

TEST(EndScreenTest, ALongListEndsAfterFifteenNames) {
  RunEnd run = completed();
  for (int i = 10; i < 30; ++i) {
    std::string path = "./x" + std::to_string(i) + "-3-2024.txt";
    run.facts.not_taken.push_back({refused(path.c_str(), Kind::InvalidLine), &kLohn});
  }
  std::string text = checked(run).text;
  EXPECT_NE(text.find("  x24-3-2024.txt – eine Zeile ist ungültig\n  ... und 5 weitere (siehe log.txt)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("x25.txt"), std::string::npos) << text;
}

TEST(EndScreenTest, AStopSaysNotToImportNamesTheOldSummariesAndToStartAgain) {
  RunEnd run;
  run.reports = {report(kLohn, 0, 1)};
  run.reports[0].failed_summary = "Lohn_Zusammenfassung_2_3-2024.txt";
  run.reports[0].written = {"Lohn_Zusammenfassung_1_3-2024.txt"};
  run.stopped = true;
  run.stop_cause = io::IoError::from_windows(112, "There is not enough space on the disk.");
  // The failing summary's old state, and one of a group after the stop.
  run.facts.not_written_after_stop = {"Lohn_Zusammenfassung_2_3-2024.txt", "Lohn_Zusammenfassung_3_3-2024.txt"};
  Screen screen = checked(run);
  EXPECT_TRUE(screen.needs_reading);
  EXPECT_EQ(screen.text,
            "\nNicht einlesen – das Programm wurde abgebrochen.\n"
            "Die Zusammenfassung Lohn_Zusammenfassung_2_3-2024.txt konnte nicht geschrieben\n"
            "werden: der Datenträger ist voll – bitte die IT fragen.\n"
            "Die Fehlzeiten-Exporte wurden nicht bearbeitet.\n"
            "Bitte die Ursache beheben und das Programm noch einmal starten; bis dahin keine\n"
            "Zusammenfassung aus diesem Ordner einlesen.\n"
            "Vor dem Abbruch geschrieben: 1 Lohn-Zusammenfassung.\n"
            "Übernommen: kein Lohn-Export.\n\n"
            "Nicht einlesen – diese Zusammenfassungen hat das Programm diesmal nicht\n"
            "geschrieben:\n"
            "  Lohn_Zusammenfassung_2_3-2024.txt\n"
            "  Lohn_Zusammenfassung_3_3-2024.txt\n\n"
            "Einzelheiten stehen in log.txt in diesem Ordner.\n\n"
            "Zum Schließen eine beliebige Taste drücken.\n");
}

TEST(EndScreenTest, ALogThatCouldNotBeSetUpOrWrittenIsSaid) {
  RunEnd no_log;
  no_log.stopped = true;
  no_log.stop_cause = io::IoError::from_windows(5, "Access denied.");
  EXPECT_EQ(checked(no_log).text,
            "\nNicht einlesen – das Programm wurde abgebrochen.\n"
            "Das Protokoll log.txt konnte nicht angelegt werden: Zugriff verweigert –\n"
            "vielleicht in Excel geöffnet: dort schließen und neu starten; sonst fehlt eine\n"
            "Berechtigung, oder der überwachte Ordnerzugriff von Windows sperrt das Programm\n"
            "– die IT fragen.\n"
            "Es wurde nichts zusammengefasst.\n"
            "Bitte die Ursache beheben und das Programm noch einmal starten; bis dahin keine\n"
            "Zusammenfassung aus diesem Ordner einlesen.\n\n"
            "Zum Schließen eine beliebige Taste drücken.\n");
  // Only a Windows error gets a German reason by its code: errno 5 is EIO.
  no_log.stop_cause = io::IoError::from_errno(5);
  EXPECT_NE(checked(no_log).text.find("angelegt werden: Input/output error.\n"), std::string::npos)
      << compose(no_log).text;

  RunEnd lost = completed(0);
  lost.log_failure = io::IoError::from_windows(32, "Sharing violation.");
  Screen screen = checked(lost);
  EXPECT_TRUE(screen.needs_reading);
  EXPECT_TRUE(screen.text.starts_with("\nNicht einlesen – log.txt konnte nicht geschrieben werden.\n"
                                      "log.txt konnte nicht geschrieben werden: von einem anderen Programm geöffnet\n"
                                      "(oft Excel) – dort schließen und neu starten."))
      << screen.text;
  EXPECT_EQ(screen.text.find("Einzelheiten stehen in log.txt"), std::string::npos);
}

TEST(EndScreenTest, ARunThatFoundNothingSaysSoAndWaits) {
  RunEnd empty;
  empty.reports = {report(kLohn), report(kFehlzeiten)};
  empty.folder = "C:\\Users\\anna\\AppData\\Local\\Temp\\Temp1_Export.zip";
  Screen screen = checked(empty);
  EXPECT_TRUE(screen.needs_reading);
  EXPECT_EQ(screen.text,
            "\nNicht einlesen – keine Exporte gefunden.\n"
            "Durchsucht: C:\\Users\\anna\\AppData\\Local\\Temp\\Temp1_Export.zip\n"
            "In diesem Ordner und seinen Unterordnern liegt keine Datei mit den Zeilen eines\n"
            "Exports (log.txt und die Zusammenfassungen zählen nicht).\n"
            "Ist es der richtige Ordner? Liegen die Exporte noch in einer ZIP-Datei, diese\n"
            "zuerst entpacken (rechte Maustaste, „Alle extrahieren…“) und das Programm im\n"
            "entpackten Ordner starten.\n\n"
            "Zum Schließen eine beliebige Taste drücken.\n");

  // Notes beside nothing are nothing found; a folder not read, an empty
  // export or a file named like an export but for its ending is something.
  RunEnd notes = empty;
  notes.reports[0].name_refused = {"./Notizen.txt"};
  notes.reports[1].name_refused = {"./Notizen.txt"};
  notes.facts.ignored = {{"./Notizen.txt", Ignored::NoExportLines}};
  EXPECT_TRUE(compose(notes).verdict.ends_with("keine Exporte gefunden.")) << compose(notes).text;
  RunEnd unread = empty;
  unread.reports[0].refused = {walk_error("./Archiv")};
  RunEnd taken_empty = empty;
  taken_empty.reports[0].files_taken = taken_empty.reports[0].files_empty = 1;
  RunEnd misnamed = empty;
  misnamed.facts.misnamed = {{"./Lohnexport-3-2024.TXT", &kLohn, "Lohnexport-3-2024.txt"}};
  for (const RunEnd* run : {&unread, &taken_empty, &misnamed}) {
    EXPECT_EQ(compose(*run).text.find("keine Exporte gefunden"), std::string::npos) << compose(*run).text;
  }
}

TEST(EndScreenTest, ALockFileThatBlocksTheFolderIsNamedWithWhoToAsk) {
  const std::string path = "\\\\server\\Lohn\\Mandant_048274_Baeckerei_Schmidt_GmbH\\2024-03\\Korrekturlauf\\"
                           ".vanto_converter_css_egecko.lock";
  Screen screen = blocked_lock_screen(path);
  expect_lines_fit(screen.text);
  EXPECT_EQ(screen.level, Level::DoNotImport);
  EXPECT_TRUE(screen.needs_reading);
  EXPECT_EQ(screen.verdict, "Nicht einlesen – das Programm hat nicht begonnen.");
  EXPECT_TRUE(screen.text.starts_with("\n" + screen.verdict + "\n")) << screen.text;
  EXPECT_NE(screen.text.find("  \\\\server\\Lohn\\Mandant_048274_Baeckerei_Schmidt_GmbH\\2024-03\\Korrekturlauf\\\n"
                             "    .vanto_converter_css_egecko.lock\n"),
            std::string::npos)
      << screen.text;
  EXPECT_NE(screen.text.find("IT-Hinweise.txt, Abschnitt 6"), std::string::npos) << screen.text;
}

TEST(EndScreenTest, AnInternalErrorIsSaidInFixedWords) {
  std::string_view memory = internal_error_screen(InternalError::OutOfMemory);
  EXPECT_TRUE(memory.starts_with("\nNicht einlesen – das Programm wurde abgebrochen: zu wenig Arbeitsspeicher.\n"))
      << memory;
  expect_lines_fit(memory);
  expect_lines_fit(internal_error_screen(InternalError::Other));
  EXPECT_TRUE(memory.ends_with("\nZum Schließen eine beliebige Taste drücken.\n")) << memory;
  EXPECT_TRUE(internal_error_screen(InternalError::Other).starts_with("\nNicht einlesen – das Programm wurde abgebrochen"));
  // Stopped while the folder was looked at: the summaries are all there, not checked.
  for (InternalError error : {InternalError::OutOfMemory, InternalError::Other}) {
    std::string_view after_run = internal_error_screen(error, true);
    expect_lines_fit(after_run);
    EXPECT_EQ(after_run.substr(0, after_run.find('\n', 1)), internal_error_screen(error).substr(0, after_run.find('\n', 1)))
        << "the same verdict";
    EXPECT_NE(after_run.find("Die Zusammenfassungen sind geschrieben, aber nicht mehr geprüft worden."), std::string::npos);
    EXPECT_EQ(internal_error_screen(error).find("sind geschrieben"), std::string_view::npos);
  }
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
      {5, "Zugriff verweigert – vielleicht in Excel geöffnet: dort schließen und neu starten; sonst fehlt eine "
          "Berechtigung, oder der überwachte Ordnerzugriff von Windows sperrt das Programm – die IT fragen"},
      {112, "der Datenträger ist voll – bitte die IT fragen"},
      {39, "der Datenträger ist voll – bitte die IT fragen"},
      {59, "die Verbindung zum Netzlaufwerk wurde unterbrochen – Verbindung prüfen und neu starten"},
      {64, "die Verbindung zum Netzlaufwerk wurde unterbrochen – Verbindung prüfen und neu starten"},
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

TEST(EndScreenTest, LongTextsBreakAtBlanksBelowEightyColumns) {
  const std::string words = "Die Zusammenfassung Lohn_Zusammenfassung_048274_12-2024.txt konnte nicht geschrieben "
                            "werden: der Datenträger ist voll.";
  EXPECT_EQ(wrapped_lines(words),
            "Die Zusammenfassung Lohn_Zusammenfassung_048274_12-2024.txt konnte nicht\n"
            "geschrieben werden: der Datenträger ist voll.");
  // A list item's continuation is indented two more; a word longer than a line
  // breaks after a backslash, or where it must.
  const std::string item = "  " + std::string(70, 'a') + " und " + std::string(85, 'b') + " c";
  EXPECT_EQ(wrapped_lines(item),
            "  " + std::string(70, 'a') + " und\n    " + std::string(75, 'b') + "\n    " + std::string(10, 'b') + " c");
  const std::string path = "  " + std::string(40, 'a') + "\\" + std::string(30, 'b') + "\\" + std::string(20, 'c') + ".txt";
  EXPECT_EQ(wrapped_lines(path), "  " + std::string(40, 'a') + "\\" + std::string(30, 'b') + "\\\n    " +
                                     std::string(20, 'c') + ".txt");
  EXPECT_EQ(wrapped_lines("kurz\n\nauch kurz\n"), "kurz\n\nauch kurz\n");
}

TEST(EndScreenTest, TheWaitingTextSaysWhatGoesOnAndWhoHoldsTheFolder) {
  expect_lines_fit(kWaiting);
  EXPECT_NE(kWaiting.find("in einem anderen Fenster oder\nbei einer Kollegin"), std::string::npos);
  EXPECT_NE(kWaiting.find("nicht noch einmal starten"), std::string::npos);
  EXPECT_EQ(kWaiting.find("Lauf"), std::string::npos);

  io::LockHolder holder{"LOHN-03", "mmueller", "2027-01-01 10:42"};
  EXPECT_EQ(holder_text(holder, "2027-01-01"), "Seit 10:42 Uhr läuft das Programm hier auf PC LOHN-03 (Benutzer mmueller).\n");
  EXPECT_EQ(holder_text(holder, "2027-01-02"),
            "Seit 01.01.2027, 10:42 Uhr läuft das Programm hier auf PC LOHN-03 (Benutzer\nmmueller).\n");
  holder.user.clear();
  EXPECT_EQ(holder_text(holder, "2027-01-01"), "Seit 10:42 Uhr läuft das Programm hier auf PC LOHN-03.\n");
  EXPECT_EQ(io::LockHolder::from_text(io::LockHolder{"LOHN-03", "mmueller", "2027-01-01 10:42"}.text())->user,
            "mmueller");
  EXPECT_FALSE(io::LockHolder::from_text("LOHN-03\nmmu").has_value()) << "not yet written whole";
}

}  // namespace
}  // namespace converter::end_screen
