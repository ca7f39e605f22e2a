// vanto_converter_css_egecko: merges the CSS eGecko Lohn and Fehlzeiten exports
// below the working directory into one summary file per client and period.
#include <chrono>
#include <csignal>
#include <ctime>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "checks/look_at_folder.h"
#include "end_screen.h"
#include "formats/kinds.h"
#include "formats/writing.h"
#include "io/console.h"
#include "io/file.h"
#include "io/folder_lock.h"
#include "io/path_text.h"
#include "log/log.h"
#include "version.h"

namespace {

using converter::formats::FormatError;
namespace log = converter::log;
namespace end_screen = converter::end_screen;

constexpr std::string_view kVersion = CONVERTER_VERSION_TEXT;

// Why a run ended early: the message and the underlying error, if any.
struct RunError {
  std::string message;
  std::optional<converter::io::IoError> cause;
};

// Thrown after the diagnostic of a fatal stop has been written; says what it was.
struct FatalStop {
  end_screen::InternalError cause;
};

RunError run_error(const FormatError& error) {
  const auto* cause = error.cause();
  return {error.display(), cause ? std::optional(*cause) : std::nullopt};
}

RunError run_error(const log::InitError& error) { return {error.message, error.cause}; }

std::string indent_continuation(std::string_view text, std::string_view indent) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

// The lines of the report: "Error: <message>" and, with a cause, "Caused by:"
// and the cause indented by four blanks.
std::vector<std::string> report_lines(const RunError& error) {
  std::vector<std::string> lines = {"Error: " + error.message};
  if (error.cause) {
    lines.push_back("Caused by:");
    lines.push_back("    " + indent_continuation(error.cause->display(), "    "));
  }
  return lines;
}

// The report for standard error: its lines, with an empty line before "Caused by:".
std::string console_report(const RunError& error) {
  std::vector<std::string> lines = report_lines(error);
  std::string report;
  for (size_t i = 0; i < lines.size(); ++i) report += (i == 1 ? "\n" : "") + lines[i] + "\n";
  return report;
}

// A run that ends early says why at the end of its log too: the console's
// report may be gone with its window.
void logged(const RunError& error) {
  for (const std::string& line : report_lines(error)) log::info("{}", line);
}

// Written in pieces, without allocating: memory may be what ran out. A console
// gets characters, as the records do. The log gets it too, as its last record,
// where it can still take one: the window with the console's copy may be gone.
// The record is flushed at once: after the run the log's handle is gone.
void write_fatal_diagnostic(std::string_view what) {
  for (std::string_view piece : {std::string_view("vanto_converter_css_egecko: internal error: "), what,
                                 std::string_view("\n")}) {
    (void)converter::io::write_text(converter::io::standard_error(), piece);
  }
  try {
    log::info("Error: internal error: {}", what);
    if (spdlog::logger* logger = log::active_logger()) logger->flush();
  } catch (...) {
    // Nothing more can be said where even that fails.
  }
}

// What stopped the program at once: the exception being handled, its
// diagnostic written. REQUIRES: called in a handler.
FatalStop fatal_stop() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc& e) {
    write_fatal_diagnostic(e.what());
    return {end_screen::InternalError::OutOfMemory};
  } catch (const std::exception& e) {
    write_fatal_diagnostic(e.what());
  } catch (...) {
    write_fatal_diagnostic("unknown exception");
  }
  return {end_screen::InternalError::Other};
}

// One conversion: a fresh converter of `kind` reads, then writes, and is
// released on return; what it did is added to `reports`.
std::optional<FormatError> convert(const converter::formats::ExportKind& kind,
                                   std::vector<converter::formats::ConversionReport>& reports, bool for_end_screen) {
  converter::formats::GeckoConverter converter(kind);
  converter.keep_refusals(for_end_screen);
  // The first walk sees the folder before any summary is written: the end
  // screen's checks work from its listing.
  converter.keep_listing(for_end_screen && reports.empty());
  std::optional<FormatError> error;
  if (auto read = converter.read_files(); !read) {
    error = std::move(read.error());
  } else if (auto written = converter.write_files(); !written) {
    error = std::move(written.error());
  }
  reports.push_back(converter.take_report());
  return error;
}

// The run; notes in `end` what the conversions did and whether log.txt got every
// record, with the names of the files neither kind took if there is an end screen.
std::optional<RunError> run(end_screen::RunEnd& end, bool for_end_screen) {
  auto handle = log::initialize_logger();
  if (!handle) return run_error(handle.error());
  // The log is flushed here on both ends (on an early end the release would do
  // it), so that a record the file did not get is known.
  auto finish = [&](std::optional<RunError> error) {
    if (error) logged(*error);
    handle->flush();
    end.log_failure = handle->file_failure();
    return error;
  };
  try {
    for (const converter::formats::ExportKind* kind : converter::formats::EXPORT_KINDS) {
      if (kind != converter::formats::EXPORT_KINDS.front()) log::info("");  // between two conversions
      log::info("Starting vanto CSS eGecko {} converter (version {})", kind->name, kVersion);
      if (auto error = convert(*kind, end.reports, for_end_screen)) return finish(run_error(*error));
    }
    converter::formats::remove_leftover_temporaries();
    return finish(std::nullopt);
  } catch (...) {
    // The converter is gone with the unwinding; the log handle is released after
    // the diagnostic, so the log keeps every record issued before the stop.
    throw fatal_stop();
  }
}

