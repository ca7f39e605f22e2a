// The folder the right-click entry hands to the launcher, as Explorer writes the
// command line for "%V".
#include "bin/launcher/folder_argument.h"

#include <gtest/gtest.h>

#include "io/path_text.h"

namespace converter::launcher {
namespace {

TEST(FolderArgumentTest, TheFolderIsTheQuotedTextWhateverItHolds) {
  const std::wstring program = L"\"C:\\Program Files\\vanto Converter CSS eGecko\\Exporte-zusammenfassen.exe\"";
  struct Case {
    std::wstring arguments;
    std::wstring folder;
  };
  const Case cases[] = {
      {L" \"C:\\\"", L"C:\\"},  // a drive's root: the C runtime would read C:"
      {L" \"D:\\Lohn M\xE4rz & Co %PATH%\"", L"D:\\Lohn M\xE4rz & Co %PATH%"},
      {L" \"\\\\fs01\\lohn\\2024\"", L"\\\\fs01\\lohn\\2024"},
      {L" \"\\\\fs01\\lohn\\\"", L"\\\\fs01\\lohn\\"},
      {L"\t\"C:\\a b\"  ", L"C:\\a b"},
      {L" C:\\a b ", L"C:\\a b"},  // unquoted: the rest of the line
      {L" \"C:\\no closing quote", L"C:\\no closing quote"},
      {L"", L""},
      {L"   ", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folder_argument(program + c.arguments), c.folder) << io::path_text_lossy(c.arguments);
  }
  EXPECT_EQ(folder_argument(L"Exporte-zusammenfassen.exe \"C:\\\""), L"C:\\") << "an unquoted program name";
}

}  // namespace
}  // namespace converter::launcher
