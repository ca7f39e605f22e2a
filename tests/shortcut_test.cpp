// Where a shortcut points, from its bytes: shell links as Windows writes them
// ([MS-SHLLINK]), damaged and hostile ones, and Internet shortcuts.
#include "checks/shortcut.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "shell_link.h"

namespace converter::checks {
namespace {

using testing::ShellLink;

struct LinkCase {
  const char* what;
  std::string bytes;
  ShortcutTarget::What target;
  std::string path, relative_path;
  bool folder;
};

TEST(ShortcutTest, AShellLinkNamesItsTarget) {
  ShellLink local;
  local.local_base_path = "L:\\Exporte\\051234\\Lohnexport-3-2024.txt";
  ShellLink unicode;
  unicode.local_base_path = "L:\\Lohn M\xc3\xa4rz\\";
  unicode.common_path_suffix = "Lohnexport-3-2024.txt";
  unicode.unicode_link_info = true;
  ShellLink network;
  network.net_name = "\\\\server\\lohn";
  network.common_path_suffix = "Exporte\\Lohnexport-3-2024.txt";
  ShellLink network_unicode = network;
  network_unicode.unicode_link_info = true;
  ShellLink folder;
  folder.attributes = 0x10;
  folder.id_list = std::string(40, '\x07');
  folder.local_base_path = "C:\\Users\\mmueller\\Desktop\\Exporte M\xc3\xa4rz";
  folder.unicode_link_info = true;
  ShellLink relative;
  relative.relative_path = "..\\Exporte\\Lohnexport-3-2024.txt";
  relative.name = "Die Exporte";
  relative.arguments = "/x";
  ShellLink advertised;
  advertised.id_list = std::string(20, '\x01');
  advertised.darwin = true;
  ShellLink environment;
  environment.environment_target = "%ProgramFiles%\\Lohn\\lohn.exe";
  ShellLink ignored_info = local;
  ignored_info.force_no_link_info = true;
  ignored_info.relative_path = ".\\Lohnexport-3-2024.txt";
  ShellLink drive;
  drive.local_base_path = "L:\\";
  drive.attributes = 0;
  ShellLink control;
  control.local_base_path = "L:\\Exporte\\\x1b[2J\x07.txt";

  const LinkCase cases[] = {
      {"a local path in the code page", local.bytes(), ShortcutTarget::Path, "L:\\Exporte\\051234\\Lohnexport-3-2024.txt",
       "", false},
      {"a local path and its suffix in Unicode", unicode.bytes(), ShortcutTarget::Path,
       "L:\\Lohn M\xc3\xa4rz\\Lohnexport-3-2024.txt", "", false},
      {"a share's name and its suffix", network.bytes(), ShortcutTarget::Path,
       "\\\\server\\lohn\\Exporte\\Lohnexport-3-2024.txt", "", false},
      {"a share's name in Unicode", network_unicode.bytes(), ShortcutTarget::Path,
       "\\\\server\\lohn\\Exporte\\Lohnexport-3-2024.txt", "", false},
      {"a folder, after an item id list", folder.bytes(), ShortcutTarget::Path,
       "C:\\Users\\mmueller\\Desktop\\Exporte M\xc3\xa4rz", "", true},
      {"a relative path among other strings", relative.bytes(), ShortcutTarget::Path, "",
       "..\\Exporte\\Lohnexport-3-2024.txt", false},
      {"a program Windows Installer set up", advertised.bytes(), ShortcutTarget::Application, "", "", false},
      {"a path with environment variables", environment.bytes(), ShortcutTarget::Path,
       "%ProgramFiles%\\Lohn\\lohn.exe", "", false},
      {"link info to be ignored", ignored_info.bytes(), ShortcutTarget::Path, "", ".\\Lohnexport-3-2024.txt", false},
      {"a drive", drive.bytes(), ShortcutTarget::Path, "L:\\", "", true},
      {"control characters in a path", control.bytes(), ShortcutTarget::Path,
       "L:\\Exporte\\\xef\xbf\xbd[2J\xef\xbf\xbd.txt", "", false},
  };
  for (const LinkCase& c : cases) {
    ShortcutTarget target = shell_link_target(c.bytes);
    EXPECT_EQ(target.what, c.target) << c.what;
    EXPECT_EQ(target.path, c.path) << c.what;
    EXPECT_EQ(target.relative_path, c.relative_path) << c.what;
    EXPECT_EQ(target.folder, c.folder) << c.what;
  }
}

TEST(ShortcutTest, BytesThatAreNoWholeShellLinkNameNoTarget) {
  ShellLink local;
  local.local_base_path = "L:\\Exporte\\a.txt";
  const std::string whole = local.bytes();
  std::string other_class = whole;
  other_class[5] = '\x15';
  std::string info_too_long = whole;  // LinkInfoSize beyond the file
  info_too_long[0x4C] = '\xff';
  info_too_long[0x4D] = '\xff';
  ShellLink strings;
  strings.relative_path = "a.txt";
  std::string strings_cut = strings.bytes();
  strings_cut.resize(0x4C + 3);
  ShellLink offsets = local;
  offsets.local_base_path_offset = 0xFFFFFF00;  // beyond the structure
  ShellLink no_end = local;
  no_end.unterminated_local_base_path = true;
  for (const auto& [what, bytes] : std::initializer_list<std::pair<const char*, std::string>>{
           {"nothing", ""},
           {"a header cut short", whole.substr(0, 0x30)},
           {"another class id", other_class},
           {"a link info larger than the file", info_too_long},
           {"a string larger than the file", strings_cut},
           {"an offset beyond the link info", offsets.bytes()},
           {"a path without its end", no_end.bytes()},
           {"text", "[InternetShortcut]\r\nURL=file:///L:/a.txt\r\n"},
       }) {
    ShortcutTarget target = shell_link_target(bytes);
    EXPECT_EQ(target.what, ShortcutTarget::Unknown) << what;
    EXPECT_EQ(target.path, "") << what;
  }
  // Every prefix of a whole link: read within its bytes, whatever it names.
  ShellLink all;
  all.id_list = std::string(30, 'i');
  all.net_name = "\\\\server\\lohn";
  all.local_base_path = "L:\\";
  all.common_path_suffix = "a.txt";
  all.unicode_link_info = true;
  all.relative_path = "..\\a.txt";
  all.environment_target = "%HOMEPATH%\\a.txt";
  all.darwin = true;
  const std::string full = all.bytes();
  for (size_t size = 0; size < full.size(); ++size) (void)shell_link_target(full.substr(0, size));
  EXPECT_EQ(shell_link_target(full).path, "L:\\a.txt");
}

TEST(ShortcutTest, AnInternetShortcutNamesAWebAddressOrAPath) {
  struct Case {
    const char* text;
    ShortcutTarget::What target;
    const char* path;
    bool folder;
  };
  const Case cases[] = {
      {"[InternetShortcut]\r\nURL=https://www.example.org/lohn\r\n", ShortcutTarget::WebAddress, "", false},
      {"[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,11\r\n[InternetShortcut]\r\nIDList=\r\n"
       "URL=mailto:lohn@example.org\r\nIconIndex=13\r\n",
       ShortcutTarget::WebAddress, "", false},
      {"[internetshortcut]\nurl = HTTP://intranet/lohn\n", ShortcutTarget::WebAddress, "", false},
      {"[InternetShortcut]\r\nURL=file:///L:/Exporte/051234/Lohnexport%203-2024.txt\r\n", ShortcutTarget::Path,
       "L:\\Exporte\\051234\\Lohnexport 3-2024.txt", false},
      {"[InternetShortcut]\r\nURL=file://server/lohn/Exporte/\r\n", ShortcutTarget::Path, "\\\\server\\lohn\\Exporte\\",
       true},
      {"\xEF\xBB\xBF[InternetShortcut]\r\nURL=L:\\Exporte\r\n", ShortcutTarget::Path, "L:\\Exporte", false},
      {"[InternetShortcut]\r\nURL=file:///C:/Program%20Files/Lohn/lohn.exe\r\n", ShortcutTarget::Path,
       "C:\\Program Files\\Lohn\\lohn.exe", false},
      {"[Other]\r\nURL=https://www.example.org/\r\n", ShortcutTarget::Unknown, "", false},
      {"URL=https://www.example.org/\r\n", ShortcutTarget::Unknown, "", false},
      {"[InternetShortcut]\r\nURL=\r\n", ShortcutTarget::Unknown, "", false},
      {"", ShortcutTarget::Unknown, "", false},
  };
  for (const Case& c : cases) {
    ShortcutTarget target = internet_shortcut_target(c.text);
    EXPECT_EQ(target.what, c.target) << c.text;
    EXPECT_EQ(target.path, c.path) << c.text;
    EXPECT_EQ(target.folder, c.folder) << c.text;
  }
}

TEST(ShortcutTest, ATargetInTheWalkedFolderWasReadAnyway) {
  auto at = [](std::string path, std::string relative) {
    ShortcutTarget target;
    target.what = ShortcutTarget::Path;
    target.path = std::move(path);
    target.relative_path = std::move(relative);
    return target;
  };
  struct Case {
    ShortcutTarget target;
    const char* from;
    const char* root;
    bool inside;
  };
  const Case cases[] = {
      {at("", ".\\Exporte"), "", "C:\\Lohn", true},
      {at("", "..\\Exporte\\a.txt"), "Desktop", "C:\\Lohn", true},
      {at("", "..\\..\\Exporte"), "Desktop", "C:\\Lohn", false},
      {at("", "..\\Desktop\\..\\..\\x"), "Desktop/sub", "C:\\Lohn", true},
      {at("", "..\\Desktop\\..\\..\\..\\x"), "Desktop/sub", "C:\\Lohn", false},
      {at("C:\\Lohn\\Exporte\\a.txt", ""), "", "C:\\Lohn", true},
      {at("c:/lohn", ""), "", "C:\\Lohn\\", true},
      {at("C:\\Lohn März\\a.txt", ""), "", "\\\\?\\C:\\Lohn März", true},
      {at("C:\\Lohnexport\\a.txt", ""), "", "C:\\Lohn", false},
      {at("L:\\Exporte\\a.txt", "..\\..\\Exporte\\a.txt"), "", "C:\\Lohn", false},
      {at("\\\\server\\lohn\\M\xc3\xa4rz\\a.txt", ""), "", "\\\\?\\UNC\\server\\lohn\\M\xc3\xa4rz", true},
      {at("/home/x/Lohn/a.txt", ""), "", "/home/x/Lohn", true},
      {at("L:\\a.txt", ""), "", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(points_inside(c.target, c.from, c.root), c.inside)
        << c.target.path << " | " << c.target.relative_path << " from " << c.from << " in " << c.root;
  }
  EXPECT_FALSE(points_inside(ShortcutTarget{}, "", "C:\\Lohn"));
}

}  // namespace
}  // namespace converter::checks
