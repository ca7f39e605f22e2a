#include "end_screen.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "formats/export_facts.h"
#include "formats/kinds.h"
#include "io/path_text.h"
#include "io/windows_errors.h"
#include "util/columns.h"

namespace converter::end_screen {
namespace {

using checks::Check;
using formats::ConversionReport;
using formats::ExportKind;
using Kind = formats::FormatError::Kind;
using namespace checks;  // the facts

// One line of a list below the verdict: a file, and what to do about it.
struct Listed {
  std::string path;
  std::string reason;  // may be empty
  std::string order;   // where it goes in its list, if not by `path`: a month's in the calendar's order
};

// "00024290": a month as text that sorts in the calendar's order.
std::string calendar_order(formats::MonthIndex month) { return fmt::format("{:08}", month); }

// A summary's name with its period in the calendar's order, for the order of a
// list ("Lohn_Zusammenfassung_048274_12-2024.txt" before "..._1-2025.txt").
std::string summary_order(std::string_view name) {
  size_t split = name.rfind('_'), ending = name.rfind('.');
  if (split == std::string_view::npos || ending == std::string_view::npos || ending < split) return std::string(name);
  auto month = formats::month_of_period(name.substr(split + 1, ending - split - 1));
  if (!month) return std::string(name);
  return std::string(name.substr(0, split + 1)) + calendar_order(*month);
}

std::string io_reason(const io::IoError& error) {
  if (error.is_windows()) return windows_error_reason(error.code(), error.message());
  if (error.kind() == io::IoError::invalid_utf8().kind()) {
    return "nach dem Export verändert, etwa in Excel gespeichert – neu exportieren";
  }
  return error.message();
}

// `example`: a name of the form that no file beside has and that carries no
// client of the run (Misnamed::example_name); empty: the pattern alone.
std::string rename_to_form(const ExportKind& kind, std::string_view example) {
  if (example.empty()) return fmt::format("umbenennen nach dem Muster {}", kind.name_form);
  return fmt::format("umbenennen nach dem Muster {}, z. B. {}", kind.name_form, example);
}

// Why a kind refused an export that holds export lines.
std::string refusal_reason(const NotTaken& file) {
  const ConversionReport::Refusal& refusal = file.refusal;
  if (refusal.walk_error) return "nicht durchsucht: " + (refusal.cause ? io_reason(*refusal.cause) : "");
  if (refusal.cause) return io_reason(*refusal.cause);
  if (refusal.kind != Kind::InvalidLine) return "ungültig";
  if (file.byte_order_mark) {
    return "am Anfang steht ein unsichtbares Zeichen (eine Byte-Order-Mark) – neu exportieren, oder im Editor "
           "als „UTF-8“ speichern, nicht als „UTF-8 mit BOM“";
  }
  if (file.line_number > 0 && file.dates_in_other_form) {
    return fmt::format("Zeile {} ist ungültig: ein Datum nicht als TT.MM.JJJJ", file.line_number);
  }
  if (file.line_number > 0) return fmt::format("Zeile {} ist ungültig", file.line_number);
  return "eine Zeile ist ungültig";
}

std::string misnamed_reason(const Misnamed& file) {
  const ExportKind& kind = *file.kind;
  if (file.summary_word) {
    return fmt::format("„Zusammenfassung“ im Namen, darum nie gelesen – {}",
                       file.name_to_give.empty() ? rename_to_form(kind, file.example_name)
                                                 : fmt::format("umbenennen in {}", file.name_to_give));
  }
  if (file.invalid_line > 0) {
    return fmt::format("Zeilen eines {}-Exports, aber Zeile {} ist ungültig und der Name passt nicht – neu exportieren",
                       kind.name, file.invalid_line);
  }
  std::string name = io::path_text_lossy(std::filesystem::path(file.path).filename());
  for (const ExportKind* other : formats::EXPORT_KINDS) {
    if (other != &kind && other->name_fits(name)) {
      return fmt::format("Zeilen eines {}-Exports, aber ein Name für {} – {}", kind.name, other->name,
                         rename_to_form(kind, file.example_name));
    }
  }
  if (!file.name_to_give.empty()) return fmt::format("umbenennen in {}", file.name_to_give);
  return fmt::format("Zeilen eines {}-Exports – {}", kind.name, rename_to_form(kind, file.example_name));
}

// What the other program changed, and which it was where its traces say so.
std::string saved_again_reason(const SavedAgain& file) {
  using saved_again::Encoding;
  const saved_again::Traces& traces = file.traces;
  std::vector<std::string> changed;
  if (traces.separator == '\t') changed.emplace_back("Tabulatoren statt ^");
  if (traces.separator == ';') changed.emplace_back("Semikolons statt ^");
  if (traces.separator == ',') changed.emplace_back("Kommas statt ^");
  if (traces.encoding == Encoding::Utf16LittleEndian || traces.encoding == Encoding::Utf16BigEndian) {
    changed.emplace_back("Codierung „Unicode“");
  } else if (traces.encoding == Encoding::Windows1252) {
    changed.emplace_back("Codierung „ANSI“");
  } else if (traces.byte_order_mark) {
    changed.emplace_back("Codierung „UTF-8 mit BOM“");
  }
  if (traces.cr_alone) changed.emplace_back("Zeilenenden nur CR");
  if (traces.short_year_line > 0) {
    changed.push_back(fmt::format("in Zeile {} das Datum als TT.MM.JJ statt TT.MM.JJJJ", traces.short_year_line));
  }
  std::string by;
  switch (saved_again::saved_by(traces)) {
    case saved_again::Program::Excel: by = ", wohl mit Excel"; break;
    case saved_again::Program::Editor: by = ", wohl mit dem Editor"; break;
    case saved_again::Program::Unknown: break;
  }
  std::string list;
  for (size_t i = 0; i < changed.size(); ++i) list += (i > 0 ? ", " : "") + changed[i];
  return fmt::format("Zeilen eines {}-Exports, mit einem anderen Programm gespeichert{}{} – neu exportieren",
                     file.kind->name, by, list.empty() ? "" : " (" + list + ")");
}

// "a", "a und b", "a, b und c"
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    out += (i == 0 ? "" : i + 1 == parts.size() ? " und " : ", ") + parts[i];
  }
  return out;
}

