// The extended-length form of the paths handed to the system.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/path_text.h"
#include "io/windows_path.h"

namespace converter::io {
namespace {

namespace fs = std::filesystem;

TEST(WindowsPathTest, PathsReachTheSystemInExtendedLengthForm) {
  struct Case {
    std::wstring folder;
    fs::path path;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {L"C:\\Users\\anna", L"./sub/Lohnexport-3-2024.txt", L"\\\\?\\C:\\Users\\anna\\sub\\Lohnexport-3-2024.txt"},
      {L"C:\\Users\\anna", L".\\sub\\x.txt", L"\\\\?\\C:\\Users\\anna\\sub\\x.txt"},
      {L"C:\\Users\\anna", L".", L"\\\\?\\C:\\Users\\anna"},
      {L"C:\\", L"log.txt", L"\\\\?\\C:\\log.txt"},
      {L"D:\\Lohn\\", L"x.txt", L"\\\\?\\D:\\Lohn\\x.txt"},
      {L"\\\\server\\share\\Lohn", L"./2024/x.txt", L"\\\\?\\UNC\\server\\share\\Lohn\\2024\\x.txt"},
      {L"C:\\Users\\anna\\OneDrive - M\xFCller GmbH\\L\xF6hne 2024", L"./M\xE4rz/Lohn export-3-2024.txt",
       L"\\\\?\\C:\\Users\\anna\\OneDrive - M\xFCller GmbH\\L\xF6hne 2024\\M\xE4rz\\Lohn export-3-2024.txt"},
      {L"\\\\?\\C:\\Lohn", L"x.txt", L"\\\\?\\C:\\Lohn\\x.txt"},
      {L"\\\\?\\UNC\\server\\share", L"./x.txt", L"\\\\?\\UNC\\server\\share\\x.txt"},
      {L"C:\\Users\\anna", L"D:\\Export\\x.txt", L"\\\\?\\D:\\Export\\x.txt"},
      {L"C:\\Users\\anna", L"../x.txt", L"\\\\?\\C:\\Users\\x.txt"},
      {L"C:\\Users\\anna", L"./sub/../y/./z.txt", L"\\\\?\\C:\\Users\\anna\\y\\z.txt"},
      {L"C:\\Users\\anna", L"../../../x.txt", L"\\\\?\\C:\\x.txt"},
      {L"C:\\", L"..", L"\\\\?\\C:\\"},
      {L"D:\\Lohn\\", L"../x.txt", L"\\\\?\\D:\\x.txt"},
      {L"\\\\server\\share\\Lohn", L"../../x.txt", L"\\\\?\\UNC\\server\\share\\x.txt"},
      {L"\\\\?\\UNC\\server\\share", L"..\\x.txt", L"\\\\?\\UNC\\server\\share\\x.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extended_length_path(c.folder, c.path), c.expected) << path_text_lossy(c.path);
  }
}

}  // namespace
}  // namespace converter::io
