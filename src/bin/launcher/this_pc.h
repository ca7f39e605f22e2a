// What the launcher asks Windows about the PC, the user and itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bin/launcher/folder_rules.h"

namespace converter::launcher {

// The full path of this program.
std::wstring own_path();

// The mandatory integrity level of this process's token; empty (with the
// error in GetLastError) if the token could not be read.
std::optional<uint32_t> integrity_level();

// The 64-bit Program Files folder ("C:\Program Files"), also for a 32-bit
// caller; empty if Windows names none.
std::wstring program_files_64();

// The folders a run in would take in far more than a month's exports, besides
// every drive's root: the user's profile folder, the folder of all profiles,
// the user's Desktop, Documents, Downloads, Music, Pictures and Videos, the
// public folders every user shares, as SHGetKnownFolderPath names them, and
// the OneDrive roots (its known folder and the environment's OneDrive,
// OneDriveCommercial, OneDriveConsumer). A folder this PC lacks is left out.
std::vector<WideFolder> wide_folders();

// The user's and the system's temporary folders and Intune's cache, as full
// paths: GetTempPathW's, %TEMP%'s, %TMP%'s, <Windows>\Temp, <Windows>\SystemTemp
// and <Windows>\IMECache.
TemporaryFolders temporary_folders();

// Whether a Windows Installer package of this program (any version: the
// products of its upgrade code) is installed for the PC.
bool package_installed();

// Whether a window shown now could be seen: the window station is visible
// (not a service's, as SYSTEM's under Intune or ConfigMgr is).
bool window_station_visible();

// The system's text for an error code, with its number.
std::wstring system_message(DWORD code);

// A path in its full, long form where Windows can give it, else as it stands.
std::wstring full_path(const std::wstring& path);

}  // namespace converter::launcher
