#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/file.h"
#include "test_support.h"

namespace converter::io {
namespace {

using converter::testing::TempDir;
using converter::testing::write_file;

// One buffer serves file after file: each read gives exactly that file's text,
// whether it fits the buffer, fills it exactly or needs a larger one, and nothing
// of an earlier, longer file shows through.
TEST(ReadTextFileTest, OneBufferReadsFilesOfEverySize) {
  TempDir dir;
  const size_t kStart = 4096;
  const std::vector<size_t> sizes = {0, 10, kStart - 1, kStart, kStart + 1, 3 * kStart + 5, 7, 0};
  Buffer buffer(kStart);
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string text(sizes[i], 'a');
    for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + (k + i) % 26);
    write_file(dir / ("f" + std::to_string(i)), text);
    const char* before = buffer.data();
    bool fits = sizes[i] <= buffer.size();
    auto read = read_text_file(dir / ("f" + std::to_string(i)), buffer);
    ASSERT_TRUE(read) << read.error().debug();
    EXPECT_EQ(*read, text) << sizes[i] << " bytes";
    EXPECT_GE(buffer.size(), sizes[i]);
    if (fits) {
      EXPECT_EQ(buffer.data(), before) << "a file that fits is read into the buffer it was given";
    }
  }
}

TEST(ReadTextFileTest, TextThatIsNotUtf8IsRefused) {
  TempDir dir;
  write_file(dir / "latin1.txt", "M\xFCller\n");
  Buffer buffer;
  auto read = read_text_file(dir / "latin1.txt", buffer);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().display(), "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace converter::io