// In a window of its own the clerk reads how the run went before it closes:
// at once at a key, by itself after 5 seconds, or, if something went wrong,
// only at a key (but after 10 minutes at the latest, for a window nobody watches).
// The screen stands alone in the window (the records are in log.txt), its
// verdict, a line of `text`, in the level's colour and in the window's title.
void show(std::string_view text, std::string_view verdict, end_screen::Level level, bool needs_reading) {
  using converter::io::TextColour;
  converter::io::set_own_window_title(verdict);
  converter::io::clear_own_window();
  (void)converter::io::write_marked(text, verdict,
                                    level == end_screen::Level::Clean   ? TextColour::Green
                                    : level == end_screen::Level::Check ? TextColour::Yellow
                                                                        : TextColour::Red);
  converter::io::wait_for_key(needs_reading ? std::chrono::minutes(10) : std::chrono::seconds(5));
}

// Where another run holds the folder: the English line on standard error for a
// console or a script, a German one in a window of the program's own.
void say_waiting() {
  (void)converter::io::write_text(converter::io::standard_error(), "Waiting for another run in this folder to finish\n");
}
void say_waiting_in_window() {
  (void)converter::io::write_text(converter::io::standard_output(), end_screen::kWaiting);
}

// Who holds the folder, said after a while of waiting, as the lock file names it.
void name_holder(const converter::io::LockHolder& holder) {
  std::string line = "The run holding the folder began " + holder.started + " on " + holder.computer +
                     (holder.user.empty() ? "" : " (user " + holder.user + ")") + "\n";
  (void)converter::io::write_text(converter::io::standard_error(), line);
}
void name_holder_in_window(const converter::io::LockHolder& holder) {
  char today[16] = {};
  std::time_t now = std::time(nullptr);
  if (const std::tm* local = std::localtime(&now)) std::strftime(today, sizeof today, "%Y-%m-%d", local);
  (void)converter::io::write_text(converter::io::standard_output(), end_screen::holder_text(holder, today));
}

// A lock file that this user may not open and that stands for no run: the run
// ends before it touches the folder, and says whom to ask.
int say_lock_blocked(bool own_window) {
  std::error_code error;
  std::filesystem::path file = std::filesystem::absolute(std::string(converter::io::kLockFileName), error);
  const std::string name =
      converter::io::path_text_lossy(error ? std::filesystem::path(converter::io::kLockFileName) : file);
  (void)converter::io::write_text(
      converter::io::standard_error(),
      "Error: the lock file " + name + " may not be opened and names no run that could still be going on\n");
  if (own_window) {
    converter::io::leave_working_folder();
    end_screen::Screen screen = end_screen::blocked_lock_screen(name);
    show(screen.text, screen.verdict, screen.level, screen.needs_reading);
  }
  return 1;
}

// The folder as the end screen names it: the full path of the working folder.
std::string working_folder() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  return error ? std::string() : converter::io::path_text_lossy(folder);
}

// The end of a run that stopped at once (exit status 101), in a window of its
// own with its fixed screen, which allocates nothing: memory may be what ran
// out. `summaries_written`: the run had written them all (the checks or the
// screen stopped it).
int stopped_at_once(const FatalStop& stop, bool own_window, bool summaries_written) noexcept {
  if (own_window) {
    try {
      converter::io::leave_working_folder();
      std::string_view text = end_screen::internal_error_screen(stop.cause, summaries_written);
      show(text, text.substr(1, text.find('\n', 1) - 1), end_screen::Level::DoNotImport, true);  // its verdict after a blank line
    } catch (...) {
      // No screen, then: standard error and log.txt have said why.
    }
  }
  return 101;
}

// After a run that did not stop at once: its report, and in a window of its own
// what the checks found (they may stop the program at once too: out of memory).
// REQUIRES: the folder is still the run's alone while it is looked at (`folder`
// is let go before the screen waits).
int after_run(end_screen::RunEnd& end, const std::optional<RunError>& error, bool own_window,
              converter::io::FolderLock& folder) {
  if (error) {
    end.stopped = true;
    end.stop_cause = error->cause;
  }
  // The run is over: what fails here changes neither its records nor its
  // summaries, only what the screen can say, and, if memory runs out, the exit status.
  if (own_window) converter::checks::look_at_folder(end);
  folder.release();
  if (error) (void)converter::io::write_text(converter::io::standard_error(), console_report(*error));
  if (own_window) {
    end.folder = working_folder();
    size_t rows = converter::io::console_window_rows();
    end_screen::Screen screen = end_screen::compose(end, rows > 0 ? rows : 25);
    // The clerk may rename or move the folder while the screen waits.
    converter::io::leave_working_folder();
    show(screen.text, screen.verdict, screen.level, screen.needs_reading);
  }
  return error ? 1 : 0;
}

}  // namespace

int main() {
  converter::io::prepare_standard_streams();
#ifdef SIGPIPE
  // A reader of standard output that goes away must not end the run.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  // Nor may a file-size limit: a write past it fails with EFBIG, which is
  // reported, and the summary it was for stays as it was.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const bool own_window = converter::io::standard_output_is_own_console_window();
  end_screen::RunEnd end;
  std::optional<RunError> error;
  // One run at a time in a folder: its summaries, their .tmp files and log.txt
  // are this run's alone. The lock is let go before the end screen, which may
  // wait for a key for minutes.
  auto folder = converter::io::FolderLock::acquire(".", own_window ? say_waiting_in_window : say_waiting,
                                                   own_window ? name_holder_in_window : name_holder);
  if (folder.blocked()) return say_lock_blocked(own_window);
  try {
    error = run(end, own_window);
  } catch (const FatalStop& stop) {
    folder.release();
    return stopped_at_once(stop, own_window, false);
  }
  // Out of memory after the run (the checks, the screen, the report) ends it
  // as during it: exit status 101, its diagnostic and record, its fixed screen,
  // which says whether the summaries had all been written.
  try {
    return after_run(end, error, own_window, folder);
  } catch (...) {
    FatalStop stop = fatal_stop();
    folder.release();
    return stopped_at_once(stop, own_window, !error);
  }
}