// At most three, then "und weitere".
std::string some_of(const std::vector<std::string>& parts, std::string_view more) {
  if (parts.size() <= 3) return joined(parts);
  return fmt::format("{}, {}, {} und weitere {}", parts[0], parts[1], parts[2], more);
}

std::string months_text(const std::vector<formats::MonthIndex>& months) {
  std::vector<std::string> texts;
  for (formats::MonthIndex month : months) texts.push_back(formats::month_text(month));
  return some_of(texts, "Monate");
}

std::vector<std::string> display_paths(const std::vector<PathText>& paths) {
  std::vector<std::string> out;
  for (const PathText& path : paths) out.push_back(display_path(path));
  return out;
}

// The findings of each check, as the table below names them.

std::vector<Listed> when(bool found) { return found ? std::vector<Listed>{{}} : std::vector<Listed>{}; }

std::vector<Listed> run_stopped(const RunEnd& run) { return when(run.stopped); }
std::vector<Listed> log_not_written(const RunEnd& run) { return when(run.log_failure.has_value()); }
std::vector<Listed> contents_unchecked(const RunEnd& run) { return when(run.facts.contents_unchecked); }

std::vector<Listed> not_taken(const RunEnd& run) {
  std::vector<Listed> out;
  for (const NotTaken& file : run.facts.not_taken) out.push_back({display_path(file.refusal.path), refusal_reason(file)});
  return out;
}

std::vector<Listed> misnamed(const RunEnd& run) {
  std::vector<Listed> out;
  for (const Misnamed& file : run.facts.misnamed) out.push_back({display_path(file.path), misnamed_reason(file)});
  return out;
}

std::vector<Listed> saved_again_files(const RunEnd& run) {
  std::vector<Listed> out;
  for (const SavedAgain& file : run.facts.saved_again) {
    out.push_back({display_path(file.path), saved_again_reason(file)});
  }
  return out;
}

std::vector<Listed> unfinished_downloads(const RunEnd& run) {
  std::vector<Listed> out;
  for (const Download& file : run.facts.downloads) {
    out.push_back({display_path(file.path), fmt::format("Zeilen eines {}-Exports", file.kind->name)});
  }
  return out;
}

std::vector<Listed> under_two_clients(const RunEnd& run) {
  std::vector<Listed> out;
  for (const UnderTwoClients& pair : run.facts.under_two_clients) {
    bool one = pair.not_paying.size() == 1;
    std::string a = display_path(pair.first), b = display_path(pair.second);
    if (b < a) std::swap(a, b);  // by name, as the list is
    out.push_back({fmt::format("{} und {}", a, b),
                   fmt::format("mit Mitarbeitern, denen {} keinen Lohn {}", joined(pair.not_paying),
                               one ? "zahlt" : "zahlen")});
  }
  return out;
}

std::vector<Listed> pairs(const std::vector<SharedLines>& found, std::string_view one, std::string_view many) {
  std::vector<Listed> out;
  for (const SharedLines& pair : found) {
    std::string a = display_path(pair.first), b = display_path(pair.second);
    if (b < a) std::swap(a, b);  // by name, as the list is
    out.push_back({fmt::format("{} und {}", a, b), fmt::format("{} {}", pair.count, pair.count == 1 ? one : many)});
  }
  return out;
}

std::vector<Listed> shared_lines(const RunEnd& run) {
  return pairs(run.facts.shared_lines, "gleiche Zeile", "gleiche Zeilen");
}

std::vector<Listed> changed_records(const RunEnd& run) {
  return pairs(run.facts.changed_records, "Eintrag mit anderen Werten", "Einträge mit anderen Werten");
}

std::vector<Listed> month_misses(const std::vector<MonthMiss>& misses) {
  std::vector<Listed> out;
  for (const MonthMiss& miss : misses) {
    std::string month = formats::month_text(miss.month);
    std::string what = miss.none_in_month
                           ? fmt::format("keine Zeile für {}, nur für {}", month, months_text(miss.months))
                           : fmt::format("Zeilen für {}, nach {}", months_text(miss.months), month);
    out.push_back({miss.summary, fmt::format("{} (aus {})", what, some_of(display_paths(miss.exports), "Exporten")),
                   summary_order(miss.summary)});
  }
  return out;
}
std::vector<Listed> month_misses(const RunEnd& run) { return month_misses(run.facts.month_misses); }
std::vector<Listed> month_misses_to_check(const RunEnd& run) { return month_misses(run.facts.month_misses_to_check); }

