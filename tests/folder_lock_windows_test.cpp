// The name of the folder lock's mutex on Windows: one name for one folder,
// however it is spelt.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "io/folder_lock.h"
#include "io/path_text.h"

namespace converter::io {
namespace {

TEST(FolderLockNameTest, EverySpellingOfAFolderGivesOneName) {
  const std::wstring share = folder_lock_name(L"\\\\?\\UNC\\FS01\\Lohn");
  for (const wchar_t* spelling : {L"\\\\fs01\\lohn", L"\\\\FS01\\LOHN\\", L"\\\\?\\UNC\\fs01\\Lohn\\"}) {
    EXPECT_EQ(folder_lock_name(spelling), share) << path_text_lossy(spelling);
  }
  const std::wstring local = folder_lock_name(L"\\\\?\\C:\\Daten\\L\xF6hne M\xE4rz");
  for (const wchar_t* spelling : {L"c:\\daten\\l\xF6hne m\xE4rz", L"C:\\DATEN\\L\xD6HNE M\xC4RZ\\"}) {
    EXPECT_EQ(folder_lock_name(spelling), local) << path_text_lossy(spelling);
  }
  EXPECT_TRUE(share.starts_with(L"Global\\vanto_converter_css_egecko-"));
  EXPECT_NE(folder_lock_name(L"C:\\Daten\\Lohn"), folder_lock_name(L"C:\\Daten\\Lohn2"));
  EXPECT_NE(folder_lock_name(L"C:\\"), folder_lock_name(L"D:\\"));
  EXPECT_EQ(folder_lock_name(L"C:\\"), folder_lock_name(L"\\\\?\\c:\\"));
}

TEST(FolderLockNameTest, AFolderIsNamedByItsFinalPathWhateverTheWayToIt) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "Lohn M\xE4rz";
  std::filesystem::create_directories(dir / "sub");
  std::wstring identity = folder_identity(dir);
  ASSERT_FALSE(identity.empty());
  EXPECT_TRUE(identity.starts_with(L"\\\\?\\")) << path_text_lossy(identity) << ": a final path";
  EXPECT_EQ(folder_lock_name(folder_identity(dir / "sub" / "..")), folder_lock_name(identity));
  // A folder that cannot be opened is named by its full path as written.
  std::wstring missing = folder_identity(dir / "missing");
  EXPECT_TRUE(missing.ends_with(L"\\missing")) << path_text_lossy(missing);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace converter::io
