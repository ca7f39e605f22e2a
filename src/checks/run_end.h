// How a run ended, as the driver knows it, and what the checks found in its
// folder beyond the run itself (folder_facts.h): what the checks judge.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "checks/folder_facts.h"
#include "formats/conversion_report.h"
#include "io/io_error.h"

namespace converter::checks {

struct RunEnd {
  // One per kind converted, in the order of formats::EXPORT_KINDS; fewer if
  // the run stopped before the last.
  std::vector<formats::ConversionReport> reports;
  bool stopped = false;                    // the run ended early (exit status 1)
  std::optional<io::IoError> stop_cause;   // the error that ended it, if it has one
  std::optional<io::IoError> log_failure;  // a record did not reach log.txt
  std::string folder;                      // the working folder's full path, if known
  FolderFacts facts;                       // look_at_folder.h
};

}  // namespace converter::checks
