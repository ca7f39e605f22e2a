// vanto_converter_css_egecko: merges the CSS eGecko Lohn and Fehlzeiten exports
// below the working directory into one summary file per client and period.
#include <csignal>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "formats/css_egecko_fehlzeiten.h"
#include "formats/css_egecko_lohn.h"
#include "io/file.h"
#include "log/log.h"

namespace {

using converter::formats::FormatError;
namespace log = converter::log;

constexpr std::string_view kVersion = "0.6.0";

// Why a run ended early: the message and the chain of causes, outermost first.
struct RunError {
  std::string message;
  std::vector<std::string> causes;
};

// Thrown after the diagnostic of a fatal stop has been written.
struct FatalStop {};

RunError run_error(const FormatError& error) {
  RunError result{error.display(), {}};
  if (const auto* cause = error.cause()) result.causes.push_back(cause->display());
  return result;
}

RunError run_error(const log::InitError& error) {
  RunError result{error.message, {}};
  if (error.cause) result.causes.push_back(error.cause->display());
  return result;
}

std::string indent_continuation(std::string_view text, std::string_view indent) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

std::string console_report(const RunError& error) {
  std::string report = "Error: " + error.message + "\n";
  if (!error.causes.empty()) {
    report += "\nCaused by:\n";
    if (error.causes.size() == 1) {
      report += "    " + indent_continuation(error.causes[0], "    ") + "\n";
    } else {
      for (size_t i = 0; i < error.causes.size(); ++i) {
        report += fmt::format("{:>5}: {}\n", i, indent_continuation(error.causes[i], "       "));
      }
    }
  }
  return report;
}

// Written in pieces, without allocating: memory may be what ran out.
void write_fatal_diagnostic(std::string_view what) {
  for (std::string_view piece : {std::string_view("vanto_converter_css_egecko: internal error: "), what,
                                 std::string_view("\n")}) {
    (void)converter::io::write_all(converter::io::standard_error(), piece);
  }
}

// One conversion: a fresh converter reads, then writes, and is released on return.
template <class Converter>
std::optional<FormatError> convert() {
  Converter converter;
  if (auto read = converter.read_files(); !read) return std::move(read.error());
  if (auto written = converter.write_files(); !written) return std::move(written.error());
  return std::nullopt;
}

std::optional<RunError> run() {
  auto handle = log::initialize_logger();
  if (!handle) return run_error(handle.error());
  try {
    log::info("Starting vanto CSS eGecko Lohn converter (version {})", kVersion);
    if (auto error = convert<converter::formats::css_egecko_lohn::GeckoLohn>()) return run_error(*error);
    log::info("");
    log::info("Starting vanto CSS eGecko Fehlzeiten converter (version {})", kVersion);
    if (auto error = convert<converter::formats::css_egecko_fehlzeiten::GeckoFehlzeiten>()) {
      return run_error(*error);
    }
    handle->flush();
  } catch (const std::exception& e) {
    // The converter is gone with the unwinding; the log handle is released after
    // the diagnostic, so the log keeps every record issued before the stop.
    write_fatal_diagnostic(e.what());
    throw FatalStop{};
  } catch (...) {
    write_fatal_diagnostic("unknown exception");
    throw FatalStop{};
  }
  return std::nullopt;
}

}  // namespace

int main() {
  converter::io::prepare_standard_streams();
#ifdef SIGPIPE
  // A reader of standard output that goes away must not end the run.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::optional<RunError> error;
  try {
    error = run();
  } catch (const FatalStop&) {
    return 101;
  }
  if (error) {
    (void)converter::io::write_all(converter::io::standard_error(), console_report(*error));
    return 1;
  }
  return 0;
}