std::vector<Listed> periods(const RunEnd& run) {
  std::vector<Listed> out;
  for (const PeriodExports& period : run.facts.periods) {
    out.push_back({formats::month_text(period.month), some_of(display_paths(period.exports), "Exporte"),
                   calendar_order(period.month)});
  }
  return out;
}


std::vector<Listed> not_read(const RunEnd& run) {
  std::vector<Listed> out;
  for (const NotRead& file : run.facts.not_read) {
    std::string reason;
    switch (file.what) {
      case NotRead::Archive: reason = "ein Archiv: erst entpacken"; break;
      case NotRead::Mail: reason = "eine gespeicherte E-Mail: Exporte im Anhang erst speichern"; break;
      case NotRead::Shortcut:
        reason = file.target.empty() ? "eine Verknüpfung: die Exporte selbst in diesen Ordner legen"
                                     : fmt::format("eine Verknüpfung auf {}{}: die Exporte selbst in diesen Ordner legen",
                                                   file.target_folder ? "den Ordner " : "", file.target);
        break;
      case NotRead::Link: reason = "ein Verweis auf einen anderen Ort: die Exporte selbst in diesen Ordner legen"; break;
      case NotRead::Unreadable: reason = file.cause ? io_reason(*file.cause) : ""; break;
      case NotRead::OnlineOnly:
        reason = "nur online gespeichert (OneDrive), nicht heruntergeladen: im Explorer mit der rechten Maustaste "
                 "„Immer auf diesem Gerät beibehalten“ wählen, warten, bis die Datei geladen ist, und neu starten";
        break;
      case NotRead::Workbook: reason = "eine Excel-Mappe: ist darin ein Export, ihn neu exportieren"; break;
    }
    out.push_back({display_path(file.path), std::move(reason)});
  }
  return out;
}

// "2 Einträge für 01.2024 und 02.2024 (aus a.txt)"
std::vector<Listed> earlier_lines(const std::vector<EarlierLines>& found) {
  std::vector<Listed> out;
  for (const EarlierLines& lines : found) {
    out.push_back({lines.summary,
                   fmt::format("{} {} für {} (aus {})", lines.count, lines.count == 1 ? "Eintrag" : "Einträge",
                               months_text(lines.months), some_of(display_paths(lines.exports), "Exporten")),
                   summary_order(lines.summary)});
  }
  return out;
}
std::vector<Listed> paid_again(const RunEnd& run) { return earlier_lines(run.facts.paid_again); }
std::vector<Listed> earlier_months(const RunEnd& run) { return earlier_lines(run.facts.earlier_months); }

std::vector<Listed> two_names(const RunEnd& run) {
  std::vector<Listed> out;
  for (const TwoNames& found : run.facts.two_names) {
    std::vector<std::string> persons;
    for (const TwoNames::Person& person : found.persons) {
      std::vector<std::string> names;
      for (const std::string& name : person.names) names.push_back("„" + name + "“");
      persons.push_back(fmt::format("Personalnummer {}: {}", person.number, joined(names)));
    }
    if (persons.empty()) persons.push_back(fmt::format("{} Personalnummern", found.count));
    std::string more = found.count > found.persons.size() && !found.persons.empty()
                           ? fmt::format(" und {} weitere", found.count - found.persons.size())
                           : "";
    out.push_back({found.summary,
                   fmt::format("{}{} (aus {})", joined(persons), more, some_of(display_paths(found.exports), "Exporten")),
                   summary_order(found.summary)});
  }
  return out;
}

std::vector<Listed> records_twice(const RunEnd& run) {
  std::vector<Listed> out;
  for (const RecordsTwice& file : run.facts.records_twice) {
    out.push_back({display_path(file.path), fmt::format("{} {} zweimal", file.count, file.count == 1 ? "Eintrag" : "Einträge")});
  }
  return out;
}

// Files named alone, their heading says why.
std::vector<Listed> files_alone(const std::vector<PathText>& paths) {
  std::vector<Listed> out;
  for (const PathText& path : paths) out.push_back({display_path(path), ""});
  return out;
}
std::vector<Listed> empty_exports(const RunEnd& run) { return files_alone(run.facts.empty); }
std::vector<Listed> no_text(const RunEnd& run) { return files_alone(run.facts.no_text); }
std::vector<Listed> second_versions(const RunEnd& run) { return files_alone(run.facts.second_versions); }
std::vector<Listed> summary_copies(const RunEnd& run) { return files_alone(run.facts.summary_copies); }

std::vector<Listed> client_in_name(const RunEnd& run) {
  std::vector<Listed> out;
  for (const ClientInName& file : run.facts.client_in_name) {
    std::string reason = fmt::format("zusammengefasst unter {}; zu {} gibt es eine Zusammenfassung", file.client, file.other);
    if (!file.name_to_give.empty()) reason += fmt::format(" – dann umbenennen in {}", file.name_to_give);
    out.push_back({display_path(file.path), std::move(reason)});
  }
  return out;
}

std::vector<Listed> cancellations(const RunEnd& run) {
  std::vector<Listed> out;
  for (const SharedLines& pair : run.facts.cancellations) {
    out.push_back({display_path(pair.second), fmt::format("{} {} aus {} storniert", pair.count,
                                                          pair.count == 1 ? "Eintrag" : "Einträge", display_path(pair.first))});
  }
  return out;
}


