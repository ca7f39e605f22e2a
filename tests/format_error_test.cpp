#include <cerrno>

#include <gtest/gtest.h>

#include "formats/format_error.h"
#include "io/io_error.h"

namespace converter::formats {
namespace {

using K = FormatError::Kind;

struct ErrorCase {
  FormatError error;
  std::string display;
  std::string debug;
  std::string warning;
};

TEST(FormatErrorTest, DisplayDebugAndWarningTexts) {
  const std::string lead = "    Error while reading file, skipping it: ";
  const std::vector<ErrorCase> cases = {
      {FormatError::invalid_header("x;y"),
       "Header is invalid; it must be of the format Beraternummer;Mandantennummer;Abrechnungszeitraum "
       "(Example: 123;048274;11/2023)",
       "InvalidHeader(\"x;y\")", lead + "Header is invalid \"x;y\""},
      {FormatError::invalid_line("a^b"), "Line is not valid: a^b", "InvalidLine(\"a^b\")",
       lead + "Line is invalid \"a^b\""},
      {FormatError::invalid_line(""), "Line is not valid: ", "InvalidLine(\"\")", lead + "Line is invalid \"\""},
      {FormatError::invalid_filename("f.txt"), "File name is not valid: f.txt", "InvalidFilename(\"f.txt\")",
       lead + "Filename is invalid \"f.txt\""},
      {FormatError::of(K::EmptyFile), "File is empty", "EmptyFile", lead + "File is empty"},
      {FormatError::section_not_found("abc"), "Section abc not found", "SectionNotFound(\"abc\")",
       "    Section abc not found: SectionNotFound(\"abc\")"},
      {FormatError::section_not_found("a\"b\\c"), "Section a\"b\\c not found", "SectionNotFound(\"a\\\"b\\\\c\")",
       "    Section a\"b\\c not found: SectionNotFound(\"a\\\"b\\\\c\")"},
      {FormatError::of(K::BeraternummerNotFound), "Beraternummer not found", "BeraternummerNotFound",
       lead + "Beraternummer not found"},
      {FormatError::of(K::MandantennummerNotFound), "Mandantennummer not found", "MandantennummerNotFound",
       lead + "Mandantennummer not found"},
      {FormatError::of(K::BewegungsdatenNotFound), "Bewegungsdaten not found", "BewegungsdatenNotFound",
       lead + "Bewegungsdaten not found"},
      {FormatError::of(K::AbrechnungszeitraumNotFound), "Abrechnungszeitraum not found",
       "AbrechnungszeitraumNotFound", lead + "Abrechnungszeitraum not found"},
      {FormatError::io_error(io::IoError::invalid_utf8()), "IoError occurred",
       "IoError(Error { kind: InvalidData, message: \"stream did not contain valid UTF-8\" })",
       lead + "Error { kind: InvalidData, message: \"stream did not contain valid UTF-8\" }"},
      {FormatError::io_error(io::IoError::from_os(EACCES)), "IoError occurred",
       "IoError(Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" })",
       lead + "Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(rejection_warning(c.error), c.warning);
    EXPECT_EQ(c.error.cause() != nullptr, c.error.kind() == K::IoError);
  }
}

TEST(FormatErrorTest, InvalidHeaderDisplayIgnoresItsText) {
  EXPECT_EQ(FormatError::invalid_header("a").display(), FormatError::invalid_header("zzz").display());
}

TEST(FormatErrorTest, IoErrorCauseIsTheCarriedError) {
  auto error = FormatError::io_error(io::IoError::from_os(ENOSPC));
  ASSERT_NE(error.cause(), nullptr);
  EXPECT_EQ(error.cause()->display(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace converter::formats
