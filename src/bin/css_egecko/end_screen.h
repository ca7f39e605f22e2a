// What a clerk who started the program by double-click reads before its window
// closes: in German, first whether she may import the summaries, then how many
// were written, which exports were not taken and why, what in the folder would
// make an import wrong (the checks' findings, checks/check_table.h, in words),
// and whether the run stopped. Shown only in a visible console window of the
// program's own (Windows); the log is not touched by it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/check_table.h"
#include "checks/run_end.h"
#include "formats/conversion_report.h"
#include "io/folder_lock.h"
#include "io/io_error.h"

namespace converter::end_screen {

// How a run ended and what its folder holds: checks/run_end.h. How sure the
// screen is that an import would go wrong is its verdict's level, which the
// console shows in its colour (green, yellow, red).
using checks::Level;
using checks::RunEnd;

// What stopped a run at once (exit status 101).
enum class InternalError { OutOfMemory, Other };

struct Screen {
  std::string text;     // UTF-8, lines ended by LF, each under 80 columns
  bool needs_reading;   // something went wrong: the window waits for a key
  Level level = Level::Clean;
  std::string verdict;  // the first line of text, said again where text is long
};

// The first line of every screen says whether to import: one of these, the
// last two followed by the reason.
inline constexpr std::string_view kCleanVerdict = "Fertig – Sie können die Zusammenfassungen einlesen.";
inline constexpr std::string_view kCheckVerdict = "Bitte prüfen: ";
inline constexpr std::string_view kDoNotImportVerdict = "Nicht einlesen – ";

// Longer lists end after this many names, with "... und N weitere (siehe log.txt)".
inline constexpr size_t kMaxListed = 15;

// The screen for a console window `window_rows` high: a screen longer than
// that says its verdict again just above the closing prompt.
Screen compose(const RunEnd& run, size_t window_rows = 25);

// The text of the screen of a run that stopped at once (it waits for a key): a
// fixed text, made without allocating, since memory may be what ran out.
// `summaries_written`: it stopped after writing them all, while the folder was
// looked at or the screen made (they are complete, but were not checked).
std::string_view internal_error_screen(InternalError error, bool summaries_written = false);

// The screen of a run that did not begin: the folder holds a lock file this
// user may not open and whose holder names no run that could still be going
// on (`path`: its full path). It waits for a key.
Screen blocked_lock_screen(std::string_view path);

// Shown while the program runs in the folder already (in another window or on
// another PC), before it begins here.
inline constexpr std::string_view kWaiting =
    "Das Programm läuft in diesem Ordner bereits – in einem anderen Fenster oder\n"
    "bei einer Kollegin oder einem Kollegen. Es beginnt hier von selbst, sobald es\n"
    "dort fertig ist; Sie müssen es nicht noch einmal starten. Zum Abbrechen das\n"
    "Fenster schließen.\n";

// Who holds the folder, said after a while of waiting: "Seit 10:42 Uhr läuft
// das Programm hier auf PC LOHN-03 (Benutzer mmueller)." with a date before the
// time where it did not start `today` ("2027-01-01"). Wrapped below 80 columns.
std::string holder_text(const io::LockHolder& holder, std::string_view today);

// Text as lines of fewer than 80 columns, broken at blanks; a line's leading
// blanks indent its continuation lines too (a word longer than a line stands
// alone on its line).
std::string wrapped_lines(std::string_view text);

// The path of a walked file as the clerk knows it: "sub\a.txt" for "./sub/a.txt".
std::string display_path(const formats::ConversionReport::PathText& path);

// Why a file could not be read or written, in German, for a Windows system error
// code; the system's own text (in the PC's language) with the code for the rest.
std::string windows_error_reason(int code, std::string_view system_text);

}  // namespace converter::end_screen
