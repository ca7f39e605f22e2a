// Unit tests of the code that exists only in the Windows build (wide names, the
// system's error texts, the directory lister), run under Wine.
#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "io/directory.h"
#include "io/file.h"
#include "io/io_error.h"
#include "io/path_text.h"
#include "io/windows_path.h"

namespace converter::io {
namespace {

namespace fs = std::filesystem;

TEST(WindowsNamesTest, UnpairedSurrogatesBecomeReplacementCharacters) {
  // The two units D83D DE00 form one surrogate pair, which stands for U+1F600: 0x10000 + (0x3D <<
  // 10) + 0x200.
  const fs::path paired = L".\\sub\\Lohn\xD83D\xDE00-3-2024.txt";
  const fs::path lone = L".\\sub\\Lohn\xD83D-3-2024.txt";
  // Low half before high half does not make a pair, so each unit counts as unpaired and yields its
  // own U+FFFD.
  const fs::path reversed = L"\xDE00\xD83D-3-2024.txt";
  EXPECT_EQ(file_name_text(paired), "Lohn\U0001F600-3-2024.txt");
  EXPECT_EQ(file_name_text(lone), std::nullopt);  // not valid text: refused by the name rules
  EXPECT_EQ(path_text_lossy(lone.filename()), "Lohn\uFFFD-3-2024.txt");
  // The lossy conversion keeps the whole path with its backslashes, while file_name_text above
  // gives only the last component.
  EXPECT_EQ(path_text_lossy(lone), ".\\sub\\Lohn\uFFFD-3-2024.txt");
  EXPECT_EQ(path_text_lossy(reversed), "\uFFFD\uFFFD-3-2024.txt");
}

TEST(WindowsNamesTest, Utf8NamesBecomeTheSameWideNames) {
  // Full-width digits in a client number make a summary name that is not ASCII.
  EXPECT_EQ(path_from_utf8("Lohn_Zusammenfassung_\uFF10\uFF14_3-2024.txt").native(),
            L"Lohn_Zusammenfassung_\xFF10\xFF14_3-2024.txt");
  // A \x escape runs on until the first character that is not a hex digit, so \xFC ends at the "l"
  // here. A following letter from a to f would be swallowed into the code unit.
  EXPECT_EQ(path_from_utf8("M\u00FCller\U0001F600.txt").native(), L"M\xFCller\xD83D\xDE00.txt");
}

TEST(WindowsErrorTest, SystemTextsEndWithoutWhiteSpaceAndHaveTheirKinds) {
  const std::vector<std::pair<int, std::string>> cases = {
      {2, "NotFound"}, {3, "NotFound"}, {5, "PermissionDenied"}, {32, "ResourceBusy"}, {112, "StorageFull"},
  };
  for (const auto& [code, kind] : cases) {
    IoError error = IoError::from_os(code);
    // Must stop the test on an empty text, because back() on an empty string below is undefined.
    ASSERT_FALSE(error.message().empty()) << code;
    // Texts from the Windows message tables usually end in a line break, which would split the
    // display form before its "(os error 5)" suffix.
    EXPECT_FALSE(std::iswspace(static_cast<wint_t>(error.message().back()))) << code;
    EXPECT_EQ(error.kind(), kind) << code;
    EXPECT_EQ(error.display(), error.message() + " (os error " + std::to_string(code) + ")");
  }
}

TEST(WindowsErrorTest, FailedCallsCarryTheWindowsCode) {
  // The relative name has no folder part, so only the file itself can be missing; Windows reports
  // that as code 2. A missing parent folder, as in the second call, gives code 3, yet both map to
  // the same kind.
  auto missing_file = read_text_file(L"no such file.txt");
  ASSERT_FALSE(missing_file);
  EXPECT_EQ(missing_file.error().code(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing_file.error().kind(), "NotFound");
  auto missing_folder = read_text_file(L"no such folder\\file.txt");
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().code(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(missing_folder.error().kind(), "NotFound");
}

// Windows does not normalise a path that starts with \\?\, so ".", forward slashes and doubled
// separators must be resolved before the prefix is added. The folder is passed in, which keeps the
// cases independent of the process's current directory.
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extended_length_path(c.folder, c.path), c.expected) << path_text_lossy(c.path);
  }
}

// Owns a folder on disk for the length of a scope and deletes it with all its contents at the end.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    ::GetTempPathW(MAX_PATH, base);
    // The process id keeps test processes that run at the same time apart. Two objects within one
    // process would share the same folder.
    path_ = fs::path(base) / (L"converter-test-" + std::to_wstring(::GetCurrentProcessId()));
    ::CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(WindowsDirectoryTest, ListsEachNameOnceWithItsType) {
  // Declared before the reader, so it is destroyed after it and the folder is removed last.
  TempFolder dir;
  ASSERT_TRUE(::CreateDirectoryW((dir.path() / L"sub").c_str(), nullptr));
  // CREATE_NEW fails if the file already exists, so a leftover from an earlier run stops the test.
  HANDLE file = ::CreateFileW((dir.path() / L"M\xFCller-3-2024.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);

  auto reader = DirectoryReader::open(dir.path());
  ASSERT_TRUE(reader);
  std::map<std::wstring, EntryType> seen;
  for (;;) {
    // The result has two layers: the outer one is false when the listing fails, the inner one is
    // empty once there are no more entries.
    auto entry = reader->next();
    ASSERT_TRUE(entry);
    if (!*entry) break;
    EXPECT_FALSE((*entry)->error);
    // emplace returns false in second for a name already present; the map comparison below could
    // not reveal a repeated name.
    EXPECT_TRUE(seen.emplace((*entry)->name, (*entry)->type).second);
  }
  // The map sorts by name, so the order of the listing does not matter, but an extra entry such as
  // "." or ".." would fail the comparison.
  EXPECT_EQ(seen, (std::map<std::wstring, EntryType>{{L"M\xFCller-3-2024.txt", EntryType::File},
                                                     {L"sub", EntryType::Directory}}));

  auto missing = DirectoryReader::open(dir.path() / L"missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), "NotFound");
}

}  // namespace
}  // namespace converter::io
