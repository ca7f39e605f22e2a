// Finding the candidate input files and offering each to a format's parser.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "formats/conversion_report.h"
#include "formats/format_error.h"
#include "formats/parsed_file.h"

namespace converter::formats {

// The walk of read_files: the candidate files below the working folder (regular
// files whose name, invalid UTF-8 shown as U+FFFD, ends with ".txt", does not
// contain "Zusammenfassung" and is not the log file), each parsed
// with parse, on several threads, and handed in walk order to add, which logs the
// file's own records and keeps its entries or refuses it. Logs each candidate,
// each refusal and each walk error in walk order, and notes the refusals and
// walk errors in report. Returns the extension of the last accepted file, if any.
std::optional<std::string> read_candidates(const std::function<ParseResult(const std::filesystem::path&)>& parse,
                                           const std::function<Status(ParseResult&&)>& add,
                                           ConversionReport& report);

}  // namespace converter::formats
