// FormatError: the one error type of the formats, with its fixed display texts,
// its debug form, its cause and the log record of a file it refuses.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "io/io_error.h"

namespace converter::formats {

class FormatError {
 public:
  // The CSS eGecko formats produce InvalidLine, IoError and, from a file's name,
  // AbrechnungszeitraumNotFound and MandantennummerNotFound. The other kinds, with
  // their texts, are those of exports with a header and sections (the DATEV
  // formats), which share this error type.
  enum class Kind {
    InvalidHeader,
    InvalidLine,
    InvalidFilename,
    EmptyFile,
    IoError,
    SectionNotFound,
    BeraternummerNotFound,
    MandantennummerNotFound,
    BewegungsdatenNotFound,
    AbrechnungszeitraumNotFound,
  };

  static FormatError invalid_header(std::string text) { return {Kind::InvalidHeader, std::move(text)}; }
  static FormatError invalid_line(std::string text) { return {Kind::InvalidLine, std::move(text)}; }
  static FormatError invalid_filename(std::string text) { return {Kind::InvalidFilename, std::move(text)}; }
  static FormatError section_not_found(std::string text) { return {Kind::SectionNotFound, std::move(text)}; }
  static FormatError io_error(io::IoError error) { return FormatError(std::move(error)); }
  // For the kinds that carry nothing.
  static FormatError of(Kind kind) { return {kind, {}}; }

  Kind kind() const { return kind_; }
  // The carried text of InvalidHeader, InvalidLine, InvalidFilename and SectionNotFound.
  const std::string& text() const { return text_; }
  // The carried I/O error of IoError, which is also its cause; null for every other kind.
  const io::IoError* cause() const { return io_ ? &*io_ : nullptr; }

  std::string display() const;
  // The kind's name, followed by the carried value's debug form in parentheses.
  std::string debug() const;

 private:
  FormatError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  explicit FormatError(io::IoError error) : kind_(Kind::IoError), io_(std::move(error)) {}

  Kind kind_;
  std::string text_;
  std::optional<io::IoError> io_;
};

using Status = std::expected<void, FormatError>;

// The record with which a refused file is logged, e.g.
// "    Error while reading file, skipping it: Line is invalid \"a^b\"".
std::string rejection_warning(const FormatError& error);

}  // namespace converter::formats