std::vector<Listed> summary_names(const std::vector<std::string>& names) {
  std::vector<Listed> out;
  for (const std::string& name : names) out.push_back({name, "", summary_order(name)});
  return out;
}
std::vector<Listed> not_written_after_stop(const RunEnd& run) { return summary_names(run.facts.not_written_after_stop); }
std::vector<Listed> old_summaries(const RunEnd& run) { return summary_names(run.facts.old_summaries); }

std::vector<Listed> ignored(const RunEnd& run) {
  std::vector<Listed> out;
  for (const Ignored& file : run.facts.ignored) {
    std::string reason;
    switch (file.why) {
      case Ignored::NoExportLines: reason = "keine Zeile eines Exports"; break;
      case Ignored::CopyOf: reason = "eine Kopie von " + display_path(file.of); break;
      case Ignored::EndingCopyOf: reason = "neben " + display_path(file.of); break;
      case Ignored::MacMetadata: reason = "Angaben, die ein Mac zu einer Datei schreibt"; break;
      case Ignored::OfficeOwner: reason = "von Office angelegt, solange eine Datei geöffnet ist"; break;
      case Ignored::QuotesLines: reason = "Text mit Zeilen, die in den Zusammenfassungen stehen"; break;
      case Ignored::ShortcutInside: reason = "eine Verknüpfung in diesen Ordner, dort schon gelesen"; break;
    }
    out.push_back({display_path(file.path), std::move(reason)});
  }
  return out;
}

// What the screen says of a check (check_table.h): the verdict's reason, the
// heading above its findings and each finding's line.
struct Words {
  Check check;
  std::string_view one;      // the verdict's reason for one finding; empty: none of its own
  std::string_view many;     // for several, "{}" their number
  std::string_view heading;  // above the findings; empty: the body says it in its own words
  bool in_log;               // log.txt names them too: a list cut short refers to it
  std::vector<Listed> (*list)(const RunEnd&);  // as many as the check found
};

