#include "end_screen.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "formats/kinds.h"
#include "io/path_text.h"
#include "io/windows_errors.h"

namespace converter::end_screen {
namespace {

using formats::ConversionReport;
using Kind = formats::FormatError::Kind;
using PathSet = std::unordered_set<ConversionReport::PathText>;

struct Listed {
  std::string path;
  std::string reason;  // empty for a name that fits neither kind
};

struct Files {
  std::vector<Listed> not_taken;     // exports no kind took, and places the walk could not read
  std::vector<Listed> unrecognised;  // names that fit neither kind
  std::vector<Listed> wrong_ending;  // not read for their ending
  std::vector<Listed> doubled;       // taken twice: the same lines
  std::vector<Listed> not_renewed;   // summaries of an earlier run
};

// "keine Lohn-Zusammenfassung", "1 Lohn-Zusammenfassung", "2 Lohn-Zusammenfassungen"
std::string summaries(size_t count, std::string_view kind) {
  if (count == 0) return fmt::format("keine {}-Zusammenfassung", kind);
  return fmt::format("{} {}-Zusammenfassung{}", count, kind, count == 1 ? "" : "en");
}

std::string io_reason(const io::IoError& error) {
  if (error.is_windows()) return windows_error_reason(error.code(), error.message());
  if (error.kind() == io::IoError::invalid_utf8().kind()) return "nicht als UTF-8-Text gespeichert";
  return error.message();
}

// Why a kind refused a file. Lines that all fit another kind mean a name of
// the wrong kind: the file is fine, its name is not.
std::string refusal_reason(const ConversionReport::Refusal& refusal, const formats::ExportKind& kind) {
  if (refusal.walk_error) return "nicht durchsucht: " + (refusal.cause ? io_reason(*refusal.cause) : "");
  if (refusal.cause) return io_reason(*refusal.cause);
  if (refusal.kind != Kind::InvalidLine) return "ungültig";
  for (const formats::ExportKind* other : formats::EXPORT_KINDS) {
    if (other->name == refusal.lines_of_kind && other != &kind) {
      return fmt::format("Zeilen eines {}-Exports, aber ein Name für {} – umbenennen in {}", other->name, kind.name,
                         other->name_form);
    }
  }
  if (refusal.line_number > 0) return fmt::format("Zeile {} ist ungültig", refusal.line_number);
  return "eine Zeile ist ungültig";
}

// "kein Lohn-Export", "1 Lohn-Export", "2 Lohn-Exporte"
std::string exports(size_t count, std::string_view kind) {
  if (count == 0) return fmt::format("kein {}-Export", kind);
  return fmt::format("{} {}-Export{}", count, kind, count == 1 ? "" : "e");
}

PathSet paths_of(const std::vector<ConversionReport::PathText>& paths) { return PathSet(paths.begin(), paths.end()); }

PathSet refused_files_of(const ConversionReport& report) {
  PathSet paths;
  for (const auto& refusal : report.refused) {
    if (!refusal.walk_error) paths.insert(refusal.path);
  }
  return paths;
}

// A file one kind refused for its content counts as not taken unless another
// kind took it (a kind that did not run took nothing); a name every kind
// refused fits none.
Files classify(const RunEnd& run) {
  Files files;
  const std::vector<ConversionReport>& reports = run.reports;
  std::vector<PathSet> refused_by(reports.size());  // by name or for what the file holds
  for (size_t i = 0; i < reports.size(); ++i) {
    refused_by[i] = paths_of(reports[i].name_refused);
    refused_by[i].merge(refused_files_of(reports[i]));
  }
  auto taken_by_another = [&](size_t kind, const ConversionReport::PathText& path) {
    for (size_t other = 0; other < reports.size(); ++other) {
      if (other != kind && !refused_by[other].contains(path)) return true;
    }
    return false;
  };
  PathSet listed;
  for (size_t i = 0; i < reports.size(); ++i) {
    for (const auto& refusal : reports[i].refused) {
      if (!refusal.walk_error && taken_by_another(i, refusal.path)) continue;
      if (listed.insert(refusal.path).second) {
        files.not_taken.push_back({display_path(refusal.path), refusal_reason(refusal, *formats::EXPORT_KINDS[i])});
      }
    }
  }
  if (!reports.empty() && reports.size() == formats::EXPORT_KINDS.size()) {
    std::vector<PathSet> names_refused;
    for (size_t i = 1; i < reports.size(); ++i) names_refused.push_back(paths_of(reports[i].name_refused));
    for (const auto& path : reports.front().name_refused) {
      bool by_every_kind = std::all_of(names_refused.begin(), names_refused.end(),
                                       [&](const PathSet& names) { return names.contains(path); });
      if (by_every_kind) files.unrecognised.push_back({display_path(path), ""});
    }
  }
  for (const auto& path : run.wrong_ending) files.wrong_ending.push_back({display_path(path), ""});
  for (const ConversionReport& report : reports) {
    for (const auto& [first, second] : report.doubled) {
      std::string a = display_path(first), b = display_path(second);
      if (b < a) std::swap(a, b);  // by name, as the list is
      files.doubled.push_back({a + " und " + b, ""});
    }
  }
  for (const std::string& name : run.not_renewed) files.not_renewed.push_back({name, ""});
  // By name, as Explorer lists them, rather than in the order the folders were read.
  for (auto* list : {&files.not_taken, &files.unrecognised, &files.wrong_ending, &files.doubled, &files.not_renewed}) {
    std::stable_sort(list->begin(), list->end(), [](const Listed& a, const Listed& b) { return a.path < b.path; });
  }
  return files;
}

// The columns a console needs for a UTF-8 text: one per character.
size_t columns(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Text as lines of fewer than 80 columns, each indented by four blanks, broken
// at blanks (a word longer than a line stands alone on its line).
std::string wrapped(std::string_view text) {
  constexpr size_t kIndent = 4, kWidth = 79;
  std::string out, line;
  size_t start = 0;
  while (start <= text.size()) {
    size_t blank = text.find(' ', start);
    std::string_view word = text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    if (!line.empty() && kIndent + columns(line) + 1 + columns(word) > kWidth) {
      out += std::string(kIndent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return out + std::string(kIndent, ' ') + line;
}

void append_list(std::string& out, std::string_view heading, const std::vector<Listed>& items, bool log_written) {
  if (items.empty()) return;
  out += fmt::format("\n{}\n", heading);
  for (size_t i = 0; i < items.size() && i < kMaxListed; ++i) {
    std::string line = "  " + items[i].path + (items[i].reason.empty() ? "" : " – " + items[i].reason);
    // A line too long for a console 80 columns wide gives its reason lines of its own.
    if (columns(line) >= 80 && !items[i].reason.empty()) line = "  " + items[i].path + "\n" + wrapped(items[i].reason);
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

std::string display_path(const ConversionReport::PathText& path) {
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
      return "Zugriff verweigert – keine Berechtigung, oder ein anderes Programm hält die Datei";
    case e::kHandleDiskFull:
    case e::kDiskFull:
      return "der Datenträger ist voll – bitte die IT fragen";
    case e::kUnexpectedNetworkError:
    case e::kNetworkNameDeleted:
      return "die Verbindung zum Netzlaufwerk ist abgerissen";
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

namespace {

// Neither kind saw a candidate, nor a folder it could not read: the wrong folder,
// or exports still inside a zip file. (A log.txt that could not be written is
// said first, with the usual screen.)
bool nothing_found(const RunEnd& run) {
  if (run.stopped || run.log_failure || run.reports.size() != formats::EXPORT_KINDS.size()) return false;
  if (!run.wrong_ending.empty()) return false;
  return std::all_of(run.reports.begin(), run.reports.end(), [](const ConversionReport& report) {
    return report.name_refused.empty() && report.refused.empty() && report.summaries_written == 0;
  });
}

Screen nothing_found_screen(const RunEnd& run) {
  std::string out = "\nKeine Exporte gefunden.\n";
  if (!run.folder.empty()) out += fmt::format("Durchsucht: {}\n", run.folder);
  out += "In diesem Ordner und seinen Unterordnern liegt keine Datei, deren Name auf\n"
         "„.txt“ endet (außer log.txt und den Zusammenfassungen).\n"
         "Ist es der richtige Ordner? Liegen die Exporte noch in einer ZIP-Datei, diese\n"
         "zuerst entpacken (rechte Maustaste, „Alle extrahieren…“) und das Programm im\n"
         "entpackten Ordner starten.\n";
  out += "\nZum Schließen eine beliebige Taste drücken.\n";
  return {std::move(out), true};
}

}  // namespace

std::string_view internal_error_screen(InternalError error) {
  constexpr std::string_view kOutOfMemory =
      "\nAbgebrochen: zu wenig Arbeitsspeicher.\n"
      "Es wurden nicht alle Zusammenfassungen geschrieben. Andere Programme schließen\n"
      "und neu starten; hilft das nicht, die IT fragen (siehe log.txt).\n"
      "\nZum Schließen eine beliebige Taste drücken.\n";
  constexpr std::string_view kOther =
      "\nAbgebrochen: ein interner Fehler des Programms.\n"
      "Es wurden nicht alle Zusammenfassungen geschrieben. Bitte der IT melden\n"
      "(die Ursache steht am Ende von log.txt).\n"
      "\nZum Schließen eine beliebige Taste drücken.\n";
  return error == InternalError::OutOfMemory ? kOutOfMemory : kOther;
}

Screen compose(const RunEnd& run) {
  if (nothing_found(run)) return nothing_found_screen(run);
  Files files = classify(run);
  bool log_written = !run.log_failure;
  bool files_missed = !files.not_taken.empty() || !files.unrecognised.empty() || !files.wrong_ending.empty();
  bool to_check = !files.doubled.empty() || !files.not_renewed.empty();
  bool needs_reading = run.stopped || !log_written || files_missed || to_check;
  std::string out = "\n";
  if (run.log_failure) {
    out += fmt::format("Achtung: log.txt konnte nicht geschrieben werden{}.\n"
                       "Die Datei log.txt in diesem Ordner gehört nicht oder nicht ganz zu diesem Lauf.\n\n",
                       cause_text(run.log_failure));
  }

  const ConversionReport* failed = nullptr;
  for (const ConversionReport& report : run.reports) {
    if (report.failed_summary) failed = &report;
  }
  if (run.stopped) {
    out += "Abgebrochen.\n";
    if (failed) {
      out += fmt::format("Die Zusammenfassung {} konnte nicht geschrieben werden{}.\n"
                         "Sie und alle, die nach ihr an der Reihe waren, haben ihren bisherigen Stand.\n",
                         *failed->failed_summary, cause_text(run.stop_cause));
    } else if (run.reports.empty()) {
      out += fmt::format("Das Protokoll log.txt konnte nicht angelegt werden{}.\nEs wurde nichts zusammengefasst.\n",
                         cause_text(run.stop_cause));
    } else {
      out += fmt::format("Die Zusammenfassungen konnten nicht sicher gespeichert werden{}.\n",
                         cause_text(run.stop_cause));
    }
    for (size_t i = run.reports.size(); i > 0 && i < formats::EXPORT_KINDS.size(); ++i) {
      out += fmt::format("Die {}-Exporte wurden nicht bearbeitet.\n", formats::EXPORT_KINDS[i]->name);
    }
  } else {
    out += files_missed ? "Fertig, aber nicht alles wurde übernommen.\n"
           : to_check   ? "Fertig, aber bitte prüfen, bevor Sie die Zusammenfassungen einlesen.\n"
                        : "Fertig.\n";
  }
  if (!run.reports.empty()) {
    out += run.stopped ? "Vor dem Abbruch geschrieben: " : "Geschrieben: ";
    for (size_t i = 0; i < run.reports.size(); ++i) {
      out += (i > 0 ? ", " : "") + summaries(run.reports[i].summaries_written, formats::EXPORT_KINDS[i]->name);
    }
    out += ".\nÜbernommen: ";
    for (size_t i = 0; i < run.reports.size(); ++i) {
      out += (i > 0 ? ", " : "") + exports(run.reports[i].files_taken, formats::EXPORT_KINDS[i]->name);
    }
    out += ".\n";
  }

  append_list(out, "Nicht übernommen – ihre Zeilen fehlen in den Zusammenfassungen:", files.not_taken, log_written);
  append_list(out, "Nicht erkannt – der Name passt zu keiner Art von Export:", files.unrecognised, log_written);
  // log.txt does not name these, so their lists refer to no more in it.
  append_list(out, "Nicht gelesen – die Endung ist nicht „.txt“:", files.wrong_ending, false);
  append_list(out, "Doppelt – gleicher Inhalt, die Zeilen stehen zweimal in den Zusammenfassungen:", files.doubled,
              false);
  append_list(out, "Nicht erneuert – von einem früheren Lauf, zu ihnen lag diesmal kein Export vor:",
              files.not_renewed, false);
  if (log_written && !run.reports.empty()) out += "\nEinzelheiten stehen in log.txt in diesem Ordner.\n";
  out += needs_reading ? "\nZum Schließen eine beliebige Taste drücken.\n" : "\nDieses Fenster schließt sich in 5 Sekunden.\n";
  return {std::move(out), needs_reading};
}

}  // namespace converter::end_screen
