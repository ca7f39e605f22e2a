// Which entries of a Windows listing the walk reads, enters or passes over. Runs
// in the tests of both builds: the rule is plain arithmetic on the listed values.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/directory.h"

namespace converter::io {
namespace {

// winnt.h's values.
constexpr uint32_t kReadOnly = 0x1, kDirectory = 0x10, kArchive = 0x20, kNormal = 0x80, kReparsePoint = 0x400;
constexpr uint32_t kOffline = 0x1000, kPinned = 0x80000, kUnpinned = 0x100000, kRecallOnDataAccess = 0x400000;
constexpr uint32_t kTagCloud = 0x9000001A, kTagCloud3 = 0x9000301A, kTagDedup = 0x80000013, kTagWof = 0x80000017;
constexpr uint32_t kTagSymlink = 0xA000000C, kTagMountPoint = 0xA0000003;

TEST(WindowsEntryTypeTest, OnlyNameSurrogatesAreLinks) {
  struct Case {
    std::string what;
    uint32_t attributes;
    uint32_t tag;
    EntryType expected;
  };
  const std::vector<Case> cases = {
      {"plain file", kArchive, 0, EntryType::File},
      {"plain read-only file", kReadOnly, 0, EntryType::File},
      {"file without attributes", kNormal, 0, EntryType::File},
      {"plain folder", kDirectory, 0, EntryType::Directory},
      {"cloud-only file", kArchive | kReparsePoint | kUnpinned | kRecallOnDataAccess | kOffline, kTagCloud3,
       EntryType::File},
      {"cloud folder", kDirectory | kReparsePoint | kRecallOnDataAccess, kTagCloud, EntryType::Directory},
      {"pinned file", kArchive | kReparsePoint | kPinned, kTagCloud3, EntryType::File},
      {"deduplicated file", kArchive | kReparsePoint, kTagDedup, EntryType::File},
      {"compressed file", kArchive | kReparsePoint, kTagWof, EntryType::File},
      {"symbolic link to a file", kArchive | kReparsePoint, kTagSymlink, EntryType::Other},
      {"symbolic link to a folder", kDirectory | kReparsePoint, kTagSymlink, EntryType::Other},
      {"junction", kDirectory | kReparsePoint, kTagMountPoint, EntryType::Other},
      {"reparse point without a tag", kDirectory | kReparsePoint, 0, EntryType::Other},
      {"a tag alone is no reparse point", kDirectory, kTagSymlink, EntryType::Directory},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_entry_type(c.attributes, c.tag), c.expected) << c.what;
}

}  // namespace
}  // namespace converter::io
