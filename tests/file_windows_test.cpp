// Whether something is at a path, on Windows, run under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include "io/file.h"
#include "windows_temp_folder.h"

namespace converter::io {
namespace {

TEST(WindowsExistsTest, SeesFilesFoldersAndFilesOthersHoldButNotMissingOnes) {
  TempFolder dir;
  auto file = dir.path() / L"Lohn_Zusammenfassung_1_3-2024.txt";
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(io::exists(file)) << "held without sharing by another handle";
  ::CloseHandle(held);
  EXPECT_TRUE(io::exists(file));
  EXPECT_TRUE(io::exists(dir.path()));
  EXPECT_FALSE(io::exists(dir.path() / L"missing.txt"));
  EXPECT_FALSE(io::exists(dir.path() / L"missing" / L"x.txt"));
}

TEST(WindowsFreeSpaceTest, TellsTheRoomLeftBelowAFolderInItsLongForm) {
  TempFolder dir;
  ::CreateDirectoryW((dir.path() / L"sub").c_str(), nullptr);
  auto room = io::free_space(dir.path() / L"sub");
  ASSERT_TRUE(room.has_value());
  ULARGE_INTEGER expected;
  ASSERT_TRUE(::GetDiskFreeSpaceExW(dir.path().c_str(), &expected, nullptr, nullptr));
  // The same volume, asked twice: about the same room.
  EXPECT_NEAR(static_cast<double>(*room), static_cast<double>(expected.QuadPart), 64.0 * 1024 * 1024);
  EXPECT_FALSE(io::free_space(dir.path() / L"missing").has_value());
}

TEST(WindowsOnlineOnlyTest, AFileIsOnlineOnlyWhereItsListingSaysItsDataIsRecalled) {
  // The attributes as "File Attribute Constants" gives them: Wine sets neither
  // recall bit on a file, so the table stands for the listings of a OneDrive folder.
  struct Case {
    uint32_t attributes;
    bool online_only;
  };
  for (const Case& c : {Case{FILE_ATTRIBUTE_ARCHIVE, false}, Case{FILE_ATTRIBUTE_ARCHIVE | 0x00400000, true},
                        Case{FILE_ATTRIBUTE_READONLY | 0x00040000, true},
                        Case{FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_REPARSE_POINT, false},
                        Case{0x00080000 /* FILE_ATTRIBUTE_PINNED */, false}}) {
    EXPECT_EQ(recalled_on_access(c.attributes), c.online_only) << std::hex << c.attributes;
  }
  TempFolder dir;
  auto file = dir.path() / L"Sicherung";
  HANDLE made = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  ::CloseHandle(made);
  EXPECT_FALSE(held_only_online(file)) << "a file on this disk";
  EXPECT_FALSE(held_only_online(dir.path() / L"missing")) << "no listing: opening it tells what is wrong";
}

}  // namespace
}  // namespace converter::io
