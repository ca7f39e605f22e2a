// Where a shortcut beside the exports points: a Windows shell link (.lnk) or an
// Internet shortcut (.url), read from its bytes on any system. A shortcut is
// judged by its target: one that can hold exports (a text file, a folder, an
// archive) elsewhere means exports that are not in the folder; one to a program
// or a web page is no export. The program never follows a shortcut.
#pragma once

#include <string>
#include <string_view>

namespace converter::checks {

struct ShortcutTarget {
  enum What {
    Unknown,      // the bytes tell no target
    Path,         // a file or folder, by its path
    WebAddress,   // a web page or another program's address (http:, mailto:, ...)
    Application,  // a program Windows Installer set up ("advertised"), by its id alone
  };
  What what = Unknown;
  // With Path, as the shortcut spells them (UTF-8, any separator): the full
  // path ("L:\Exporte\a.txt", "\\server\share\x", "%USERPROFILE%\x"), and the
  // path relative to the shortcut's own folder ("..\Exporte"); either may be
  // empty. Every character below U+0020 is U+FFFD: the path goes to a console.
  std::string path, relative_path;
  bool folder = false;  // with Path: the target is a folder (or a drive, a share)
};

// The most bytes of a shortcut worth reading: shell links are a few KiB.
inline constexpr size_t kMostShortcutBytes = 64 * 1024;

// The target of a shell link, from its bytes ([MS-SHLLINK]): the LinkInfo's
// local base path or network name with its common path suffix, else the
// environment-variable block's target; the string data's relative path; the
// header's FileAttributes for a folder; a Darwin block for an advertised
// program. Unknown for bytes that are no shell link. Reads nothing beyond
// `bytes`, whatever sizes and offsets they claim.
ShortcutTarget shell_link_target(std::string_view bytes);

// The target of an Internet shortcut: INI text whose "[InternetShortcut]"
// section holds "URL=". A file: URL or a bare path is a Path; any other scheme
// a WebAddress; no URL Unknown.
ShortcutTarget internet_shortcut_target(std::string_view bytes);

// Whether `target` lies in the folder a run walked, so that what it holds was
// read anyway: its relative path, taken from the shortcut's folder (`from`:
// below the root, components separated by '/' or '\', "" or "." for the root
// itself), never climbs above the root; or its full path is `root` (the walked
// folder's full path, e.g. "C:\Users\x\Lohn" or "/home/x/Lohn") or lies below
// it, compared as Windows compares paths (separators alike, ASCII case aside,
// a "\\?\" prefix ignored).
bool points_inside(const ShortcutTarget& target, std::string_view from, std::string_view root);

}  // namespace converter::checks
