// Every name the program reads by or writes under, in one place: which files are
// exports to read, and the names of what it writes into the working folder (the
// summaries, their temporary files, log.txt and the lock file). What it writes
// must never be taken for an export: every name it writes holds the word
// "Zusammenfassung", ends other than in ".txt", or is log.txt.
#pragma once

#include <string>
#include <string_view>

#include "util/ascii.h"

namespace converter::io {

// Only names with this ending (in this case) are read.
inline constexpr std::string_view kInputEnding = ".txt";
// In every summary's name; a name holding it is never read.
inline constexpr std::string_view kSummaryWord = "Zusammenfassung";
// The log, in the working folder; never read.
inline constexpr std::string_view kLogFileName = "log.txt";
// A file is written under its name plus this ending, then renamed.
inline constexpr std::string_view kTemporaryEnding = ".tmp";
// Windows: the lock a run holds on its folder (folder_lock.h).
inline constexpr std::string_view kLockFileName = ".vanto_converter_css_egecko.lock";

// "<kind>_Zusammenfassung_" (summary_name_prefix) and
// "<kind>_Zusammenfassung_<client>_<period>.txt", e.g.
// "Lohn_Zusammenfassung_048274_3-2024.txt". Summaries end in ".txt" as the
// exports they are made of do: only such names are read.
inline std::string summary_name_prefix(std::string_view kind) {
  return std::string(kind) + "_" + std::string(kSummaryWord) + "_";
}
inline std::string summary_file_name(std::string_view kind, std::string_view client, std::string_view period) {
  return summary_name_prefix(kind) + std::string(client) + "_" + std::string(period) + std::string(kInputEnding);
}

// Whether a file of this name (UTF-8) is read as a possible export: it ends in
// ".txt", does not hold "Zusammenfassung" and is not log.txt.
inline bool is_candidate_name(std::string_view name) {
  return name.ends_with(kInputEnding) && name.find(kSummaryWord) == std::string_view::npos && name != kLogFileName;
}

// Whether a folder of this name (UTF-8) is one a system keeps for itself on a
// disk, a stick or a share, no part of the folder a clerk means: Windows'
// recycle bin ("$RECYCLE.BIN") and restore points ("System Volume
// Information"), a Mac's (".Trashes") and a Linux desktop's (".Trash-1000")
// recycle bins. The walk never enters one: a deleted export is no export. Names
// are compared as Windows compares them, ASCII case aside.
inline bool is_system_folder_name(std::string_view name) {
  std::string lower = util::lower_ascii(name);
  constexpr std::string_view kTrashOfUser = ".trash-";  // followed by the user's number
  return lower == "$recycle.bin" || lower == "system volume information" || lower == ".trashes" ||
         (lower.size() > kTrashOfUser.size() && lower.starts_with(kTrashOfUser));
}

}  // namespace converter::io
