// What a clerk who started the program by double-click reads before its window
// closes: in German, how many summaries were written, which exports were not
// taken and why, which names fit neither kind of export, and whether the run
// stopped. Shown only in a console window of the program's own (Windows); the
// log and the standard streams are not touched by it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/conversion_report.h"
#include "io/io_error.h"

namespace converter::end_screen {

// How a run ended, as the driver knows it.
struct RunEnd {
  // One per kind converted, in the order of formats::EXPORT_KINDS; fewer if
  // the run stopped before the last.
  std::vector<formats::ConversionReport> reports;
  bool stopped = false;                    // the run ended early (exit status 1)
  std::optional<io::IoError> stop_cause;   // the error that ended it, if it has one
  std::optional<io::IoError> log_failure;  // a record did not reach log.txt
  std::string folder;                      // the working folder's full path, if known
  // Summaries in the folder the run did not write, and exports not read for
  // their ending (folder_checks.h); looked for only where a run completed.
  std::vector<std::string> not_renewed;
  std::vector<formats::ConversionReport::PathText> wrong_ending;
};

// What stopped a run at once (exit status 101).
enum class InternalError { OutOfMemory, Other };

struct Screen {
  std::string text;     // UTF-8, lines ended by LF
  bool needs_reading;   // something went wrong: the window waits for a key
};

// Longer lists end after this many names, with "... und N weitere (siehe log.txt)".
inline constexpr size_t kMaxListed = 15;

Screen compose(const RunEnd& run);

// The text of the screen of a run that stopped at once (it waits for a key): a
// fixed text, made without allocating, since memory may be what ran out.
std::string_view internal_error_screen(InternalError error);

// Shown while another run holds the folder.
inline constexpr std::string_view kWaiting =
    "Ein anderer Lauf in diesem Ordner ist noch nicht fertig.\n"
    "Dieser Lauf beginnt, sobald er endet. Schließen Sie das Fenster, um abzubrechen.\n";

// The path of a walked file as the clerk knows it: "sub\a.txt" for "./sub/a.txt".
std::string display_path(const formats::ConversionReport::PathText& path);

// Why a file could not be read or written, in German, for a Windows system error
// code; the system's own text (in the PC's language) with the code for the rest.
std::string windows_error_reason(int code, std::string_view system_text);

}  // namespace converter::end_screen
