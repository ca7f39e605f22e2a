// The launcher's decisions: what its command line asks for, which folders it
// refuses to run in, for whom it sets up the right-click entry, which folders it
// refuses to set it up from, and which entry for all users it removes.
#include <gtest/gtest.h>

#include "bin/launcher/folder_rules.h"
#include "bin/launcher/request.h"
#include "io/path_text.h"

namespace converter::launcher {
namespace {

const std::wstring kLauncher = L"\"C:\\Program Files\\vanto Converter CSS eGecko\\Exporte-zusammenfassen.exe\"";

TEST(LauncherRequestTest, OptionsSetUpOrRemoveAndAFolderRuns) {
  using Action = Request::Action;
  struct Case {
    std::wstring arguments;
    Action action;
    bool all_users = false;
    bool quiet = false;
    std::wstring folder_or_unknown = L"";
  };
  const Case cases[] = {
      {L"", Action::kSetUp},  // a double-click
      {L"  ", Action::kSetUp},
      {L" /einrichten", Action::kSetUp},
      {L" /EINRICHTEN /Alle /QUIET", Action::kSetUp, true, true},
      {L" /quiet /einrichten", Action::kSetUp, false, true},
      {L"\t/einrichten\t/alle", Action::kSetUp, true},
      {L" /entfernen", Action::kRemove},
      {L" /Entfernen /quiet", Action::kRemove, false, true},
      {L" \"C:\\Lohn\\M\xE4rz 2024\"", Action::kRun, false, false, L"C:\\Lohn\\M\xE4rz 2024"},
      {L" \"C:\\\"", Action::kRun, false, false, L"C:\\"},
      {L" \"\\\\fs01\\lohn\\einrichten /alle\"", Action::kRun, false, false, L"\\\\fs01\\lohn\\einrichten /alle"},
      {L" /install", Action::kUnknown, false, false, L"/install"},
      {L" /einrichten /all", Action::kUnknown, false, false, L"/all"},
      {L" /einrichten /entfernen", Action::kUnknown, false, false, L"/entfernen"},
      {L" /alle", Action::kUnknown, false, false, L"/alle"},  // for whom, but not what
      {L" /entfernen /alle", Action::kUnknown, false, false, L"/alle"},
      {L" /einrichten C:\\Lohn", Action::kUnknown, false, false, L"C:\\Lohn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(io::path_text_lossy(c.arguments));
    Request request = request_of(kLauncher + c.arguments);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.all_users, c.all_users);
    EXPECT_EQ(request.quiet, c.quiet);
    EXPECT_EQ(c.action == Action::kRun ? request.folder : request.unknown, c.folder_or_unknown);
  }
  // Only nothing at all is a double-click, which sets up for the user who clicked.
  EXPECT_TRUE(request_of(kLauncher).double_click);
  EXPECT_TRUE(request_of(kLauncher + L" ").double_click);
  EXPECT_FALSE(request_of(kLauncher + L" /einrichten").double_click);
  // The program's own name unquoted, as a script may start it.
  EXPECT_EQ(request_of(L"Exporte-zusammenfassen.exe /entfernen").action, Action::kRemove);
}

TEST(LauncherFolderRulesTest, EveryDrivesRootAndTheWideFoldersThemselvesAreRefusedTheirSubfoldersNot) {
  const std::vector<WideFolder> wide = {
      {Refusal::kProfile, L"C:\\Users\\mmueller"},
      {Refusal::kAllProfiles, L"C:\\Users"},
      {Refusal::kDesktop, L"C:\\Users\\mmueller\\Desktop"},
      // Documents moved into OneDrive by Known Folder Move, Downloads redirected to a share.
      {Refusal::kDocuments, L"C:\\Users\\mmueller\\OneDrive - Kanzlei Huber\\Dokumente"},
      {Refusal::kDownloads, L"\\\\fs01\\home$\\mmueller\\Downloads"},
      {Refusal::kPublic, L"C:\\Users\\Public\\Documents"},
      {Refusal::kOneDrive, L"C:\\Users\\mmueller\\OneDrive - Kanzlei Huber"},
      {Refusal::kOneDrive, L"C:\\Users\\mmueller\\OneDrive"},
      {Refusal::kMusic, L""},  // a folder this PC does not have refuses nothing
  };
  struct Case {
    std::wstring folder;
    Refusal refusal;
  };
  const Case cases[] = {
      {L"C:\\", Refusal::kDriveRoot},
      {L"c:\\", Refusal::kDriveRoot},
      {L"C:", Refusal::kDriveRoot},
      {L"\\\\?\\C:\\", Refusal::kDriveRoot},
      // Every other drive, a mapped one holding every client and year above all, and a share's root.
      {L"L:\\", Refusal::kDriveRoot},
      {L"d:", Refusal::kDriveRoot},
      {L"\\\\fs01\\lohn", Refusal::kDriveRoot},
      {L"\\\\fs01\\lohn\\", Refusal::kDriveRoot},
      {L"\\\\?\\UNC\\fs01\\lohn", Refusal::kDriveRoot},
      {L"C:\\Users\\mmueller", Refusal::kProfile},
      {L"C:\\USERS\\MMUELLER\\", Refusal::kProfile},
      {L"C:/Users/mmueller", Refusal::kProfile},
      {L"C:\\Users", Refusal::kAllProfiles},
      {L"c:\\users\\mmueller\\desktop", Refusal::kDesktop},
      {L"C:\\Users\\mmueller\\OneDrive - Kanzlei Huber\\Dokumente", Refusal::kDocuments},
      {L"\\\\fs01\\home$\\mmueller\\Downloads\\", Refusal::kDownloads},
      {L"C:\\Users\\Public\\Documents", Refusal::kPublic},
      {L"C:\\Users\\mmueller\\OneDrive - Kanzlei Huber", Refusal::kOneDrive},
      {L"c:\\users\\mmueller\\onedrive", Refusal::kOneDrive},
      // Every folder below them works as before.
      {L"C:\\Lohn", Refusal::kNone},
      {L"L:\\2024\\03", Refusal::kNone},
      {L"\\\\fs01\\lohn\\2024-03", Refusal::kNone},
      {L"\\\\fs01\\home$\\mmueller", Refusal::kNone},
      {L"C:\\Users\\mmueller\\Desktop\\Lohn 03", Refusal::kNone},
      {L"C:\\Users\\mmueller\\OneDrive - Kanzlei Huber\\Dokumente\\Lohn\\2024-03", Refusal::kNone},
      {L"C:\\Users\\mmueller\\Downloads", Refusal::kNone},  // this PC's Downloads lie on the share
      {L"C:\\Users\\mmueller\\Music", Refusal::kNone},
      {L"C:\\Users\\mmueller2", Refusal::kNone},
      {L"C:\\Users\\mmueller\\OneDrive - Kanzlei Huber\\Lohn\\2024-03", Refusal::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal_of(c.folder, wide), c.refusal) << io::path_text_lossy(c.folder);

  // A profile with an umlaut compares without case as Windows does.
  EXPECT_EQ(refusal_of(L"C:\\Users\\J\xDCRGEN", {{Refusal::kProfile, L"C:\\Users\\J\xFCrgen"}}), Refusal::kProfile);
}

TEST(LauncherFolderRulesTest, BelowProgramFilesMeansInsideItNotBesideIt) {
  const std::wstring program_files = L"C:\\Program Files";
  EXPECT_TRUE(lies_below(L"C:\\Program Files\\vanto Converter CSS eGecko\\", program_files));
  EXPECT_TRUE(lies_below(L"c:\\program files\\vanto\\bin", L"C:\\Program Files\\"));
  EXPECT_TRUE(lies_below(L"\\\\?\\C:\\Program Files\\vanto", program_files));
  EXPECT_FALSE(lies_below(L"C:\\Program Files", program_files)) << "the folder itself";
  EXPECT_FALSE(lies_below(L"C:\\Program Files (x86)\\vanto", program_files));
  EXPECT_FALSE(lies_below(L"C:\\Program Files Kopie\\vanto", program_files));
  EXPECT_FALSE(lies_below(L"C:\\Users\\mmueller\\Downloads\\Program Files\\vanto", program_files));
  EXPECT_FALSE(lies_below(L"C:\\Program Files\\vanto", L""));
  // A share, also in its extended form.
  EXPECT_TRUE(lies_below(L"\\\\?\\UNC\\fs01\\apps\\vanto", L"\\\\fs01\\apps"));
  EXPECT_FALSE(lies_below(L"\\\\fs01\\apps2\\vanto", L"\\\\fs01\\apps"));
}

TEST(LauncherFolderRulesTest, ForAllUsersFromTheHighIntegrityLevelOnOrWhenAsked) {
  struct Case {
    uint32_t level;
    bool asked;
    bool double_click;
    bool all;
  };
  const Case cases[] = {
      // /einrichten
      {0x1000, false, false, false},                    // Low
      {kMediumIntegrity, false, false, false},          // a clerk, S-1-16-8192
      {kMediumIntegrity + 0x100, false, false, false},  // Medium Plus
      {kHighIntegrity, false, false, true},             // elevated, S-1-16-12288
      {kSystemIntegrity, false, false, true},           // SYSTEM, S-1-16-16384: Intune, ConfigMgr
      {0x5000, false, false, true},                     // a protected process
      {kMediumIntegrity, true, false, true},            // /alle
      // A double-click is for the user who clicked, elevated or not, but SYSTEM has no clerk's HKCU.
      {kMediumIntegrity, false, true, false},
      {kHighIntegrity, false, true, false},
      {kSystemIntegrity, false, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(for_all_users(c.level, c.asked, c.double_click), c.all) << std::hex << c.level << " " << c.double_click;
  }
  EXPECT_EQ(kHighIntegrity, 12288u);
  EXPECT_EQ(kSystemIntegrity, 16384u);
}

// Beside an entry for all users (the package's), a user's own would take
// precedence and outlive the package: a set-up for this user alone writes
// nothing, and neither does a double-click; one for all users writes that entry.
TEST(LauncherFolderRulesTest, ASetUpForThisUserAloneLeavesTheEntryForAllUsersAsItIs) {
  using Target = SetUpTarget;
  struct Case {
    uint32_t level;
    bool asked;
    bool double_click;
    bool all_users_entry;
    Target target;
  };
  const Case cases[] = {
      // A clerk's /einrichten.
      {kMediumIntegrity, false, false, false, Target::kThisUser},
      {kMediumIntegrity, false, false, true, Target::kLeftToAllUsers},
      // A clerk's double-click.
      {kMediumIntegrity, false, true, false, Target::kThisUser},
      {kMediumIntegrity, false, true, true, Target::kLeftToAllUsers},
      {kHighIntegrity, false, true, true, Target::kLeftToAllUsers},
      {kSystemIntegrity, false, true, true, Target::kLeftToAllUsers},
      // For all users: asked, elevated or SYSTEM, which write that very entry again.
      {kMediumIntegrity, true, false, true, Target::kAllUsers},
      {kHighIntegrity, false, false, true, Target::kAllUsers},
      {kSystemIntegrity, false, false, true, Target::kAllUsers},
      {kSystemIntegrity, false, true, false, Target::kAllUsers},
      {kHighIntegrity, false, false, false, Target::kAllUsers},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set_up_target(c.level, c.asked, c.double_click, c.all_users_entry), c.target)
        << std::hex << c.level << " asked " << c.asked << " double-click " << c.double_click << " entry "
        << c.all_users_entry;
  }
}

TEST(LauncherFolderRulesTest, ASetUpFromAFolderThatGoesAwayIsRefusedAndSaysWhichOne) {
  const TemporaryFolders temporary{{L"C:\\Users\\mmueller\\AppData\\Local\\Temp", L"C:\\Windows\\Temp\\"},
                                   L"C:\\Windows\\IMECache"};
  struct Case {
    std::wstring folder;
    Transient transient;
  };
  const Case cases[] = {
      // Explorer's copy of a zip file's content, as a double-click inside the zip runs it.
      {L"C:\\Users\\mmueller\\AppData\\Local\\Temp\\Temp1_vanto-0.6.0-windows-x64.zip", Transient::kZipFile},
      {L"c:\\users\\MMUELLER\\appdata\\local\\temp\\TEMP12_Programme.ZIP\\bin\\", Transient::kZipFile},
      // Other folders there, with names that are not Explorer's for a zip file.
      {L"C:\\Users\\mmueller\\AppData\\Local\\Temp", Transient::kTemporary},
      {L"C:\\Users\\mmueller\\AppData\\Local\\Temp\\7zO4A1C2B3D", Transient::kTemporary},
      {L"C:\\Users\\mmueller\\AppData\\Local\\Temp\\Temp_vanto.zip", Transient::kTemporary},
      {L"C:\\Users\\mmueller\\AppData\\Local\\Temp\\Temp1_.zip", Transient::kTemporary},
      {L"C:\\Users\\mmueller\\AppData\\Local\\Temp\\Temp1_vanto.zip.d", Transient::kTemporary},
      {L"C:\\Users\\mmueller\\AppData\\Local\\Temp\\x\\Temp1_vanto.zip", Transient::kTemporary},
      {L"C:\\Windows\\Temp\\vanto", Transient::kTemporary},
      // Intune's cache, where a Win32 app's content is unpacked to run its command.
      {L"C:\\Windows\\IMECache\\3f2a1b7c-0d4e-4a5b-9c6d-7e8f9a0b1c2d_1", Transient::kIntuneCache},
      // Folders that stay.
      {L"C:\\Program Files\\vanto Converter CSS eGecko", Transient::kNone},
      {L"C:\\Users\\mmueller\\AppData\\Local\\Temporary Programs", Transient::kNone},
      {L"C:\\Users\\mmueller\\Downloads\\Temp1_vanto.zip", Transient::kNone},
      {L"C:\\Windows\\Temporary", Transient::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transient_of(c.folder, temporary), c.transient) << io::path_text_lossy(c.folder);
  }
  // What this PC does not name refuses nothing.
  EXPECT_EQ(transient_of(L"C:\\Lohn", {{L""}, L""}), Transient::kNone);
}

TEST(LauncherFolderRulesTest, TheEntryForAllUsersIsRemovedOnlyElevatedAndNeverThePackages) {
  EXPECT_EQ(all_users_removal(kMediumIntegrity, false), AllUsersRemoval::kKeepNotElevated);
  EXPECT_EQ(all_users_removal(kHighIntegrity, false), AllUsersRemoval::kRemove);
  EXPECT_EQ(all_users_removal(kSystemIntegrity, false), AllUsersRemoval::kRemove);
  for (uint32_t level : {kMediumIntegrity, kHighIntegrity, kSystemIntegrity}) {
    EXPECT_EQ(all_users_removal(level, true), AllUsersRemoval::kKeepPackages) << std::hex << level;
  }
}

}  // namespace
}  // namespace converter::launcher
