// What a conversion did that the clerk should hear of when the run ends: the
// candidates it did not take, the places the walk could not read, and the
// summaries it wrote. The log holds the same in its records; this is the short form.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/format_error.h"
#include "io/io_error.h"

namespace converter::formats {

struct ExportKind;

struct ConversionReport {
  using PathText = std::filesystem::path::string_type;  // as walked, e.g. "./sub/a.txt"

  const ExportKind* kind = nullptr;  // the kind converted

  // A candidate refused for what it holds or because it could not be read, or a
  // folder (or entry) the walk could not look into.
  struct Refusal {
    PathText path;
    FormatError::Kind kind;            // InvalidLine, IoError, ...
    std::optional<io::IoError> cause;  // with IoError
    bool walk_error = false;           // "Error while walking ..."
  };

  // A file the walk passed over (its name is no candidate's), or a link or
  // other entry it did not follow.
  struct Passed {
    PathText path;
    bool link = false;
  };

  // The lists are filled only where the converter was asked to keep them
  // (GeckoConverter::keep_refusals). Candidates whose name this format's rule
  // refused, in walk order: only their paths, since in a folder of the other
  // kind's exports this is nearly every file.
  std::vector<PathText> name_refused;
  std::vector<Refusal> refused;  // in walk order
  size_t summaries_written = 0;
  std::optional<std::string> failed_summary;  // the summary whose writing ended the run
  size_t files_taken = 0;
  size_t files_empty = 0;  // of files_taken: those without a line
  // Kept with the lists: the summaries written, in walk order; the files
  // taken, and of them the empty ones, in walk order.
  std::vector<std::string> written{};
  std::vector<PathText> taken{};
  std::vector<PathText> empty{};
  // Kept only where asked for (GeckoConverter::keep_listing): what the walk
  // passed over, in walk order.
  std::vector<Passed> passed{};
};

// True for the refusals of a file's name: no period, or (Fehlzeiten) no client, in it.
inline bool is_name_refusal(FormatError::Kind kind) {
  return kind == FormatError::Kind::AbrechnungszeitraumNotFound || kind == FormatError::Kind::MandantennummerNotFound;
}

}  // namespace converter::formats