constexpr Words kWords[] = {
    {Check::RunStopped, "das Programm wurde abgebrochen", "", "", false, run_stopped},
    {Check::LogNotWritten, "log.txt konnte nicht geschrieben werden", "", "", false, log_not_written},
    {Check::NotTaken, "ein Export fehlt", "{} Exporte fehlen",
     "Nicht übernommen – ihre Zeilen fehlen in den Zusammenfassungen:", true, not_taken},
    {Check::Misnamed, "ein Export hat einen falschen Namen", "{} Exporte haben einen falschen Namen",
     "Falscher Name – ihre Zeilen fehlen in den Zusammenfassungen; umbenennen und neu starten:", false, misnamed},
    {Check::SavedAgain, "ein Export wurde mit einem anderen Programm gespeichert",
     "{} Exporte wurden mit einem anderen Programm gespeichert",
     "Mit einem anderen Programm gespeichert – ihre Zeilen fehlen in den Zusammenfassungen; neu exportieren, nicht "
     "in Excel oder im Editor speichern, und neu starten:",
     false, saved_again_files},
    {Check::UnfinishedDownloads, "ein Download ist nicht fertig", "{} Downloads sind nicht fertig",
     "Nicht fertig heruntergeladen – ihre Zeilen fehlen in den Zusammenfassungen; den Download abwarten oder neu "
     "herunterladen und neu starten:",
     false, unfinished_downloads},
    {Check::SharedLines, "doppelte Zeilen", "",
     "Doppelt – gleiche Zeilen in zwei Exporten, sie stehen zweimal in den Zusammenfassungen; den überzähligen Export "
     "aus dem Ordner nehmen und neu starten:",
     false, shared_lines},
    {Check::MonthMisses, "Zeilen eines anderen Monats", "",
     "Anderer Monat – Zeilen eines späteren Monats, oder keine des Monats der Zusammenfassung; den richtigen Monat "
     "exportieren oder die Datei umbenennen und neu starten:",
     false, month_misses},
    {Check::ChangedRecords, "ein Eintrag mit anderen Werten", "{} Einträge mit anderen Werten",
     "Geändert? – derselbe Eintrag mit anderen Werten in zwei Exporten: ist einer die Korrektur des anderen, den alten "
     "aus dem Ordner nehmen und neu starten; sonst ist es richtig so:",
     false, changed_records},
    {Check::UnderTwoClients, "ein Export unter zwei Mandantennummern", "{} Exporte unter zwei Mandantennummern",
     "Zwei Mandanten? – dieselben Zeilen unter zwei Mandantennummern, aber nur einer der beiden zahlt diesen "
     "Mitarbeitern Lohn: gehört der Export nur zu ihm? Dann ihn beim anderen aus dem Ordner nehmen und neu starten:",
     false, under_two_clients},
    {Check::TwoNames, "eine Personalnummer mit zwei Namen", "{} Personalnummern mit zwei Namen",
     "Zwei Firmen? – eine Personalnummer mit zwei Namen in einer Zusammenfassung: stehen zwei Firmen unter einer "
     "Mandantennummer? Dann jede Firma unter ihrer eigenen Mandantennummer exportieren und neu starten; hat nur "
     "jemand den Namen geändert, ist es richtig so:",
     false, two_names},
    {Check::PaidAgain, "ein Betrag eines früheren Monats noch einmal", "{} Beträge früherer Monate noch einmal",
     "Doppelt bezahlt? – für einen früheren Monat noch einmal derselbe Betrag wie für den Monat selbst (dieselbe "
     "Person, Lohnart und Summe), eine Rückrechnung brächte nur den Unterschied: ist der frühere Monat schon "
     "abgerechnet, nur den Monat exportieren und neu starten:",
     false, paid_again},
    {Check::RecordsTwice, "ein Eintrag zweimal", "{} Einträge zweimal",
     "Zweimal – derselbe Eintrag (dieselbe Person, Art und Tage) zweimal in einem Export, seine Tage zählen doppelt: "
     "neu exportieren und neu starten; sind es wirklich zwei, ist es richtig so:",
     false, records_twice},
    {Check::Periods, "mehrere Monate im Ordner", "",
     "Mehrere Monate – liegt ein Export eines anderen Monats noch im Ordner, vielleicht schon eingelesen? Dann ihn aus "
     "dem Ordner nehmen und neu starten:",
     false, periods},
    {Check::EarlierMonths, "Einträge früherer Monate", "",
     "Frühere Monate – neben denen des Monats Einträge früherer Monate, wie wenn mehrere Monate exportiert wurden: "
     "schon im Vormonat eingelesen? Dann nur den Monat exportieren und neu starten; sind sie nachgereicht, ist es "
     "richtig so:",
     false, earlier_months},
    {Check::EmptyExports, "ein Export ist leer", "{} Exporte sind leer",
     "Leer – ohne eine Zeile: fehlen hier Löhne? Dann neu exportieren und neu starten:", false, empty_exports},
    {Check::NoText, "ein Export enthält keinen Text", "{} Exporte enthalten keinen Text",
     "Beschädigt? – der Name eines Exports, aber kein Text darin (nur Nullen oder andere Daten, etwa von einer "
     "abgebrochenen Kopie): neu exportieren oder kopieren und neu starten:",
     false, no_text},
    {Check::NotRead, "eine Datei wurde nicht gelesen", "{} Dateien wurden nicht gelesen",
     "Nicht gelesen – darin können Exporte stecken; dann diese als .txt in den Ordner legen und neu starten:", false,
     not_read},
    {Check::SecondVersions, "eine Datei gleicht einem Export", "{} Dateien gleichen einem Export",
     "Zweite Fassung? – alle Zeilen stehen schon in den Zusammenfassungen, die Datei ist aber keine Kopie eines "
     "Exports: eine korrigierte Fassung neben der ersten? Dann nur die richtige im Ordner lassen und neu starten:",
     false, second_versions},
    {Check::SummaryCopies, "eine veraltete Kopie einer Zusammenfassung", "{} veraltete Kopien von Zusammenfassungen",
     "Veraltete Kopie – eine Datei mit dem Namen einer Zusammenfassung dieses Laufs, aber mit anderem Inhalt: liest "
     "das Lohnprogramm sie von dort ein? Dann diese löschen oder durch die neue ersetzen:",
     false, summary_copies},
    {Check::ClientInName, "eine Mandantennummer ist unklar", "{} Mandantennummern sind unklar",
     "Mandantennummer? – der Name beginnt mit einer Nummer, zu der es sonst keine Zusammenfassung gibt, und nennt "
     "eine, zu der es eine gibt: ist das die Mandantennummer?",
     false, client_in_name},
    {Check::MonthMissesToCheck, "Einträge eines anderen Monats", "",
     "Anderer Monat – Einträge nach dem Monat der Zusammenfassung, oder keiner in ihm: ist es der richtige Export?",
     false, month_misses_to_check},
    {Check::NotWrittenAfterStop, "", "", "Nicht einlesen – diese Zusammenfassungen hat das Programm diesmal nicht geschrieben:",
     false, not_written_after_stop},
    {Check::OldSummaries, "eine alte Zusammenfassung liegt im Ordner", "{} alte Zusammenfassungen liegen im Ordner",
     "Alte Zusammenfassungen – zu ihnen lag diesmal kein Export vor: schon eingelesen? Dann aus dem Ordner "
     "nehmen:",
     false, old_summaries},
    {Check::ContentsUnchecked, "doppelte Zeilen und Monate nicht geprüft", "", "", false, contents_unchecked},
    {Check::Cancellations, "", "", "Storniert und neu gebucht – eine Korrektur, richtig so:", false, cancellations},
    {Check::Ignored, "", "", "Nicht beachtet – keine Exporte:", false, ignored},
};

constexpr bool words_for_every_check() {
  if (std::size(kWords) != checks::kCheckCount) return false;
  for (size_t i = 0; i < std::size(kWords); ++i) {
    if (static_cast<size_t>(kWords[i].check) != i) return false;
  }
  return true;
}
static_assert(words_for_every_check(), "words for every check, in the order of the table");

// What each check found, in the table's order, each list by name as Explorer
// lists them rather than in the order the folders were read (months and
// summaries by their periods in the calendar's order).
std::vector<std::vector<Listed>> findings(const RunEnd& run) {
  std::vector<std::vector<Listed>> found;
  for (const Words& words : kWords) {
    found.push_back(words.list(run));
    std::stable_sort(found.back().begin(), found.back().end(), [](const Listed& a, const Listed& b) {
      return (a.order.empty() ? a.path : a.order) < (b.order.empty() ? b.path : b.order);
    });
  }
  return found;
}

