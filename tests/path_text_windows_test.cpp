// Wide names as UTF-8 text and back, run under Wine.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "io/path_text.h"

namespace converter::io {
namespace {

namespace fs = std::filesystem;

TEST(WindowsNamesTest, UnpairedSurrogatesBecomeReplacementCharacters) {
  const fs::path paired = L".\\sub\\Lohn\xD83D\xDE00-3-2024.txt";
  const fs::path lone = L".\\sub\\Lohn\xD83D-3-2024.txt";
  const fs::path reversed = L"\xDE00\xD83D-3-2024.txt";
  EXPECT_EQ(file_name_text(paired), "Lohn\U0001F600-3-2024.txt");
  EXPECT_EQ(file_name_text(lone), std::nullopt);  // not valid text: refused by the name rules
  EXPECT_EQ(path_text_lossy(lone.filename()), "Lohn\uFFFD-3-2024.txt");
  EXPECT_EQ(path_text_lossy(lone), ".\\sub\\Lohn\uFFFD-3-2024.txt");
  EXPECT_EQ(path_text_lossy(reversed), "\uFFFD\uFFFD-3-2024.txt");
}

TEST(WindowsNamesTest, Utf8NamesBecomeTheSameWideNames) {
  // Full-width digits in a client number make a summary name that is not ASCII.
  EXPECT_EQ(path_from_utf8("Lohn_Zusammenfassung_\uFF10\uFF14_3-2024.txt").native(),
            L"Lohn_Zusammenfassung_\xFF10\xFF14_3-2024.txt");
  EXPECT_EQ(path_from_utf8("M\u00FCller\U0001F600.txt").native(), L"M\xFCller\xD83D\xDE00.txt");
}

}  // namespace
}  // namespace converter::io
