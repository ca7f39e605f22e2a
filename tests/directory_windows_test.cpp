// The directory lister on Windows, run under Wine.
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "io/directory.h"
#include "windows_temp_folder.h"

namespace converter::io {
namespace {

namespace fs = std::filesystem;

TEST(WindowsDirectoryTest, ListsEachNameOnceWithItsType) {
  TempFolder dir;
  ASSERT_TRUE(::CreateDirectoryW((dir.path() / L"sub").c_str(), nullptr));
  HANDLE file = ::CreateFileW((dir.path() / L"M\xFCller-3-2024.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);

  auto reader = DirectoryReader::open(dir.path());
  ASSERT_TRUE(reader);
  std::map<std::wstring, EntryType> seen;
  for (;;) {
    auto entry = reader->next();
    ASSERT_TRUE(entry);
    if (!*entry) break;
    EXPECT_FALSE((*entry)->error);
    EXPECT_TRUE(seen.emplace((*entry)->name, (*entry)->type).second);
  }
  EXPECT_EQ(seen, (std::map<std::wstring, EntryType>{{L"M\xFCller-3-2024.txt", EntryType::File},
                                                     {L"sub", EntryType::Directory}}));

  auto missing = DirectoryReader::open(dir.path() / L"missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), "NotFound");
}

}  // namespace
}  // namespace converter::io
