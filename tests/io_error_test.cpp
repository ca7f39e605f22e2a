#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "io/io_error.h"

namespace converter::io {
namespace {

TEST(IoErrorTest, OsAndFixedMessageTexts) {
  EXPECT_EQ(IoError::from_os(EISDIR).display(), "Is a directory (os error 21)");
  EXPECT_EQ(IoError::from_os(EFBIG).debug(),
            "Os { code: 27, kind: FileTooLarge, message: \"File too large\" }");
  EXPECT_EQ(IoError::invalid_utf8().display(), "stream did not contain valid UTF-8");
  EXPECT_EQ(IoError::write_zero().debug(),
            "Error { kind: WriteZero, message: \"failed to write whole buffer\" }");
}

TEST(IoErrorTest, KindsOfErrnoValues) {
  const std::vector<std::pair<int, std::string_view>> cases = {
      {EPERM, "PermissionDenied"}, {ENOENT, "NotFound"},       {ENOTDIR, "NotADirectory"},
      {ENOSPC, "StorageFull"},     {EROFS, "ReadOnlyFilesystem"}, {ELOOP, "FilesystemLoop"},
      {EEXIST, "AlreadyExists"},   {EXDEV, "CrossesDevices"},  {EDQUOT, "QuotaExceeded"},
      {EPIPE, "BrokenPipe"},       {ESTALE, "StaleNetworkFileHandle"}, {EIO, "Uncategorized"},
  };
  for (auto [code, kind] : cases) EXPECT_EQ(kind_of_errno(code), kind) << code;
}

TEST(IoErrorTest, KindsOfWindowsErrorCodes) {
  const std::vector<std::pair<int, std::string_view>> cases = {
      {2, "NotFound"},        {3, "NotFound"},         {5, "PermissionDenied"}, {32, "ResourceBusy"},
      {33, "ResourceBusy"},   {112, "StorageFull"},    {39, "StorageFull"},     {80, "AlreadyExists"},
      {183, "AlreadyExists"}, {109, "BrokenPipe"},     {233, "BrokenPipe"},     {267, "NotADirectory"},
      {123, "InvalidFilename"}, {31, "Uncategorized"}, {6, "Uncategorized"},
  };
  for (auto [code, kind] : cases) EXPECT_EQ(kind_of_windows_error(code), kind) << code;
}

TEST(IoErrorTest, QuoteDebugEscapesControlsAndKeepsUmlauts) {
  EXPECT_EQ(quote_debug("Müller\t\"x\"\\\r\n"), "\"Müller\\t\\\"x\\\"\\\\\\r\\n\"");
  EXPECT_EQ(quote_debug(std::string("a\0b", 3)), "\"a\\0b\"");
  EXPECT_EQ(quote_debug("\x1b\x7f\u200b"), "\"\\u{1b}\\u{7f}\\u{200b}\"");
}

}  // namespace
}  // namespace converter::io
