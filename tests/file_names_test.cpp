// What the program writes is never read back as an export: every name it can
// give a file in the working folder is refused as input.
#include "io/file_names.h"

#include <gtest/gtest.h>

#include "formats/kinds.h"

namespace converter::io {
namespace {

TEST(FileNamesTest, EveryNameTheProgramWritesIsRefusedAsInput) {
  std::vector<std::string> written = {std::string(kLogFileName), std::string(kLockFileName)};
  for (const formats::ExportKind* kind : formats::EXPORT_KINDS) {
    for (auto [client, period] : {std::pair{"048274", "3-2024"}, {"1", "03.2024"}, {"", ""}}) {
      std::string summary = summary_file_name(kind->name, client, period);
      written.push_back(summary);
      written.push_back(summary + std::string(kTemporaryEnding));
    }
  }
  for (const std::string& name : written) EXPECT_FALSE(is_candidate_name(name)) << name;
  EXPECT_EQ(summary_file_name("Lohn", "048274", "3-2024"), "Lohn_Zusammenfassung_048274_3-2024.txt");
}

TEST(FileNamesTest, ExportsAreNamesEndingInLowerCaseTxt) {
  for (const char* name : {"Lohnexport-3-2024.txt", "048274_03.2024_Fehlzeiten.txt", ".txt", "log.txt.txt"}) {
    EXPECT_TRUE(is_candidate_name(name)) << name;
  }
  for (const char* name : {"Lohnexport-3-2024.TXT", "Lohnexport-3-2024.txt.tmp", "Lohnexport-3-2024",
                           "Lohn_Zusammenfassung_alt.txt", "log.txt"}) {
    EXPECT_FALSE(is_candidate_name(name)) << name;
  }
}

TEST(FileNamesTest, ASystemsOwnFoldersAreKnownByNameInAnyCase) {
  for (const char* name : {"$RECYCLE.BIN", "$Recycle.Bin", "System Volume Information", "SYSTEM VOLUME INFORMATION",
                           ".Trashes", ".trashes", ".Trash-1000", ".Trash-0"}) {
    EXPECT_TRUE(is_system_folder_name(name)) << name;
  }
  for (const char* name : {"Papierkorb", "RECYCLE.BIN", "$RECYCLE.BIN.old", ".Trash", ".Trash-", "Trash-1000",
                           "System Volume", ".Trashes2", "alt", ""}) {
    EXPECT_FALSE(is_system_folder_name(name)) << name;
  }
}

}  // namespace
}  // namespace converter::io
