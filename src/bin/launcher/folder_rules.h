// The launcher's decisions about folders and its own rights, as functions of
// what it was told about this PC, so that each is tested without that PC:
// which folders it refuses to run in, where it sets up the entry, which
// folders it refuses to set it up from, and which entry it removes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace converter::launcher {

// A path as Windows compares two of them: "/" as "\", no closing "\" (but a
// drive's root keeps it: "C:\"), no "\\?\" in front. Letters are compared
// without case where it matters, by same_folder and lies_below.
std::wstring normalized(std::wstring_view path);

// Whether two full paths name one folder, letters in either case.
bool same_folder(std::wstring_view a, std::wstring_view b);

// Whether `path` lies inside `folder` (at any depth), letters in either case.
bool lies_below(std::wstring_view path, std::wstring_view folder);

// The folders whose walk would take in far more than any month's exports,
// each named by what it is, as the refusal tells the clerk.
enum class Refusal {
  kNone,
  kDriveRoot,    // any drive's root ("C:\", a mapped "L:\") or a share's ("\\fs01\lohn")
  kProfile,      // the user's profile folder, "C:\Users\name"
  kAllProfiles,  // the folder of every user's profile, "C:\Users"
  kOneDrive,     // a OneDrive root
  kDesktop,
  kDocuments,
  kDownloads,
  kMusic,
  kPictures,
  kVideos,
  kPublic,       // a folder every user of the PC shares, "C:\Users\Public" and its Documents, ...
};

// One such folder of this PC: a full path, and what it is.
struct WideFolder {
  Refusal is;
  std::wstring path;  // empty where this PC has none
};

// Whether the launcher refuses to run in `folder` (a full path), and why: every
// drive's and share's root, and the folders in `wide` themselves, never a
// folder inside them.
Refusal refusal_of(std::wstring_view folder, const std::vector<WideFolder>& wide);

// The folders whose content goes away by itself: an entry set up from there
// would soon start a program that is gone.
struct TemporaryFolders {
  std::vector<std::wstring> temp;  // the user's and the system's temporary folders (%TEMP%, C:\Windows\Temp)
  std::wstring intune_cache;       // C:\Windows\IMECache, where Intune unpacks a Win32 app to install it
};

enum class Transient {
  kNone,
  kZipFile,      // Explorer's copy of a zip file's content, "<temp>\Temp1_<name>.zip\..."
  kTemporary,    // any other folder at or below a temporary folder
  kIntuneCache,  // at or below Intune's cache
};

// Whether `folder` (a full path: the launcher's own) lies where its content goes
// away by itself, and where. Explorer runs a program from inside a zip file in a
// folder "Temp<n>_<zip file's name>" right below the user's temporary folder.
Transient transient_of(std::wstring_view folder, const TemporaryFolders& temporary);

// The mandatory integrity levels of a token (the last part of S-1-16-<level>).
inline constexpr uint32_t kMediumIntegrity = 0x2000;  // a user's programs
inline constexpr uint32_t kHighIntegrity = 0x3000;    // "Als Administrator ausführen"
inline constexpr uint32_t kSystemIntegrity = 0x4000;  // SYSTEM: Intune, ConfigMgr, start-up scripts

// Whether the set-up is for every user of the PC: when asked (/alle); for
// /einrichten, whenever the token is at the High level or above, which an
// elevated administrator and SYSTEM have; for a double-click (no argument at
// all), which sets up the entry for the user who clicked, only for SYSTEM,
// whose own HKCU would reach no clerk.
bool for_all_users(uint32_t integrity_level, bool asked, bool double_click);

// Where the set-up writes the entry. A user's own entry takes precedence over
// the one for all users (the package's, or IT's) and outlives the package,
// which removes only its own: where that one is there, a set-up for this user
// alone writes nothing, and neither does a double-click.
enum class SetUpTarget { kAllUsers, kThisUser, kLeftToAllUsers };
SetUpTarget set_up_target(uint32_t integrity_level, bool asked, bool double_click, bool all_users_entry);

// What /entfernen does with the entry for all users (HKLM). The package's entry
// is the package's to remove (msiexec /x), whoever asks; another one only a
// token at the High level or above may remove.
enum class AllUsersRemoval { kRemove, kKeepPackages, kKeepNotElevated };
AllUsersRemoval all_users_removal(uint32_t integrity_level, bool package_installed);

}  // namespace converter::launcher