// "keine Lohn-Zusammenfassung", "1 Lohn-Zusammenfassung", "2 Lohn-Zusammenfassungen"
std::string summaries(size_t count, std::string_view kind) {
  if (count == 0) return fmt::format("keine {}-Zusammenfassung", kind);
  return fmt::format("{} {}-Zusammenfassung{}", count, kind, count == 1 ? "" : "en");
}

// "kein Lohn-Export", "1 Lohn-Export", "2 Lohn-Exporte (davon 1 leer)"
std::string exports(const ConversionReport& report) {
  std::string_view kind = report.kind->name;
  size_t count = report.files_taken;
  if (count == 0) return fmt::format("kein {}-Export", kind);
  std::string text = fmt::format("{} {}-Export{}", count, kind, count == 1 ? "" : "e");
  if (report.files_empty == count) return text + (count == 1 ? " (leer)" : " (alle leer)");
  if (report.files_empty > 0) text += fmt::format(" (davon {} leer)", report.files_empty);
  return text;
}

// The columns a console needs for a UTF-8 text, and the longest start of one
// that fits some (wide characters two, marks none, never a letter without its mark).
using util::columns;
using util::prefix_of_columns;

constexpr size_t kWidth = 79;  // columns a line may take in a console 80 wide

// Text as lines of fewer than 80 columns broken at blanks, the first begun by
// `first`, the others by `rest`. A word longer than a line (a path) is broken
// after a backslash, or where it must if none fits, so that the console cuts
// no name of its own accord.
std::string wrapped(std::string_view text, std::string_view first, std::string_view rest) {
  std::string out, line(first);
  bool line_empty = true;
  auto next_line = [&] {
    out += line + "\n";
    line = std::string(rest);
    line_empty = true;
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t blank = text.find(' ', start);
    std::string_view word = text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    if (!line_empty && columns(line) + 1 + columns(word) > kWidth) next_line();
    while (columns(line) + (line_empty ? 0 : 1) + columns(word) > kWidth) {
      size_t room = kWidth - std::min(kWidth, columns(line) + (line_empty ? 0 : 1));
      size_t fits = prefix_of_columns(word, room);
      size_t cut = word.substr(0, fits).rfind('\\');
      cut = cut == std::string_view::npos || cut == 0 ? fits : cut + 1;
      if (cut == 0) {  // not even a character fits after the indent
        next_line();
        break;
      }
      line += (line_empty ? "" : " ") + std::string(word.substr(0, cut));
      word.remove_prefix(cut);
      next_line();
    }
    line += (line_empty ? "" : " ") + std::string(word);
    line_empty = false;
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return out + line;
}

std::string wrapped(std::string_view text) { return wrapped(text, "    ", "    "); }

void append_list(std::string& out, std::string_view heading, const std::vector<Listed>& items, bool log_written) {
  if (items.empty() || heading.empty()) return;
  out += fmt::format("\n{}\n", heading);
  for (size_t i = 0; i < items.size() && i < kMaxListed; ++i) {
    std::string line = "  " + items[i].path + (items[i].reason.empty() ? "" : " – " + items[i].reason);
    // A line too long for a console 80 columns wide gives its reason lines of its own.
    if (columns(line) >= 80 && !items[i].reason.empty()) {
      line = wrapped(items[i].path, "  ", "    ") + "\n" + wrapped(items[i].reason);
    }
    out += line + "\n";
  }
  if (items.size() > kMaxListed) {
    out += fmt::format("  ... und {} weitere{}\n", items.size() - kMaxListed, log_written ? " (siehe log.txt)" : "");
  }
}

std::string cause_text(const std::optional<io::IoError>& cause) {
  return cause ? ": " + io_reason(*cause) : "";
}

}  // namespace

std::string display_path(const PathText& path) {
  std::string text = io::path_text_lossy(std::filesystem::path(path));
  if (text == ".") return "(dieser Ordner)";
  if (text.starts_with("./") || text.starts_with(".\\")) text.erase(0, 2);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

std::string windows_error_reason(int code, std::string_view system_text) {
  namespace e = io::windows_error;
  // Kept on the device, files are fetched by OneDrive: only while it runs.
  constexpr std::string_view kKeepOnDevice =
      "im Explorer mit der rechten Maustaste „Immer auf diesem Gerät beibehalten“ wählen, warten, bis die Dateien "
      "geladen sind, und neu starten";
  switch (code) {
    case e::kSharingViolation:
    case e::kLockViolation:
      return "von einem anderen Programm geöffnet (oft Excel) – dort schließen und neu starten";
    case e::kAccessDenied:
      return "Zugriff verweigert – vielleicht in Excel geöffnet: dort schließen und neu starten; sonst fehlt eine "
             "Berechtigung, oder der überwachte Ordnerzugriff von Windows sperrt das Programm – die IT fragen";
    case e::kHandleDiskFull:
    case e::kDiskFull:
      return "der Datenträger ist voll – bitte die IT fragen";
    case e::kUnexpectedNetworkError:
    case e::kNetworkNameDeleted:
      return "die Verbindung zum Netzlaufwerk wurde unterbrochen – Verbindung prüfen und neu starten";
    case e::kCloudFileProviderNotRunning:
    case e::kCloudFileProviderTerminated:
      return "die Datei liegt nur in der Cloud, und OneDrive läuft nicht – OneDrive starten und neu starten";
    case e::kCloudFileNetworkUnavailable:
      return "die Datei liegt nur in der Cloud, und es besteht keine Netzwerkverbindung – verbinden und neu "
             "starten, oder künftig vorher im Explorer „Immer auf diesem Gerät beibehalten“ wählen";
  }
  if (e::is_cloud_file_error(code)) {
    return fmt::format("die Datei liegt nur in der Cloud und konnte nicht geladen werden – {}", kKeepOnDevice);
  }
  return fmt::format("{} (Fehler {})", system_text, code);
}

std::string wrapped_lines(std::string_view text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (columns(line) <= kWidth) {
      out += line;
    } else {
      // Blanks that begin a line begin its other lines too; a list item's by two more.
      size_t lead = line.find_first_not_of(' ');
      if (lead == std::string_view::npos) lead = 0;
      std::string first(lead, ' ');
      out += wrapped(line.substr(lead), first, first + (lead > 0 ? "  " : ""));
    }
    if (end == std::string_view::npos) break;
    out += "\n";
    start = end + 1;
  }
  return out;
}

