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

std::string refusal_reason(const ConversionReport::Refusal& refusal) {
  if (refusal.walk_error) return "nicht durchsucht: " + (refusal.cause ? io_reason(*refusal.cause) : "");
  if (refusal.cause) return io_reason(*refusal.cause);
  if (refusal.kind == Kind::InvalidLine) return "eine Zeile ist ungültig";
  return "ungültig";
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
        files.not_taken.push_back({display_path(refusal.path), refusal_reason(refusal)});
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
  // By name, as Explorer lists them, rather than in the order the folders were read.
  for (auto* list : {&files.not_taken, &files.unrecognised}) {
    std::stable_sort(list->begin(), list->end(), [](const Listed& a, const Listed& b) { return a.path < b.path; });
  }
  return files;
}

void append_list(std::string& out, std::string_view heading, const std::vector<Listed>& items, bool log_written) {
  if (items.empty()) return;
  out += fmt::format("\n{}\n", heading);
  for (size_t i = 0; i < items.size() && i < kMaxListed; ++i) {
    out += "  " + items[i].path + (items[i].reason.empty() ? "" : " – " + items[i].reason) + "\n";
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
  constexpr std::string_view kKeepOnDevice =
      "OneDrive starten, oder im Explorer mit der rechten Maustaste „Immer auf diesem Gerät behalten“ wählen";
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
      return fmt::format("die Datei liegt nur in der Cloud, und OneDrive läuft nicht – {}", kKeepOnDevice);
    case e::kCloudFileNetworkUnavailable:
      return "die Datei liegt nur in der Cloud, und es besteht keine Netzwerkverbindung – verbinden, oder vorher "
             "im Explorer „Immer auf diesem Gerät behalten“ wählen";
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

Screen compose_internal_error(InternalError error) {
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
  return {std::string(error == InternalError::OutOfMemory ? kOutOfMemory : kOther), true};
}

Screen compose(const RunEnd& run) {
  if (nothing_found(run)) return nothing_found_screen(run);
  Files files = classify(run);
  bool log_written = !run.log_failure;
  bool files_missed = !files.not_taken.empty() || !files.unrecognised.empty();
  bool needs_reading = run.stopped || !log_written || files_missed;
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
    out += files_missed ? "Fertig, aber nicht alles wurde übernommen.\n" : "Fertig.\n";
  }
  if (!run.reports.empty()) {
    out += run.stopped ? "Vor dem Abbruch geschrieben: " : "Geschrieben: ";
    for (size_t i = 0; i < run.reports.size(); ++i) {
      out += (i > 0 ? ", " : "") + summaries(run.reports[i].summaries_written, formats::EXPORT_KINDS[i]->name);
    }
    out += ".\n";
  }

  append_list(out, "Nicht übernommen – ihre Zeilen fehlen in den Zusammenfassungen:", files.not_taken, log_written);
  append_list(out, "Nicht erkannt – der Name passt zu keiner Art von Export:", files.unrecognised, log_written);
  if (log_written && !run.reports.empty()) out += "\nEinzelheiten stehen in log.txt in diesem Ordner.\n";
  out += needs_reading ? "\nZum Schließen eine beliebige Taste drücken.\n" : "\nDieses Fenster schließt sich in 5 Sekunden.\n";
  return {std::move(out), needs_reading};
}

}  // namespace converter::end_screen
