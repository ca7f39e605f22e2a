// The atomic replace of a file, on either system (under Wine for Windows):
// what is in the place of its temporary file, and what is left after each end.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "io/file.h"

namespace converter::io {
namespace {

namespace fs = std::filesystem;

struct Folder {
  Folder() : path(fs::temp_directory_path() / ("atomic-file-test-" + std::to_string(
                                                      std::chrono::steady_clock::now().time_since_epoch().count()))) {
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(AtomicFileTest, ALeftoverIsReplacedByCreateAndLeftAsItIsByCreateNew) {
  for (bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "create" : "create_new");
    Folder dir;
    const fs::path final_path = dir.path / "Lohn_Zusammenfassung_1_3-2024.txt";
    const fs::path temp_path = dir.path / "Lohn_Zusammenfassung_1_3-2024.txt.tmp";
    write(final_path, "old");
    write(temp_path, "half written");
    auto file = replace ? AtomicFile::create(final_path) : AtomicFile::create_new(final_path);
    if (!replace) {
      EXPECT_FALSE(file.has_value());
      EXPECT_EQ(read(temp_path), "half written") << "untouched";
      EXPECT_EQ(read(final_path), "old");
      continue;
    }
    ASSERT_TRUE(file.has_value()) << file.error().debug();
    std::vector<std::string_view> pieces = {"new ", "", "text"};
    ASSERT_TRUE(file->write(pieces).has_value());
    ASSERT_TRUE(file->commit().has_value());
    EXPECT_EQ(read(final_path), "new text");
    EXPECT_FALSE(fs::exists(temp_path));
  }
}

TEST(AtomicFileTest, WithoutACommitTheTemporaryFileGoesAndTheOldFileStays) {
  Folder dir;
  const fs::path final_path = dir.path / "summary.txt";
  write(final_path, "old");
  for (bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "flushed" : "written");
    {
      auto file = AtomicFile::create_new(final_path);
      ASSERT_TRUE(file.has_value()) << file.error().debug();
      std::vector<std::string_view> pieces = {"new"};
      ASSERT_TRUE(file->write(pieces).has_value());
      if (flushed) {
        ASSERT_TRUE(file->flush().has_value());
      }
      EXPECT_TRUE(fs::exists(dir.path / "summary.txt.tmp"));
    }
    EXPECT_FALSE(fs::exists(dir.path / "summary.txt.tmp"));
    EXPECT_EQ(read(final_path), "old");
  }
}

}  // namespace
}  // namespace converter::io