std::string holder_text(const io::LockHolder& holder, std::string_view today) {
  std::string_view started = holder.started;
  std::string since(started);
  if (started.size() == 16 && started[10] == ' ') {
    std::string_view date = started.substr(0, 10), time = started.substr(11);
    since = date == today ? fmt::format("{} Uhr", time)
                          : fmt::format("{}.{}.{}, {} Uhr", date.substr(8, 2), date.substr(5, 2), date.substr(0, 4), time);
  }
  std::string text = fmt::format("Seit {} läuft das Programm hier auf PC {}", since, holder.computer);
  if (!holder.user.empty()) text += fmt::format(" (Benutzer {})", holder.user);
  return wrapped_lines(text + ".") + "\n";
}

namespace {

// The old summaries are named: an import could take them for this month's.
std::string nothing_found_text(const RunEnd& run) {
  const std::vector<std::string>& old = run.facts.old_summaries;
  std::string out = fmt::format("\n{}keine Exporte gefunden{}.\n", kDoNotImportVerdict,
                                old.empty() ? "" : ", nur alte Zusammenfassungen");
  if (!run.folder.empty()) out += fmt::format("Durchsucht: {}\n", run.folder);
  out += "In diesem Ordner und seinen Unterordnern liegt keine Datei mit den Zeilen eines "
         "Exports (log.txt und die Zusammenfassungen zählen nicht).\n";
  std::vector<Listed> summaries = old_summaries(run);
  std::stable_sort(summaries.begin(), summaries.end(), [](const Listed& a, const Listed& b) { return a.order < b.order; });
  append_list(out, "Alte Zusammenfassungen – nicht von diesem Lauf; nicht einlesen, wenn sie schon eingelesen sind:",
              summaries, true);
  out += std::string(old.empty() ? "" : "\n") +
         "Ist es der richtige Ordner? Liegen die Exporte noch in einer ZIP-Datei, diese "
         "zuerst entpacken (rechte Maustaste, „Alle extrahieren…“) und das Programm im "
         "entpackten Ordner starten.\n";
  return out;
}

// The first line: whether to import, and why not, from the checks that found
// something at the verdict's level; one line, with "u. a." for reasons that do not fit.
std::string verdict_line(const checks::Verdict& verdict) {
  if (verdict.level == Level::Clean) return std::string(kCleanVerdict);
  std::vector<std::string> reasons;
  for (const checks::CheckRow& row : checks::kChecks) {
    const Words& words = kWords[static_cast<size_t>(row.check)];
    size_t count = verdict.found[static_cast<size_t>(row.check)];
    if (count == 0 || row.level != verdict.level || words.one.empty()) continue;
    reasons.push_back(count == 1 || words.many.empty() ? std::string(words.one)
                                                       : fmt::format(fmt::runtime(words.many), count));
  }
  std::string_view lead = verdict.level == Level::DoNotImport ? kDoNotImportVerdict : kCheckVerdict;
  std::string all = fmt::format("{}{}.", lead, joined(reasons));
  if (columns(all) <= kWidth || reasons.size() == 1) return all;
  for (size_t count = reasons.size() - 1; count > 1; --count) {
    std::string text(lead);
    for (size_t i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + reasons[i];
    if (columns(text + " u. a.") <= kWidth) return text + " u. a.";
  }
  return fmt::format("{}{} u. a.", lead, reasons.front());
}

// What the screen says below its verdict: what went wrong with the run itself,
// the counts, then each check's findings.
std::string body(const RunEnd& run, const std::vector<std::vector<Listed>>& found) {
  bool log_written = !run.log_failure;
  std::string out;
  if (run.log_failure) {
    out += fmt::format("log.txt konnte nicht geschrieben werden{}. Die Datei log.txt in diesem Ordner zeigt nicht "
                       "oder nicht ganz, was eben geschah.\n",
                       cause_text(run.log_failure));
  }
  const ConversionReport* failed = nullptr;
  for (const ConversionReport& report : run.reports) {
    if (report.failed_summary) failed = &report;
  }
  if (run.stopped) {
    if (failed) {
      out += fmt::format("Die Zusammenfassung {} konnte nicht geschrieben werden{}.\n", *failed->failed_summary,
                         cause_text(run.stop_cause));
    } else if (run.reports.empty()) {
      out += fmt::format("Das Protokoll log.txt konnte nicht angelegt werden{}.\nEs wurde nichts zusammengefasst.\n",
                         cause_text(run.stop_cause));
    } else {
      out += fmt::format("Die Zusammenfassungen konnten nicht sicher gespeichert werden{}.\n",
                         cause_text(run.stop_cause));
    }
    for (const ExportKind* kind : formats::EXPORT_KINDS) {
      bool converted = std::any_of(run.reports.begin(), run.reports.end(),
                                   [&](const ConversionReport& report) { return report.kind == kind; });
      if (!run.reports.empty() && !converted) out += fmt::format("Die {}-Exporte wurden nicht bearbeitet.\n", kind->name);
    }
    out += "Bitte die Ursache beheben und das Programm noch einmal starten; bis dahin keine Zusammenfassung aus "
           "diesem Ordner einlesen.\n";
  }
  if (!run.reports.empty()) {
    out += run.stopped ? "Vor dem Abbruch geschrieben: " : "Geschrieben: ";
    for (size_t i = 0; i < run.reports.size(); ++i) {
      out += (i > 0 ? ", " : "") + summaries(run.reports[i].summaries_written, run.reports[i].kind->name);
    }
    out += ".\nÜbernommen: ";
    for (size_t i = 0; i < run.reports.size(); ++i) out += (i > 0 ? ", " : "") + exports(run.reports[i]);
    out += ".\n";
  }
  for (size_t i = 0; i < found.size(); ++i) append_list(out, kWords[i].heading, found[i], kWords[i].in_log && log_written);
  if (log_written && !run.reports.empty()) out += "\nEinzelheiten stehen in log.txt in diesem Ordner.\n";
  return out;
}

size_t line_count(std::string_view text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

std::string_view internal_error_screen(InternalError error, bool summaries_written) {
  constexpr std::string_view kOutOfMemoryAfterRun =
      "\nNicht einlesen – das Programm wurde abgebrochen: zu wenig Arbeitsspeicher.\n"
      "Die Zusammenfassungen sind geschrieben, aber nicht mehr geprüft worden.\n"
      "Andere Programme schließen und neu starten; hilft das nicht, die IT fragen\n"
      "(siehe log.txt).\n"
      "\nZum Schließen eine beliebige Taste drücken.\n";
  constexpr std::string_view kOtherAfterRun =
      "\nNicht einlesen – das Programm wurde abgebrochen: ein interner Fehler.\n"
      "Die Zusammenfassungen sind geschrieben, aber nicht mehr geprüft worden.\n"
      "Bitte der IT melden (die Ursache steht am Ende von log.txt).\n"
      "\nZum Schließen eine beliebige Taste drücken.\n";
  if (summaries_written) return error == InternalError::OutOfMemory ? kOutOfMemoryAfterRun : kOtherAfterRun;
  constexpr std::string_view kOutOfMemory =
      "\nNicht einlesen – das Programm wurde abgebrochen: zu wenig Arbeitsspeicher.\n"
      "Es wurden nicht alle Zusammenfassungen geschrieben. Andere Programme schließen\n"
      "und neu starten; hilft das nicht, die IT fragen (siehe log.txt).\n"
      "\nZum Schließen eine beliebige Taste drücken.\n";
  constexpr std::string_view kOther =
      "\nNicht einlesen – das Programm wurde abgebrochen: ein interner Fehler.\n"
      "Es wurden nicht alle Zusammenfassungen geschrieben. Bitte der IT melden\n"
      "(die Ursache steht am Ende von log.txt).\n"
      "\nZum Schließen eine beliebige Taste drücken.\n";
  return error == InternalError::OutOfMemory ? kOutOfMemory : kOther;
}

Screen blocked_lock_screen(std::string_view path) {
  std::string verdict = fmt::format("{}das Programm hat nicht begonnen.", kDoNotImportVerdict);
  std::string text = wrapped_lines(fmt::format(
      "\n{}\nIn diesem Ordner liegt eine Sperrdatei, die Sie nicht öffnen dürfen und die keinen laufenden Lauf "
      "nennt:\n  {}\nSie ist wohl von einem früheren Lauf übrig (etwa nach einem Ausfall des Dateiservers oder "
      "einer Wiederherstellung). Bitte die IT fragen: Sie kann die Datei entfernen (IT-Hinweise.txt, Abschnitt "
      "6).\n",
      verdict, path));
  text += "\nZum Schließen eine beliebige Taste drücken.\n";
  return {std::move(text), true, Level::DoNotImport, std::move(verdict)};
}

Screen compose(const RunEnd& run, size_t window_rows) {
  std::string first, text;
  const checks::Verdict verdict = checks::verdict(run);
  const Level level = verdict.level;
  if (verdict.nothing_found) {
    text = nothing_found_text(run);
    first = text.substr(1, text.find('\n', 1) - 1);
  } else {
    first = verdict_line(verdict);
    text = "\n" + first + "\n" + body(run, findings(run));
  }
  text = wrapped_lines(text);
  bool needs_reading = level != Level::Clean;
  const std::string_view closing =
      needs_reading ? "\nZum Schließen eine beliebige Taste drücken.\n" : "\nDieses Fenster schließt sich in 5 Sekunden.\n";
  // The window shows the screen's end and the cursor's line below it: a verdict
  // scrolled away is said again.
  if (line_count(text) + line_count(closing) + 1 > window_rows) text += "\n" + wrapped_lines(first) + "\n";
  text += closing;
  return {std::move(text), needs_reading, level, std::move(first)};
}

}  // namespace converter::end_screen
