// The system's error codes and texts, run under Wine.
#include <windows.h>

#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "io/file.h"
#include "io/io_error.h"

namespace converter::io {
namespace {

TEST(WindowsErrorTest, SystemTextsEndWithoutWhiteSpaceAndHaveTheirKinds) {
  const std::vector<std::pair<int, std::string>> cases = {
      {2, "NotFound"}, {3, "NotFound"}, {5, "PermissionDenied"}, {32, "ResourceBusy"}, {112, "StorageFull"},
  };
  for (const auto& [code, kind] : cases) {
    IoError error = IoError::from_os(code);
    ASSERT_FALSE(error.message().empty()) << code;
    EXPECT_FALSE(std::iswspace(static_cast<wint_t>(error.message().back()))) << code;
    EXPECT_EQ(error.kind(), kind) << code;
    EXPECT_EQ(error.display(), error.message() + " (os error " + std::to_string(code) + ")");
  }
}

TEST(WindowsErrorTest, FailedCallsCarryTheWindowsCode) {
  Buffer buffer;
  auto missing_file = read_text_file(L"no such file.txt", buffer);
  ASSERT_FALSE(missing_file);
  EXPECT_EQ(missing_file.error().code(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing_file.error().kind(), "NotFound");
  auto missing_folder = read_text_file(L"no such folder\\file.txt", buffer);
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().code(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(missing_folder.error().kind(), "NotFound");
}

}  // namespace
}  // namespace converter::io
