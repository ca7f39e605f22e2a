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

TEST(AtomicFileTest, ALeftoverIsReplacedByCreateAndCreateOverLeftoverAndLeftAsItIsByCreateNew) {
  enum Way { Create, CreateNew, OverLeftover };
  for (Way way : {Create, CreateNew, OverLeftover}) {
    SCOPED_TRACE(way == Create ? "create" : way == CreateNew ? "create_new" : "create_over_leftover");
    Folder dir;
    const fs::path final_path = dir.path / "Lohn_Zusammenfassung_1_3-2024.txt";
    const fs::path temp_path = dir.path / "Lohn_Zusammenfassung_1_3-2024.txt.tmp";
    write(final_path, "old");
    write(temp_path, "half written");
    auto file = way == Create      ? AtomicFile::create(final_path)
                : way == CreateNew ? AtomicFile::create_new(final_path)
                                   : AtomicFile::create_over_leftover(final_path);
    if (way == CreateNew) {
      ASSERT_FALSE(file.has_value());
      EXPECT_EQ(file.error().kind(), "AlreadyExists");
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

TEST(AtomicFileTest, ALeftoverThatCannotBeRemovedFailsTheCreationAndStays) {
  for (bool over_leftover : {false, true}) {
    SCOPED_TRACE(over_leftover ? "create_over_leftover" : "create");
    Folder dir;
    const fs::path final_path = dir.path / "Lohn_Zusammenfassung_1_3-2024.txt";
    fs::create_directory(dir.path / "Lohn_Zusammenfassung_1_3-2024.txt.tmp");  // a folder: no file to remove
    auto file = over_leftover ? AtomicFile::create_over_leftover(final_path) : AtomicFile::create(final_path);
    EXPECT_FALSE(file.has_value());
    EXPECT_TRUE(fs::is_directory(dir.path / "Lohn_Zusammenfassung_1_3-2024.txt.tmp"));
    EXPECT_FALSE(fs::exists(final_path));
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
