#include "formats/format_error.h"

#include <fmt/format.h>

namespace converter::formats {
namespace {

const char* kind_name(FormatError::Kind kind) {
  using K = FormatError::Kind;
  switch (kind) {
    case K::InvalidHeader: return "InvalidHeader";
    case K::InvalidLine: return "InvalidLine";
    case K::InvalidFilename: return "InvalidFilename";
    case K::EmptyFile: return "EmptyFile";
    case K::IoError: return "IoError";
    case K::SectionNotFound: return "SectionNotFound";
    case K::BeraternummerNotFound: return "BeraternummerNotFound";
    case K::MandantennummerNotFound: return "MandantennummerNotFound";
    case K::BewegungsdatenNotFound: return "BewegungsdatenNotFound";
    case K::AbrechnungszeitraumNotFound: return "AbrechnungszeitraumNotFound";
  }
  return "";
}

}  // namespace

std::string FormatError::display() const {
  using K = Kind;
  switch (kind_) {
    case K::InvalidHeader:
      return "Header is invalid; it must be of the format "
             "Beraternummer;Mandantennummer;Abrechnungszeitraum (Example: 123;048274;11/2023)";
    case K::InvalidLine: return "Line is not valid: " + text_;
    case K::InvalidFilename: return "File name is not valid: " + text_;
    case K::EmptyFile: return "File is empty";
    case K::IoError: return "IoError occurred";
    case K::SectionNotFound: return fmt::format("Section {} not found", text_);
    case K::BeraternummerNotFound: return "Beraternummer not found";
    case K::MandantennummerNotFound: return "Mandantennummer not found";
    case K::BewegungsdatenNotFound: return "Bewegungsdaten not found";
    case K::AbrechnungszeitraumNotFound: return "Abrechnungszeitraum not found";
  }
  return "";
}

std::string FormatError::debug() const {
  using K = Kind;
  switch (kind_) {
    case K::InvalidHeader:
    case K::InvalidLine:
    case K::InvalidFilename:
    case K::SectionNotFound:
      return fmt::format("{}({})", kind_name(kind_), io::quote_debug(text_));
    case K::IoError: return fmt::format("IoError({})", io_->debug());
    default: return kind_name(kind_);
  }
}

namespace {

// lead, what, and text in quotes, made in one allocation of its size: the text
// may be a line of any length.
std::string quoted(std::string_view lead, std::string_view what, std::string_view text) {
  std::string out;
  out.reserve(lead.size() + what.size() + text.size() + 3);
  out.append(lead).append(what).append(" \"").append(text).append("\"");
  return out;
}

}  // namespace

std::string rejection_warning(const FormatError& error) {
  constexpr std::string_view lead = "    Error while reading file, skipping it: ";
  using K = FormatError::Kind;
  switch (error.kind()) {
    case K::InvalidHeader: return quoted(lead, "Header is invalid", error.text());
    case K::InvalidLine: return quoted(lead, "Line is invalid", error.text());
    case K::InvalidFilename: return quoted(lead, "Filename is invalid", error.text());
    case K::IoError: return fmt::format("{}{}", lead, error.cause()->debug());
    case K::SectionNotFound:
      return fmt::format("    Section {} not found: {}", error.text(), error.debug());
    default: return fmt::format("{}{}", lead, error.display());
  }
}

}  // namespace converter::formats
